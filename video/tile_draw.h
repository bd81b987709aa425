// Tile-row drawers: each turns one 8-pixel row of one pattern into eight
// colour-index bytes of the frame buffer (palette, flips, transparency,
// interlace pattern size, shadow/highlight).
//
// The row's 32 pattern bits are spread to one byte per pixel, and a mask of
// the opaque pixels merges them into the 8 frame bytes with one load and one
// store. The inline forms below take the mode as a template argument so the
// renderer can decide it once per line; the three named drawers decide it per
// row from the registers.
#pragma once
#include <bit>
#include <cstdint>

#include "video/render.h"

static_assert(std::endian::native == std::endian::little,
              "the 8-pixel merges treat the lowest frame address as the lowest byte");

// Stores the VRAM and register array the drawers read (render.tile_vram,
// render.tile_regs) and drops what the renderer keeps from VRAM between
// lines. Called once per run after the machine init.
void RenderSetTileSource(const uint16_t* vram, const int* regs);

// Plane / window row: the entry is read from its VRAM word; pixel 0 is
// transparent.
void RenderTileRow(int row, const uint16_t* entry, uint8_t* dest);
// As RenderTileRow, but pixel 0 writes the background colour (register 7).
void RenderTileRowOpaque(int row, const uint16_t* entry, uint8_t* dest);
// Sprite row: the attribute word is passed as a value (cell offset already
// added to its pattern index).
void RenderSpriteTileRow(int attribute, int row, uint8_t* dest);

