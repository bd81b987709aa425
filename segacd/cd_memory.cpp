// PRG-RAM and word RAM with the main-bus and sub-bus handlers.
#include "segacd/cd_memory.h"

#include <cstdlib>
#include <cstring>

#include "core/work_ram.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "segacd/cd_state.h"

namespace {

// Answers byte and word accesses of the two 68000s to the memories held in `cd`. Each bus handler
// masks the address, asks MainPlace or SubPlace for a base and an offset, and then touches host
// memory; a null base turns a read into 0 and drops a write. The placement is worked out again on
// each access from that side's register byte 0x03 and bank number, so a mode change or bank swap
// takes effect with the next access. Before CDMemoryAlloc and after CDMemoryFree both pointers are
// null, which the same null-base path covers.
constexpr uint32_t kReturnBit = 0x01;
constexpr uint32_t kHandOverBit = 0x02;
constexpr uint32_t kModeBit = 0x04;

// A place in one of the memories: base pointer and the masked offset of the
// access, or a null base when the access reads 0 and drops writes.
struct Place {
    uint8_t* base;
    uint32_t offset;
};

// memcpy lets the word be read without an alignment or aliasing rule being broken; dropping bit 0
// keeps the access on a whole stored word.
uint16_t ReadHostWord(const uint8_t* base, uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, base + (offset & ~1u), 2);
    return w;
}

void WriteHostWord(uint8_t* base, uint32_t offset, uint16_t w) { std::memcpy(base + (offset & ~1u), &w, 2); }

// The main CPU's view; the BIOS image is read-only and so not placed here.
Place MainPlace(uint32_t a) {
    if (a >= 0xE00000) return {work_ram, a & 0xFFFF};
    if (a >= 0x200000) {
        if (cd.word_ram == nullptr) return {nullptr, 0};
        const uint32_t r3 = cd.main_regs[0x03];
        // In 2M mode only the low 18 address bits count, so the block repeats: 0x200010 and
        // 0x240010 both give offset 0x10.
        if ((r3 & kModeBit) == 0 && (r3 & kReturnBit)) return {cd.word_ram, a & 0x3FFFF};
        // Bank 1 starts 0x20000 bytes into the block, so with main_bank 1 address 0x220010 lands
        // at word RAM offset 0x20010.
        if (r3 & kModeBit) return {cd.word_ram + (cd.main_bank & 1) * kCDWordRamHalf, a & 0x1FFFF};
        return {nullptr, 0};   // 2M, word RAM with the sub CPU
    }
    if (a >= 0x020000 && a <= 0x03FFFF) {
        // The window is open only while bit 1 of main byte 0x01, the bus request, is set.
        if (cd.prg_ram == nullptr || (cd.main_regs[0x01] & 0x02) == 0) return {nullptr, 0};
        // Bits 7-6 pick the 128 KB bank: a register value of 0xC1 gives bank 3, so 0x020010
        // reaches PRG-RAM offset 0x60010.
        const uint32_t bank = (cd.main_regs[0x03] >> 6) & 3;
        return {cd.prg_ram + bank * 0x20000, a & 0x1FFFF};
    }
    return {nullptr, 0};
}

// The test against rom_size makes an image shorter than 128 KB read 0 past its end.
bool InBios(uint32_t a) { return a <= 0x01FFFF && rom_data != nullptr && a < rom_size; }

Place SubPlace(uint32_t a) {
    const uint32_t r3 = cd.sub_regs[0x03];
    // In 2M mode the sub CPU needs the hand-over bit. Without it the address matches no later case
    // either, so it ends at the null place.
    if (a >= 0x080000 && a <= 0x0BFFFF && (r3 & kHandOverBit) && (r3 & kModeBit) == 0) {
        if (cd.word_ram == nullptr) return {nullptr, 0};
        return {cd.word_ram, a & 0x3FFFF};
    }
    if (a >= 0x0C0000 && a <= 0x0DFFFF && (r3 & kModeBit)) {
        if (cd.word_ram == nullptr) return {nullptr, 0};
        return {cd.word_ram + (cd.sub_bank & 1) * kCDWordRamHalf, a & 0x1FFFF};
    }
    if (a <= 0x07FFFF && cd.prg_ram != nullptr) return {cd.prg_ram, a};
    return {nullptr, 0};
}

}  // namespace

