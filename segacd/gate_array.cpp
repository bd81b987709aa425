// The gate-array registers of both sides.
#include "segacd/gate_array.h"

#include "core/sub_cpu.h"
#include "frontend/messages.h"
#include "segacd/cd_state.h"

// Holds the one CDState that the register handlers of both 68000s work on. A write first stores
// its bytes in the writer's own register file and then acts on them: it copies some to the other
// side, raises the sub interrupt, notes a reset request, or changes who sees word RAM. Mode and
// ownership changes go through SetBoth03, because the memory handlers of each CPU look only at
// their own side's byte 0x03. Communication bytes and flags are read from their own fields rather
// than from the register files. CDGateArrayReset sets the start values and has to run before the
// registers mean anything.
CDState cd;

namespace {

constexpr uint32_t kMainBase = 0xA12000;
constexpr uint32_t kSubBase = 0xFF8000;

// Main byte 0x03 / sub byte 0x03 bits.
constexpr uint32_t kReturnBit = 0x01;
constexpr uint32_t kHandOverBit = 0x02;
constexpr uint32_t kModeBit = 0x04;

// SegaCDShutdown sets the pointer to null, so a register write outside a run must not call through
// it.
void RequestSubInterrupt() {
    if (subcpu_interrupt != nullptr) subcpu_interrupt(4);
}

// Clearing comes after setting, and the other bits of each side stay: handing over with main byte
// 0x81 gives 0x82, so the PRG-RAM bank bits survive.
void SetBoth03(uint32_t set, uint32_t clear) {
    cd.main_regs[3] = (cd.main_regs[3] | set) & ~clear & 0xFF;
    cd.sub_regs[3] = (cd.sub_regs[3] | set) & ~clear & 0xFF;
}

// A main write of byte 0x03 (the byte just stored): 2M hand-over and return,
// 1M bank swap. Returns true when it swapped the 1M banks.
bool MainWordRamControl(uint32_t value) {
    const bool written_hand_over = (value & kHandOverBit) != 0;
    const bool one_meg = (cd.main_regs[3] & kModeBit) != 0;
    if (written_hand_over && !one_meg) {
        SetBoth03(kHandOverBit, kReturnBit);   // word RAM goes to the sub CPU
    } else if (written_hand_over && one_meg) {
        // A swap flips both banks together and shows the main CPU's half number in bit 0 on both
        // sides: from main 0 and sub 1 it goes to main 1 and sub 0 with bit 0 set.
        if (cd.main_bank == 0) {
            cd.main_bank = 1;
            cd.sub_bank = 0;
            SetBoth03(kReturnBit, 0);
        } else {
            cd.main_bank = 0;
            cd.sub_bank = 1;
            SetBoth03(0, kReturnBit);
        }
        return true;
    } else if (!written_hand_over && !one_meg) {
        SetBoth03(kReturnBit, kHandOverBit);   // word RAM back to the main CPU
    }
    // A 1M write without the hand-over bit also ends here, with banks and owner unchanged.
    return false;
}

// A sub write of byte 0x03 with value v: memory mode and hand-over.
void SubMemoryMode(uint32_t v) {
    // The mask keeps bits 0, 1, 3 and 4 of the byte just stored, so the mode bit starts out clear
    // and is decided from v below.
    cd.sub_regs[3] &= 0x1B;
    if ((v & kModeBit) == 0) {
        // In 2M mode bit 0 alone names the owner: v = 0x01 returns word RAM to the main CPU, while
        // v = 0x00 sets the hand-over bit and leaves it with the sub CPU.
        if (v & kReturnBit)
            SetBoth03(kReturnBit, kHandOverBit);
        else
            SetBoth03(kHandOverBit, kReturnBit);
    }
    if (v & kModeBit) {
        SetBoth03(kModeBit, 0);
        // Main half 0 and sub half 1 are the pair that MainWordRamControl toggles from.
        cd.main_bank = 0;
        cd.sub_bank = 1;
        MsgDebug("1M MODE SET BY SUB-CPU\n");
    } else {
        SetBoth03(0, kModeBit);
    }
}

// Offset 0x10 is entry 0 and 0x2F is entry 31; the mask keeps the index inside the array for other
// offsets too.
uint32_t Comm(uint32_t offset) { return cd.comm[(offset - 0x10) & (kCDCommBytes - 1)] & 0xFF; }
void SetComm(uint32_t offset, uint32_t value) { cd.comm[(offset - 0x10) & (kCDCommBytes - 1)] = value & 0xFF; }

}  // namespace