namespace tile_row {

constexpr uint64_t kBytes01 = 0x0101010101010101ull;
constexpr uint64_t kBytes80 = 0x8080808080808080ull;

// The 32 pattern bits of one row: pixel 0 in bits 31-28, pixel 7 in 3-0.
// Patterns are 32 bytes (rows of 4 bytes) or 64 bytes in interlace (rows of
// 8 bytes, so every other row shows); the address wraps at 64 KB.
inline uint32_t FetchFrom(const uint16_t* vram, int entry, int row, bool interlace) {
    uint32_t r = static_cast<uint32_t>(row) & 7;
    if (entry & 0x1000) r ^= 7;  // vertical flip
    const uint32_t address = interlace ? (static_cast<uint32_t>(entry & 0x7FF) * 64 + r * 8)
                                       : (static_cast<uint32_t>(entry & 0x7FF) * 32 + r * 4);
    // The row's two words are one 4-byte-aligned pair (never split by the
    // wrap): one load, the first word to the top half.
    uint32_t pair;
    __builtin_memcpy(&pair, vram + ((address & 0xFFFF) >> 1), 4);
    return (pair << 16) | (pair >> 16);
}
inline uint32_t Fetch(int entry, int row, bool interlace) {
    return FetchFrom(render.tile_vram, entry, row, interlace);
}

// One pattern word (4 pixels, leftmost in bits 15-12) spread to 4 bytes in
// frame order: the leftmost pixel in the lowest byte.
struct SpreadTable {
    uint32_t word[65536];
};
constexpr SpreadTable MakeSpreadTable() {
    SpreadTable t{};
    for (uint32_t w = 0; w < 65536; ++w)
        t.word[w] = ((w >> 12) & 15) | (((w >> 8) & 15) << 8) | (((w >> 4) & 15) << 16) | ((w & 15) << 24);
    return t;
}
inline constexpr SpreadTable kSpread = MakeSpreadTable();

// Spreads the row's 8 nibbles into 8 bytes, one pixel per byte, in frame
// order: byte 0 (lowest address) holds the pixel drawn at the destination,
// pixel 0 unless the row is flipped horizontally (then pixel 7).
inline uint64_t Spread(uint32_t bits, bool flip) {
    const uint64_t y = kSpread.word[bits >> 16] | (static_cast<uint64_t>(kSpread.word[bits & 0xFFFF]) << 32);
    return flip ? __builtin_bswap64(y) : y;
}

// 0xFF in every byte whose pixel (0-15) is nonzero.
inline uint64_t OpaqueMask(uint64_t pixels) {
    return (((pixels + 0x7F7F7F7F7F7F7F7Full) & kBytes80) >> 7) * 0xFF;
}

inline uint64_t Load(const uint8_t* dest) {
    uint64_t v;
    __builtin_memcpy(&v, dest, 8);
    return v;
}
inline void Store(uint8_t* dest, uint64_t v) { __builtin_memcpy(dest, &v, 8); }

// Opaque pixels painted with the given colour base; others leave the byte.
inline void Paint(uint64_t pixels, uint8_t base, uint8_t* dest) {
    const uint64_t mask = OpaqueMask(pixels);
    Store(dest, (Load(dest) & ~mask) | ((pixels | (base * kBytes01)) & mask));
}

// High-priority row in shadow/highlight mode: opaque pixels unshadowed;
// transparent ones lift the shadow of what shows through (bytes below 0x80
// lose bit 6), highlighted bytes stay.
inline void PaintLift(uint64_t pixels, uint8_t base, uint8_t* dest) {
    const uint64_t mask = OpaqueMask(pixels);
    uint64_t under = Load(dest);
    under &= ~((~under & kBytes80) >> 1);
    Store(dest, (under & ~mask) | ((pixels | (base * kBytes01)) & mask));
}

// 0xFF in every byte of x that is zero.
inline uint64_t ZeroBytes(uint64_t x) {
    const uint64_t y = ((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x;
    return ((~y & kBytes80) >> 7) * 0xFF;
}

// Sprite row of palette 3 in shadow/highlight mode: colours 14 and 15 are
// operators on the byte beneath (14 adds 0x40 to a byte below 0x80, 15 sets
// bit 6); the others paint with the given base. All 8 bytes at once.
inline void SpriteOperators(uint64_t pixels, uint8_t base, uint8_t* dest) {
    const uint64_t under = Load(dest);
    const uint64_t opaque = OpaqueMask(pixels);
    const uint64_t op14 = ZeroBytes(pixels ^ (14 * kBytes01));
    const uint64_t op15 = ZeroBytes(pixels ^ (15 * kBytes01));
    const uint64_t shadowed = under + ((~under & kBytes80) >> 1);  // no byte carries: +0x40 only below 0x80
    const uint64_t lifted = under | (0x40 * kBytes01);
    const uint64_t painted = (pixels | (base * kBytes01)) & opaque & ~(op14 | op15);
    Store(dest, (under & ~opaque) | painted | (shadowed & op14) | (lifted & op15));
}

inline uint8_t PaletteBase(int entry) { return static_cast<uint8_t>((entry >> 9) & 0x30); }

// Plane or window row (transparent pixel 0).
template <bool kShadow>
inline void Plane(int row, int entry, bool interlace, uint8_t* dest) {
    render.tile_entry = entry;
    const uint32_t bits = Fetch(entry, row, interlace);
    if constexpr (kShadow) {
        if (entry & 0x8000) {
            PaintLift(Spread(bits, entry & 0x800), PaletteBase(entry), dest);
            return;
        }
        if (bits == 0) return;  // a transparent low row changes nothing
        Paint(Spread(bits, entry & 0x800), PaletteBase(entry) | 0x40, dest);
    } else {
        if (bits == 0) return;
        Paint(Spread(bits, entry & 0x800), PaletteBase(entry), dest);
    }
}

// First plane B row: pixel 0 takes the background colour, never shadowed.
template <bool kShadow>
inline void Opaque(int row, int entry, bool interlace, uint64_t background, uint8_t* dest) {
    render.tile_entry = entry;
    const uint64_t pixels = Spread(Fetch(entry, row, interlace), entry & 0x800);
    uint8_t base = PaletteBase(entry);
    if (kShadow && !(entry & 0x8000)) base |= 0x40;
    const uint64_t mask = OpaqueMask(pixels);
    Store(dest, (background & ~mask) | ((pixels | (base * kBytes01)) & mask));
}

// Sprite row from its pixels in frame order, one per byte (transparent
// pixel 0; operators in shadow/highlight mode).
template <bool kShadow>
inline void SpritePixels(int entry, uint64_t pixels, uint8_t* dest) {
    const uint8_t pal = PaletteBase(entry);
    if constexpr (kShadow) {
        const uint8_t base = (entry & 0x8000) ? pal : static_cast<uint8_t>(pal | 0x40);
        if (pal == 0x30) SpriteOperators(pixels, base, dest);
        else Paint(pixels, base, dest);
    } else {
        Paint(pixels, pal, dest);
    }
}

// Sprite row from its fetched pattern bits.
template <bool kShadow>
inline void SpriteBits(int entry, uint32_t bits, uint8_t* dest) {
    if (bits == 0) return;  // transparent pixels never change the byte
    SpritePixels<kShadow>(entry, Spread(bits, entry & 0x800), dest);
}

// Sprite row of an attribute word (cell offset already added).
template <bool kShadow>
inline void Sprite(int attribute, int row, bool interlace, uint8_t* dest) {
    const int entry = attribute & 0xFFFF;
    render.tile_entry = entry;
    SpriteBits<kShadow>(entry, Fetch(entry, row, interlace), dest);
}

}  // namespace tile_row
