// VDP ports, command words, registers, data port and memories.
//
// The three memories are arrays of 16-bit words in host order: the VDP word
// at even address A is element A / 2. Every access uses only the address bits
// its memory needs (VRAM words & 0xFFFE, VRAM bytes & 0xFFFF, CRAM and VSRAM
// & 0x7E), so the access address may grow past 0xFFFF through auto-increment
// without any access leaving its memory.
#include "video/vdp.h"

#include <cstdlib>

#include "frontend/messages.h"
#include "include/config.h"
#include "video/palette.h"

VDPState vdp;
int vdp_system;
uint32_t (*vdp_cd_bus_read_word)(uint32_t address);
void (*vdp_interrupt_request)(int kind);

// ---------------------------------------------------------------------------
// Memories

void VDPStoreWord(uint16_t value) {
    switch (vdp.code & 0xF) {
    case 1: VDPStoreWordTo<1>(vdp.address, value); break;
    case 3: VDPStoreWordTo<3>(vdp.address, value); break;
    case 5: VDPStoreWordTo<5>(vdp.address, value); break;
    default: break;
    }
}

void VDPStoreByte(uint8_t value) {
    if ((vdp.code & 0xF) != 1) return;
    // Byte stores address the host-ordered storage: an even address lands in
    // bits 7-0 of its word, an odd address in bits 15-8 of the word below it.
    const uint32_t address = vdp.address & 0xFFFF;
    uint16_t& word = vdp.vram[address >> 1];
    if (address & 1)
        word = static_cast<uint16_t>((word & 0x00FF) | (value << 8));
    else
        word = static_cast<uint16_t>((word & 0xFF00) | value);
    ++vdp.vram_changes;
}

// ---------------------------------------------------------------------------
// Data port

void VDPWriteData(uint16_t value) {
    vdp.write_pending = 0;
    if (vdp.dma_mode == 2) {
        VDPDoFill(value, 1);
        return;
    }
    VDPStoreWord(value);
    vdp.address += static_cast<uint32_t>(vdp.regs[15]);
}

void VDPWriteDataByte(uint8_t value) {
    vdp.write_pending = 0;
    if (vdp.dma_mode == 2) {
        VDPDoFill(value, 0);
        return;
    }
    VDPStoreByte(value);
    vdp.address += static_cast<uint32_t>(vdp.regs[15]);
}

uint16_t VDPReadData() {
    vdp.write_pending = 0;
    uint16_t result = 0;
    switch (vdp.code) {
    case 0:
        result = vdp.vram[(vdp.address & 0xFFFE) >> 1];
        break;
    case 4: {
        const uint32_t index = (vdp.address & 0x7E) >> 1;
        result = index < static_cast<uint32_t>(kVsramWords) ? vdp.vsram[index] : 0;
        break;
    }
    case 8:
        result = vdp.cram[(vdp.address & 0x7E) >> 1];
        break;
    default:  // every other code, those carrying CD5 among them, reads nothing
        break;
    }
    vdp.address += static_cast<uint32_t>(vdp.regs[15]);
    return result;
}

// ---------------------------------------------------------------------------
// Registers

static void VDPUpdateWindowColumns() {
    const int r17 = vdp.regs[17];
    const int width = (vdp.regs[12] & 1) ? 40 : 32;
    const int cells = (r17 & 0x1F) * 2;
    if (r17 & 0x80) {  // window on the right
        vdp.window_col_start = cells;
        vdp.window_col_end = width - 1;
    } else {  // window on the left
        vdp.window_col_start = 0;
        vdp.window_col_end = cells == 0 ? width - 1 : cells - 1;
    }
}

static void VDPUpdateWindowRows() {
    const int r18 = vdp.regs[18];
    const int rows = r18 & 0x1F;
    if (r18 & 0x80) {  // window at the bottom
        vdp.window_row_start = rows >= 28 ? 0 : rows;
        vdp.window_row_end = 27;
    } else {  // window at the top
        vdp.window_row_start = 0;
        vdp.window_row_end = rows == 0 ? 27 : rows - 1;
    }
}