void CDGateArrayReset() {
    for (uint32_t& r : cd.main_regs) r = 0;
    for (uint32_t& r : cd.sub_regs) r = 0;
    cd.main_regs[0x01] = 0x02;   // sub bus requested, sub held in reset
    cd.main_regs[0x03] = 0x01;   // 2M mode, word RAM with the main CPU
    cd.sub_regs[0x00] = 0x01;
    // This must agree with main byte 0x03 above, since each CPU's memory handlers test their own
    // side's copy.
    cd.sub_regs[0x03] = 0x01;
}

uint32_t CDMainRegReadByte(uint32_t address) {
    // Six address bits are kept, so offsets 0x30-0x3F can occur; they fall through to the final 0.
    const uint32_t o = address & 0x3F;
    if (o <= 0x0D) return cd.main_regs[o] & 0xFF;
    if (o == 0x0E) return cd.main_flag & 0xFF;
    if (o == 0x0F) {
        cd.sub_flag ^= 0x40;   // a polling main CPU sees the flag move
        return cd.sub_flag & 0xFF;
    }
    if (o <= 0x2F) return Comm(o);
    return 0;
}

uint32_t CDMainRegReadWord(uint32_t address) {
    if (address & 1) return 0;
    const uint32_t o = address & 0x3F;
    if (o == 0x0E) {
        // A word read here covers byte 0x0F and so flips the sub flag just as the byte read does;
        // a byte read of 0x0E alone leaves it still.
        cd.sub_flag ^= 0x40;
        return (cd.main_flag & 0xFF) << 8 | (cd.sub_flag & 0xFF);
    }
    if (o <= 0x0C) return (cd.main_regs[o] & 0xFF) << 8 | (cd.main_regs[o + 1] & 0xFF);
    if (o >= 0x10 && o <= 0x2E) return Comm(o) << 8 | Comm(o + 1);
    return 0;
}

void CDMainRegWriteByte(uint32_t address, uint32_t data) {
    if (address < kMainBase || address - kMainBase > 0x2F) return;
    const uint32_t o = address - kMainBase;
    const uint32_t v = data & 0xFF;
    cd.main_regs[o] = v;
    if (o == 0x0E) cd.main_flag = v;
    // The main CPU owns bytes 0x10-0x1F and the sub CPU 0x20-0x2F. A main write to 0x20 reaches
    // main_regs only, and since reads take comm, neither CPU sees it.
    if (o >= 0x10 && o <= 0x1F) SetComm(o, v);
    switch (o) {
        case 0x00:
            // The request bit clears itself, so byte 0x00 reads back with bit 0 at 0.
            if (v & 1) {
                RequestSubInterrupt();
                cd.main_regs[0] &= ~1u;
            }
            break;
        case 0x01:
            // The reset is only recorded here; this handler does not carry it out.
            if ((v & 1) == 0) cd.sub_reset_pending = 1;
            break;
        case 0x02: cd.sub_regs[0x02] = cd.main_regs[0x02]; break;
        case 0x03: MainWordRamControl(v); break;
        case 0x04: cd.sub_regs[0x04] = cd.main_regs[0x04]; break;
        case 0x05: cd.sub_regs[0x05] = cd.main_regs[0x05]; break;
        default: break;
    }
}

