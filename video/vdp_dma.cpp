// VDP DMA: 68000-to-VDP transfers, fills and VRAM copies.
//
// A DMA runs to completion inside the control-port write that starts it and
// costs the 68000 no cycles.
#include <cstring>

#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "video/vdp.h"

static int VDPDmaLength() {
    return (vdp.regs[20] << 8) + vdp.regs[19];
}

// One 68000 word of a Genesis transfer: cartridge ROM below 0x400000, work
// RAM from 0xE00000 up, read as WorkRAMReadWord reads it (the source is not
// wrapped, so it may run past 0xFFFFFF and still read work RAM), 0 everywhere
// else. The two memories come in as arguments so a transfer loop holds them
// in registers.
static inline uint16_t VDPDmaReadGenesis(const uint8_t* rom, const uint8_t* ram, uint32_t source) {
    uint16_t word = 0;
    if (source < 0x400000) {
        if (rom) std::memcpy(&word, rom + (source & 0x3FFFFE), 2);
    } else if (source >= 0xE00000) {
        if (ram) std::memcpy(&word, ram + (source & 0xFFFE), 2);
    }
    return word;
}

// Stores `count` words at the access address into the memory of kMemory,
// each value taken from next(), the address advancing by register 15 after
// each store.
template <int kMemory, typename Next>
static inline void VDPStoreRun(int count, Next& next) {
    const uint32_t step = static_cast<uint32_t>(vdp.regs[15]);
    uint32_t address = vdp.address;
    for (int i = 0; i < count; ++i) {
        VDPStoreWordTo<kMemory>(address, next());
        address += step;
    }
    vdp.address = address;
}

// The word-store loop of transfers and fills: the memory is chosen once by
// the access code for the whole run.
template <typename Next>
static void VDPStoreWords(int count, Next next) {
    switch (vdp.code & 0xF) {
    case 1: VDPStoreRun<1>(count, next); break;
    case 3: VDPStoreRun<3>(count, next); break;
    case 5: VDPStoreRun<5>(count, next); break;
    default: VDPStoreRun<0>(count, next); break;   // stores nothing, still reads and advances
    }
}

// A 68000-to-VDP transfer of `length` words from `source`, read by the
// machine the run was started as.
static void VDPDoTransfer(uint32_t source, int length) {
    switch (vdp_system) {
    case 1:  // Genesis: cartridge ROM and work RAM
        VDPStoreWords(length, [&source, rom = rom_data, ram = work_ram] {
            const uint16_t word = VDPDmaReadGenesis(rom, ram, source);
            source += 2;
            return word;
        });
        break;
    case 2:  // Sega CD: the main bus serves BIOS, PRG-RAM, word RAM, work RAM
        VDPStoreWords(length, [&source] {
            const uint16_t word =
                vdp_cd_bus_read_word ? static_cast<uint16_t>(vdp_cd_bus_read_word(source)) : 0;
            source += 2;
            return word;
        });
        break;
    default:  // any other machine reads 0
        VDPStoreWords(length, [] { return static_cast<uint16_t>(0); });
        break;
    }
}

// VRAM byte at a VDP byte address: the even address is bits 15-8 of its word.
static uint8_t VDPVramByte(uint32_t address) {
    const uint16_t word = vdp.vram[(address & 0xFFFF) >> 1];
    return static_cast<uint8_t>((address & 1) ? word : word >> 8);
}

static void VDPSetVramByte(uint32_t address, uint8_t value) {
    uint16_t& word = vdp.vram[(address & 0xFFFF) >> 1];
    if (address & 1)
        word = static_cast<uint16_t>((word & 0xFF00) | value);
    else
        word = static_cast<uint16_t>((word & 0x00FF) | (value << 8));
    ++vdp.vram_changes;
}

// VRAM copy: moves `length` bytes inside VRAM, from the byte address held in
// registers 22 (high) and 21 (low) to the access address, the source
// advancing by one and the destination by register 15 per byte; both wrap at
// 64 KB. The access code selects nothing: a copy always works on VRAM.
static void VDPDoCopy(int length) {
    uint32_t source = (static_cast<uint32_t>(vdp.regs[22]) << 8) | static_cast<uint32_t>(vdp.regs[21]);
    for (int i = 0; i < length; ++i) {
        VDPSetVramByte(vdp.address, VDPVramByte(source));
        source = (source + 1) & 0xFFFF;
        vdp.address += static_cast<uint32_t>(vdp.regs[15]);
    }
}

void VDPDoDMA() {
    const int length = VDPDmaLength();
    uint32_t source = (static_cast<uint32_t>(vdp.regs[23] & 0x7F) << 17) +
                      (static_cast<uint32_t>(vdp.regs[22]) << 9) +
                      (static_cast<uint32_t>(vdp.regs[21]) << 1);
    vdp.dma_mode = (vdp.regs[23] >> 6) & 3;

    switch (vdp.dma_mode) {
    case 0:
    case 1:  // 68000 to VDP
        VDPDoTransfer(source, length);
        break;
    case 2:  // fill: armed; the next data-port write performs it
        break;
    case 3:
        VDPDoCopy(length);
        break;
    }
}

void VDPDoFill(uint16_t value, int word) {
    const int count = VDPDmaLength();
    if (word) {
        VDPStoreWords(count, [value] { return value; });
    } else {
        for (int i = 0; i < count; ++i) {
            VDPStoreByte(static_cast<uint8_t>(value));
            vdp.address += static_cast<uint32_t>(vdp.regs[15]);
        }
    }
    vdp.dma_mode = 0;
}
