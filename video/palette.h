// Palette conversion: the 64 CRAM colours into host pixel values, with a
// normal, a shadow and a highlight bank, optionally in grey.
#pragma once
#include <cstdint>

struct PaletteState {
    // Host colour per frame-buffer index: i normal, 64 + i shadow, 128 + i
    // highlight for CRAM entry i; 192-255 stay 0. For 15/16-bit hosts the
    // value sits in the low 16 bits.
    uint32_t colors[256];
    // One flag per index; flags 0-63 (one per CRAM entry) drive conversion.
    int dirty[256];
};

extern PaletteState palette;

// Converts the flagged CRAM entries (all 64 when force is nonzero) in the
// host depth of the presentation.
void PaletteUpdate(int force);
// As PaletteUpdate with an explicit host depth: 15 or less 5-5-5, 16 5-6-5,
// 17-32 8-8-8; above 32 nothing is converted.
void PaletteConvert(int bits_per_pixel, int force);
// Flags the colour entry of a CRAM byte address ((address >> 1) & 0x3F).
void PaletteMarkDirty(uint32_t cram_address);
// Flags all 256 entries.
void PaletteMarkAllDirty();