uint32_t CDMainBusReadByte(uint32_t address, const MemoryRange*) {
    const uint32_t a = address & 0xFFFFFF;
    if (a <= 0x01FFFF) return InBios(a) ? rom_data[a ^ 1] : 0;
    const Place p = MainPlace(a);
    // Words are kept in host order, so on a little-endian host the 68000's even (high) byte is the
    // odd host byte: offset 0x100 is read from base[0x101].
    return p.base ? p.base[p.offset ^ 1] : 0;
}

uint32_t CDMainBusReadWord(uint32_t address, const MemoryRange*) {
    const uint32_t a = address & 0xFFFFFE;
    if (a <= 0x01FFFF) return InBios(a) ? ReadHostWord(rom_data, a) : 0;
    const Place p = MainPlace(a);
    return p.base ? ReadHostWord(p.base, p.offset) : 0;
}

void CDMainBusWriteByte(uint32_t address, uint32_t data, const MemoryRange*) {
    // No BIOS test is needed for writes: MainPlace has no place for 0x000000-0x01FFFF, so they are
    // dropped.
    const Place p = MainPlace(address & 0xFFFFFF);
    if (p.base) p.base[p.offset ^ 1] = static_cast<uint8_t>(data);
}

void CDMainBusWriteWord(uint32_t address, uint32_t data, const MemoryRange*) {
    const Place p = MainPlace(address & 0xFFFFFE);
    if (p.base) WriteHostWord(p.base, p.offset, static_cast<uint16_t>(data));
}

uint32_t CDSubBusReadByte(uint32_t address, const MemoryRange*) {
    const Place p = SubPlace(address & 0xFFFFFF);
    return p.base ? p.base[p.offset ^ 1] : 0;
}

uint32_t CDSubBusReadWord(uint32_t address, const MemoryRange*) {
    const Place p = SubPlace(address & 0xFFFFFE);
    return p.base ? ReadHostWord(p.base, p.offset) : 0;
}

void CDSubBusWriteByte(uint32_t address, uint32_t data, const MemoryRange*) {
    const Place p = SubPlace(address & 0xFFFFFF);
    if (p.base) p.base[p.offset ^ 1] = static_cast<uint8_t>(data);
}

void CDSubBusWriteWord(uint32_t address, uint32_t data, const MemoryRange*) {
    const Place p = SubPlace(address & 0xFFFFFE);
    if (p.base) WriteHostWord(p.base, p.offset, static_cast<uint16_t>(data));
}

uint8_t* CDSubAddressToHost(uint32_t address, uint32_t* room) {
    const uint32_t a = address & 0xFFFFFE;
    uint8_t* pointer = nullptr;
    uint32_t left = 0;
    if (a < 0x080000) {
        if (cd.prg_ram) {
            pointer = cd.prg_ram + a;
            left = kCDPrgRamSize - a;
        }
    } else if (cd.word_ram == nullptr) {
        // no word RAM outside a Sega CD run
    } else if ((cd.sub_regs[0x03] & kModeBit) == 0) {
        if (a <= 0x0BFFFF) {
            pointer = cd.word_ram + (a & 0x3FFFF);
            // Sub address 0x0BFFF0 gives offset 0x3FFF0, which leaves 0x10 bytes.
            left = kCDWordRamSize - (a & 0x3FFFF);
        }
    } else {
        const uint32_t offset = a & 0x1FFFE;
        pointer = cd.word_ram + (cd.sub_bank & 1) * kCDWordRamHalf + offset;
        // The room ends at the half's own end, so a copy bounded by it cannot run on into the
        // other CPU's half.
        left = kCDWordRamHalf - offset;
    }
    if (room) *room = left;
    return pointer;
}

void CDMemoryAlloc() {
    // The old pointers are overwritten, not freed, so CDMemoryFree has to come between two calls.
    cd.prg_ram = static_cast<uint8_t*>(std::calloc(kCDPrgRamSize, 1));
    if (cd.prg_ram == nullptr) MsgError("Failed to allocate 512KB for PROG-RAM\n");
    cd.word_ram = static_cast<uint8_t*>(std::calloc(kCDWordRamSize, 1));
    if (cd.word_ram == nullptr) MsgError("Failed to allocate 256KB for 2M RAM\n");
}

void CDMemoryFree() {
    std::free(cd.prg_ram);
    cd.prg_ram = nullptr;
    std::free(cd.word_ram);
    cd.word_ram = nullptr;
}
