// Tile-row drawers. Each decides the mode (normal or shadow/highlight) and the
// flip direction once per row, then handles its 8 pixels in a straight
// sequence, shifting the row's 32 pattern bits out 4 at a time.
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

// Shift of the pixel that lands at destination byte i: pixel i normally,
// pixel 7 - i with horizontal flip.
template <bool kFlip>
constexpr int TileShift(int i) {
    return kFlip ? 4 * i : 28 - 4 * i;
}

// Plane/window rows, normal mode: nonzero pixels written, zero leaves.
template <bool kFlip>
inline void TileRowNormal(uint32_t bits, uint8_t pal, uint8_t* dest) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        uint8_t p = (bits >> TileShift<kFlip>(i)) & 15;
        if (p) dest[i] = pal | p;
    }
}

// Plane/window rows, shadow/highlight mode.
template <bool kFlip>
inline void TileRowShadow(uint32_t bits, uint8_t pal, bool high, uint8_t* dest) {
    if (high) {
        // Opaque pixels unshadowed; transparent ones lift the shadow of what
        // shows through, unless it is highlighted.
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            uint8_t p = (bits >> TileShift<kFlip>(i)) & 15;
            if (p) dest[i] = pal | p;
            else if (dest[i] < 0x80) dest[i] &= 0x3F;
        }
    } else {
        const uint8_t shaded = pal | 0x40;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            uint8_t p = (bits >> TileShift<kFlip>(i)) & 15;
            if (p) dest[i] = shaded | p;
        }
    }
}

// Opaque rows: zero pixels take the background colour (never shadowed).
template <bool kFlip>
inline void TileRowOpaque(uint32_t bits, uint8_t pal, uint8_t bg, uint8_t* dest) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        uint8_t p = (bits >> TileShift<kFlip>(i)) & 15;
        dest[i] = p ? static_cast<uint8_t>(pal | p) : bg;
    }
}

// Sprite rows, shadow/highlight mode: palette 3 colours 14 and 15 are
// operators on the byte beneath; other pixels paint, shadowed when low.
template <bool kFlip>
inline void SpriteRowShadow(uint32_t bits, uint8_t pal, bool high, uint8_t* dest) {
    const uint8_t paint = high ? pal : static_cast<uint8_t>(pal | 0x40);
    const bool operators = pal == 0x30;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        uint8_t p = (bits >> TileShift<kFlip>(i)) & 15;
        if (!p) continue;
        if (operators && p == 14) {
            if (dest[i] < 0x80) dest[i] = static_cast<uint8_t>(dest[i] + 0x40);
        } else if (operators && p == 15) {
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
    const uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    const bool flip = (entry & 0x800) != 0;
    if (!TileShadowMode()) {
        if (bits == 0) return;
        if (flip) TileRowNormal<true>(bits, pal, dest);
        else TileRowNormal<false>(bits, pal, dest);
        return;
    }
    const bool high = (entry & 0x8000) != 0;
    if (!high && bits == 0) return;  // a transparent low row changes nothing
    if (flip) TileRowShadow<true>(bits, pal, high, dest);
    else TileRowShadow<false>(bits, pal, high, dest);
}

void RenderTileRowOpaque(int row, const uint16_t* entry_word, uint8_t* dest) {
    const int entry = *entry_word;
    render.tile_entry = entry;
    const uint32_t bits = TileFetchRow(entry, row, TileInterlace());
    uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    if (TileShadowMode() && !(entry & 0x8000)) pal |= 0x40;
    const uint8_t bg = static_cast<uint8_t>(render.tile_regs[7] & 0x3F);
    if (entry & 0x800) TileRowOpaque<true>(bits, pal, bg, dest);
    else TileRowOpaque<false>(bits, pal, bg, dest);
}

void RenderSpriteTileRow(int attribute, int row, uint8_t* dest) {
    const int entry = attribute & 0xFFFF;
    render.tile_entry = entry;
    const uint32_t bits = TileFetchRow(entry, row, TileInterlace());
    if (bits == 0) return;  // transparent pixels never change the byte
    const uint8_t pal = static_cast<uint8_t>((entry >> 9) & 0x30);
    const bool flip = (entry & 0x800) != 0;
    if (!TileShadowMode()) {
        if (flip) TileRowNormal<true>(bits, pal, dest);
        else TileRowNormal<false>(bits, pal, dest);
        return;
    }
    const bool high = (entry & 0x8000) != 0;
    if (flip) SpriteRowShadow<true>(bits, pal, high, dest);
    else SpriteRowShadow<false>(bits, pal, high, dest);
}