void CDMainRegWriteWord(uint32_t address, uint32_t data) {
    if (address < kMainBase || address - kMainBase > 0x2E) return;
    const uint32_t o = address - kMainBase;
    const uint32_t high = (data >> 8) & 0xFF;
    const uint32_t low = data & 0xFF;
    if ((o & 1) == 0) {
        cd.main_regs[o] = high;
        cd.main_regs[o + 1] = low;
    }
    if (o == 0x0E) cd.main_flag = high;
    if (o >= 0x10 && o <= 0x1E) {
        SetComm(o, high);
        SetComm(o + 1, low);
    }
    switch (o) {
        case 0x00:
            // The word covers bytes 0x00 (high) and 0x01 (low): 0x0100 asks for both a reset and
            // an interrupt, 0x0101 for the interrupt alone.
            if ((data & 0x0001) == 0) cd.sub_reset_pending = 1;
            if (data & 0x0100) {
                RequestSubInterrupt();
                cd.main_regs[0] &= ~1u;
            }
            break;
        case 0x02:
            cd.sub_regs[0x02] = cd.main_regs[0x02];
            // True comes back only for a 1M swap, so a hand-over bit just set in 2M mode is not
            // wiped here.
            if (MainWordRamControl(low)) cd.main_regs[3] &= ~kHandOverBit;
            break;
        case 0x04:
            cd.sub_regs[0x04] = cd.main_regs[0x04];
            cd.sub_regs[0x05] = cd.main_regs[0x05];
            break;
        default: break;
    }
}

uint32_t CDSubRegReadByte(uint32_t address, const MemoryRange*) {
    address &= 0xFFFFFF;
    if (address < kSubBase) return 0;
    // Nine address bits select the register, so 0xFF8203 is the same byte as 0xFF8003.
    const uint32_t r = address & 0x1FF;
    if (r == 0x0E) {
        cd.main_flag ^= 0x80;
        return cd.main_flag & 0xFF;
    }
    if (r == 0x0F) return cd.sub_flag & 0xFF;
    if (r >= 0x10 && r <= 0x2F) return Comm(r);
    return cd.sub_regs[r] & 0xFF;
}

uint32_t CDSubRegReadWord(uint32_t address, const MemoryRange*) {
    address &= 0xFFFFFF;
    if (address < kSubBase || (address & 1)) return 0;
    const uint32_t r = address & 0x1FF;
    if (r == 0x0E) {
        cd.main_flag ^= 0x40;
        return (cd.main_flag & 0xFF) << 8 | (cd.sub_flag & 0xFF);
    }
    if (r >= 0x10 && r <= 0x2E) return Comm(r) << 8 | Comm(r + 1);
    // Odd addresses were turned away above, so r is at most 0x1FE and r + 1 stays inside the 512
    // entries.
    return (cd.sub_regs[r] & 0xFF) << 8 | (cd.sub_regs[r + 1] & 0xFF);
}

void CDSubRegWriteByte(uint32_t address, uint32_t data, const MemoryRange*) {
    address &= 0xFFFFFF;
    if (address < kSubBase) return;
    const uint32_t r = address & 0x1FF;
    const uint32_t v = data & 0xFF;
    cd.sub_regs[r] = v;
    if (r == 0x0F) cd.sub_flag = v;
    if (r >= 0x20 && r <= 0x2F) SetComm(r, v);
    switch (r) {
        case 0x01:
            // A 0 written to bit 0 is set back to 1 at once, so a program that waits for the bit
            // to return goes straight on.
            if ((v & 1) == 0) cd.sub_regs[0x01] |= 1;
            break;
        case 0x03: SubMemoryMode(v); break;
        case 0x04: cd.main_regs[0x04] = cd.sub_regs[0x04]; break;
        default: break;
    }
}

void CDSubRegWriteWord(uint32_t address, uint32_t data, const MemoryRange*) {
    address &= 0xFFFFFF;
    if (address < kSubBase) return;
    const uint32_t r = address & 0x1FF;
    const uint32_t high = (data >> 8) & 0xFF;
    const uint32_t low = data & 0xFF;
    if ((r & 1) == 0) {
        cd.sub_regs[r] = high;
        cd.sub_regs[r + 1] = low;
    }
    if (r == 0x0E) cd.sub_flag = low;
    if (r >= 0x20 && r <= 0x2E) {
        SetComm(r, high);
        SetComm(r + 1, low);
    }
    switch (r) {
        case 0x00:
            if ((data & 1) == 0) cd.sub_regs[0x01] |= 1;
            break;
        // The low byte is register 0x03; the high byte, register 0x02, is merely stored on the sub
        // side.
        case 0x02: SubMemoryMode(low); break;
        case 0x04:
            cd.main_regs[0x04] = cd.sub_regs[0x04];
            cd.main_regs[0x05] = cd.sub_regs[0x05];
            break;
        default: break;
    }
}
