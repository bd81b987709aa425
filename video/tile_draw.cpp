// Tile-row drawers: the named entry points decide the mode from register 12
// for each row and run the inline forms of the header.
#include "video/tile_draw.h"

void RenderSetTileSource(const uint16_t* vram, const int* regs) {
    render.tile_vram = vram;
    render.tile_regs = regs;
    RenderForgetVram();
}

namespace {

inline bool TileInterlace() { return (render.tile_regs[12] & 6) != 0; }
inline bool TileShadowMode() { return (render.tile_regs[12] & 8) != 0; }

}  // namespace

void RenderTileRow(int row, const uint16_t* entry, uint8_t* dest) {
    if (TileShadowMode()) tile_row::Plane<true>(row, *entry, TileInterlace(), dest);
    else tile_row::Plane<false>(row, *entry, TileInterlace(), dest);
}

void RenderTileRowOpaque(int row, const uint16_t* entry, uint8_t* dest) {
    const uint64_t background = static_cast<uint64_t>(render.tile_regs[7] & 0x3F) * tile_row::kBytes01;
    if (TileShadowMode()) tile_row::Opaque<true>(row, *entry, TileInterlace(), background, dest);
    else tile_row::Opaque<false>(row, *entry, TileInterlace(), background, dest);
}

void RenderSpriteTileRow(int attribute, int row, uint8_t* dest) {
    if (TileShadowMode()) tile_row::Sprite<true>(attribute, row, TileInterlace(), dest);
    else tile_row::Sprite<false>(attribute, row, TileInterlace(), dest);
}