void VDPWriteRegister(int number, int value) {
    // The 5-bit number field can name 24-31, which are no registers: such a
    // write changes nothing.
    if (number < 0 || number >= 24) return;
    value &= 0xFF;
    vdp.regs[number] = value;
    switch (number) {
    case 1:
        if (value & 0x40) PaletteMarkAllDirty();
        break;
    case 2:
        vdp.plane_a = static_cast<uint32_t>(value & 0x38) * 1024;
        break;
    case 3:
        vdp.window = static_cast<uint32_t>(value & 0x3E) * 1024;
        break;
    case 4:
        vdp.plane_b = static_cast<uint32_t>(value & 0x07) * 8192;
        break;
    case 5:
        vdp.sprite_table = static_cast<uint32_t>(value & 0x7F) * 512;
        break;
    case 13:
        vdp.hscroll_table = static_cast<uint32_t>(value & 0x3F) * 1024;
        break;
    case 12:
    case 17:
        VDPUpdateWindowColumns();
        break;
    case 18:
        VDPUpdateWindowRows();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Control port: the two-word command protocol and register writes

void VDPWriteControl(uint16_t value) {
    if (vdp.write_pending) {
        // Second command word, whatever its top bits: bits 7-4 become CD5-CD2
        // and bits 1-0 become address bits 15-14; bits above 15 are cleared.
        vdp.write_pending = 0;
        vdp.code = (vdp.code & 0x03) | ((value >> 2) & 0x3C);
        vdp.address = (vdp.address & 0x3FFF) | (static_cast<uint32_t>(value & 3) << 14);
        if (value & 0x80) VDPDoDMA();
        return;
    }
    if ((value & 0xC000) == 0x8000) {
        // A register write clears the access code; numbers 24-31 name no
        // register and such a write changes nothing at all.
        const int number = (value >> 8) & 0x1F;
        if (number < 24) {
            vdp.code = 0;
            VDPWriteRegister(number, value & 0xFF);
        }
        return;
    }
    // First command word: CD1-CD0 and address bits 13-0; the higher address
    // bits keep their values until the second word arrives.
    vdp.write_pending = 1;
    vdp.code = (vdp.code & ~3) | ((value >> 14) & 3);
    vdp.address = (vdp.address & ~0x3FFFu) | (value & 0x3FFFu);
}

// ---------------------------------------------------------------------------
// Port handlers

static int VDPReadStatusHigh() {
    vdp.write_pending = 0;
    vdp.status ^= kVdpStatusFifoFull;
    vdp.status ^= kVdpStatusFifoEmpty;
    return (vdp.status >> 8) & 0xFF;
}

static int VDPReadStatusLow() {
    vdp.write_pending = 0;
    vdp.status ^= kVdpStatusSpriteCollision;
    vdp.status ^= kVdpStatusSpriteOverflow;
    return vdp.status & 0xFF;
}

// The ports sit at 0xC00000-0xC0000B in pairs that answer alike (0 and 2
// the data port, 4 and 6 the control port, 8 and 0xA the H/V counter), so
// every handler first folds address bit 1 away and then compares the port.
constexpr uint32_t kVdpPortFold = 0xFFFFFD;
constexpr uint32_t kVdpData = 0xC00000;
constexpr uint32_t kVdpControl = 0xC00004;
constexpr uint32_t kVdpHV = 0xC00008;

uint32_t VDPPortReadByte(uint32_t address, const MemoryRange*) {
    switch (address & kVdpPortFold) {
    case kVdpData: case kVdpData + 1:
        vdp.write_pending = 0;
        return 0;
    case kVdpControl:
        return static_cast<uint32_t>(VDPReadStatusHigh());
    case kVdpControl + 1:
        return static_cast<uint32_t>(VDPReadStatusLow());
    case kVdpHV:
        return static_cast<uint32_t>(vdp.hv_counter >> 8) & 0xFF;
    case kVdpHV + 1:
        return static_cast<uint32_t>(vdp.hv_counter) & 0xFF;
    default:
        return 0;
    }
}

uint32_t VDPPortReadWord(uint32_t address, const MemoryRange*) {
    const uint32_t port = address & kVdpPortFold;
    // The status read first: polling loops make it the most frequent access.
    if (port == kVdpControl) {
        vdp.write_pending = 0;
        vdp.status ^= kVdpStatusFifoFull | kVdpStatusFifoEmpty | kVdpStatusSpriteCollision |
                      kVdpStatusSpriteOverflow;
        return static_cast<uint32_t>(vdp.status) & 0xFFFF;
    }
    if (port == kVdpHV) return static_cast<uint32_t>(vdp.hv_counter) & 0xFFFF;
    if (port == kVdpData) return VDPReadData();
    return 0;
}

void VDPPortWriteByte(uint32_t address, uint32_t value, const MemoryRange*) {
    const uint32_t port = address & kVdpPortFold;
    // Control-port bytes and everything else are dropped.
    if (port == kVdpData || port == kVdpData + 1) VDPWriteDataByte(static_cast<uint8_t>(value & 0xFF));
}

void VDPPortWriteWord(uint32_t address, uint32_t value, const MemoryRange*) {
    const uint32_t port = address & kVdpPortFold;
    if (port == kVdpData)
        VDPWriteData(static_cast<uint16_t>(value & 0xFFFF));
    else if (port == kVdpControl)
        VDPWriteControl(static_cast<uint16_t>(value & 0xFFFF));
}

uint32_t VDPPortReadLong(uint32_t address) {
    const uint32_t high = VDPPortReadWord(address, nullptr);
    return (high << 16) | VDPPortReadWord(address + 2, nullptr);
}

void VDPPortWriteLong(uint32_t address, uint32_t value) {
    VDPPortWriteWord(address, value >> 16, nullptr);
    VDPPortWriteWord(address + 2, value & 0xFFFF, nullptr);
}

// ---------------------------------------------------------------------------
// Lifecycle

void VDPInit() {
    vdp.vram = static_cast<uint16_t*>(std::malloc(kVramSize));
    if (!vdp.vram) MsgError("Failed to allocate 64KB RAM for VRAM\n");
    ++vdp.vram_changes;  // new memory: nothing derived from the old one holds
    vdp.cram = static_cast<uint16_t*>(std::malloc(kCramSize));
    if (!vdp.cram) MsgError("Failed to allocate 128 bytes of RAM for CRAM\n");
    vdp.vsram = static_cast<uint16_t*>(std::malloc(kVsramSize));
    if (!vdp.vsram) MsgError("Failed to allocate 80 bytes of RAM for VSRAM\n");

    vdp.plane_a = vdp.plane_b = vdp.window = vdp.sprite_table = vdp.hscroll_table = 0;
    vdp.dma_mode = 0;
    vdp.write_pending = 0;
    vdp.status = kVdpStatusFifoEmpty;
    // Registers are cleared directly: no side effects run, so the window
    // bounds keep their earlier values.
    for (int& r : vdp.regs) r = 0;
    // The DMA reads its sources by the machine this run was started as.
    vdp_system = config.system;
}

void VDPFree() {
    std::free(vdp.vram);
    std::free(vdp.cram);
    std::free(vdp.vsram);
    vdp.vram = nullptr;
    vdp.cram = nullptr;
    vdp.vsram = nullptr;
}
