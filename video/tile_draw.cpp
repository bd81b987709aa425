// Tile-row drawers. Each decides the mode (normal or shadow/highlight) and the
// flip direction once per row, then handles its 8 pixels together: the row's
// 32 pattern bits are spread to one byte per pixel, and a mask of the opaque
// pixels merges them into the 8 frame bytes in one load and one store.
#include "video/tile_draw.h"

#include "video/render.h"

void RenderSetTileSource(const uint16_t* vram, const int* regs) {
    render.tile_vram = vram;
    render.tile_regs = regs;
}

namespace {

// The 32 pattern bits of one row: pixel 0 in bits 31-28, pixel 7 in 3-0.
// Patterns are 32 bytes (rows of 4 bytes) or 64 bytes in interlace (rows of
// 8 bytes, so every other row shows); the address wraps at 64 KB.
inline uint32_t TileFetchRow(int entry, int row, bool interlace) {
    uint32_t r = static_cast<uint32_t>(row) & 7;
    if (entry & 0x1000) r ^= 7;  // vertical flip
    uint32_t address = interlace ? (static_cast<uint32_t>(entry & 0x7FF) * 64 + r * 8)
                                 : (static_cast<uint32_t>(entry & 0x7FF) * 32 + r * 4);
    const uint16_t* words = render.tile_vram + ((address & 0xFFFF) >> 1);
    return (static_cast<uint32_t>(words[0]) << 16) | words[1];
}

// Spreads the row's 8 nibbles into 8 bytes, one pixel per byte, in frame
// order: byte 0 (lowest address) holds the pixel drawn at the destination.
// Spreading puts nibble k (pixel 7 - k) into byte k, which is already the
// horizontally flipped order; the unflipped order is its byte reversal.
inline uint64_t TileSpread(uint32_t bits, bool flip) {
    uint64_t y = bits;
    y = (y | (y << 16)) & 0x0000FFFF0000FFFFull;
    y = (y | (y << 8)) & 0x00FF00FF00FF00FFull;
    y = (y | (y << 4)) & 0x0F0F0F0F0F0F0F0Full;
    return flip ? y : __builtin_bswap64(y);
}

constexpr uint64_t kBytes01 = 0x0101010101010101ull;
constexpr uint64_t kBytes80 = 0x8080808080808080ull;

// 0xFF in every byte whose pixel (0-15) is nonzero.
inline uint64_t TileOpaqueMask(uint64_t pixels) {
    return (((pixels + 0x7F7F7F7F7F7F7F7Full) & kBytes80) >> 7) * 0xFF;
}

// The 8 frame bytes at the destination as one little-endian word.
inline uint64_t TileLoad(const uint8_t* dest) {
    uint64_t v;
    __builtin_memcpy(&v, dest, 8);
    return v;
}
inline void TileStore(uint8_t* dest, uint64_t v) { __builtin_memcpy(dest, &v, 8); }

// Opaque pixels painted with the given colour base; others leave the byte.
inline void TilePaint(uint64_t pixels, uint8_t base, uint8_t* dest) {
    const uint64_t mask = TileOpaqueMask(pixels);
    const uint64_t paint = pixels | (base * kBytes01);
    TileStore(dest, (TileLoad(dest) & ~mask) | (paint & mask));
}

// High-priority row in shadow/highlight mode: opaque pixels unshadowed;
// transparent ones lift the shadow of what shows through (bytes below 0x80
// lose bit 6), highlighted bytes stay.
inline void TilePaintLift(uint64_t pixels, uint8_t base, uint8_t* dest) {
    const uint64_t mask = TileOpaqueMask(pixels);
    uint64_t under = TileLoad(dest);
    under &= ~((~under & kBytes80) >> 1);
    TileStore(dest, (under & ~mask) | ((pixels | (base * kBytes01)) & mask));
}

// Sprite row of palette 3 in shadow/highlight mode: colours 14 and 15 are
// operators on the byte beneath; the others paint, shadowed when low.
inline void SpriteRowOperators(uint64_t pixels, uint8_t paint, uint8_t* dest) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const uint8_t p = (pixels >> (8 * i)) & 15;
        if (!p) continue;
        if (p == 14) {
            if (dest[i] < 0x80) dest[i] = static_cast<uint8_t>(dest[i] + 0x40);
        } else if (p == 15) {
            dest[i] |= 0x40;
        } else {
            dest[i] = paint | p;
        }
    }
}

inline bool TileInterlace() { return (render.tile_regs[12] & 6) != 0; }
inline bool TileShadowMode() { return (render.tile_regs[12] & 8) != 0; }

}  // namespace

void RenderTileRow(int row, const uint16_t* entry_word, uint8_t* dest) {
    const int entry = *entry_word;
    render.tile_entry = entry;
    const uint32_t bits = TileFetchRow(entry, row, TileInterlace());
    uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    if (!TileShadowMode()) {
        if (bits == 0) return;
        TilePaint(TileSpread(bits, entry & 0x800), pal, dest);
        return;
    }
    if (entry & 0x8000) {
        TilePaintLift(TileSpread(bits, entry & 0x800), pal, dest);
        return;
    }
    if (bits == 0) return;  // a transparent low row changes nothing
    TilePaint(TileSpread(bits, entry & 0x800), pal | 0x40, dest);
}

void RenderTileRowOpaque(int row, const uint16_t* entry_word, uint8_t* dest) {
    const int entry = *entry_word;
    render.tile_entry = entry;
    const uint32_t bits = TileFetchRow(entry, row, TileInterlace());
    uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    if (TileShadowMode() && !(entry & 0x8000)) pal |= 0x40;
    const uint64_t bg = static_cast<uint64_t>(render.tile_regs[7] & 0x3F) * kBytes01;
    const uint64_t pixels = TileSpread(bits, entry & 0x800);
    const uint64_t mask = TileOpaqueMask(pixels);
    TileStore(dest, (bg & ~mask) | ((pixels | (pal * kBytes01)) & mask));
}

void RenderSpriteTileRow(int attribute, int row, uint8_t* dest) {
    const int entry = attribute & 0xFFFF;
    render.tile_entry = entry;
    const uint32_t bits = TileFetchRow(entry, row, TileInterlace());
    if (bits == 0) return;  // transparent pixels never change the byte
    const uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    const uint64_t pixels = TileSpread(bits, entry & 0x800);
    if (!TileShadowMode()) {
        TilePaint(pixels, pal, dest);
        return;
    }
    const uint8_t paint = (entry & 0x8000) ? pal : static_cast<uint8_t>(pal | 0x40);
    if (pal == 0x30) SpriteRowOperators(pixels, paint, dest);
    else TilePaint(pixels, paint, dest);
}
