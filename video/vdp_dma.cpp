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

// Reads one 68000 word for a transfer, by the machine the run was started as.
static uint16_t VDPDmaReadSource(uint32_t source) {
    switch (vdp_system) {
    case 1:  // Genesis: cartridge ROM and work RAM; everything else reads 0
        if (source < 0x400000) {
            if (!rom_data) return 0;
            uint16_t word;
            std::memcpy(&word, rom_data + (source & 0x3FFFFE), 2);
            return word;
        }
        if (source >= 0xE00000) {
            if (!work_ram) return 0;
            return static_cast<uint16_t>(WorkRAMReadWord(source, nullptr));
        }
        return 0;
    case 2:  // Sega CD: the main bus serves BIOS, PRG-RAM, word RAM, work RAM
        return vdp_cd_bus_read_word ? static_cast<uint16_t>(vdp_cd_bus_read_word(source)) : 0;
    default:
        return 0;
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
        for (int i = 0; i < length; ++i) {
            VDPStoreWord(VDPDmaReadSource(source));
            source += 2;
            vdp.address += static_cast<uint32_t>(vdp.regs[15]);
        }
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
    for (int i = 0; i < count; ++i) {
        if (word)
            VDPStoreWord(value);
        else
            VDPStoreByte(static_cast<uint8_t>(value));
        vdp.address += static_cast<uint32_t>(vdp.regs[15]);
    }
    vdp.dma_mode = 0;
}
