// Tile-row drawers: each turns one 8-pixel row of one pattern into eight
// colour-index bytes of the frame buffer (palette, flips, transparency,
// interlace pattern size, shadow/highlight).
#pragma once
#include <cstdint>

// Stores the VRAM and register array the drawers read (render.tile_vram,
// render.tile_regs). Called once per run after the machine init.
void RenderSetTileSource(const uint16_t* vram, const int* regs);

// Plane / window row: the entry is read from its VRAM word; pixel 0 is
// transparent.
void RenderTileRow(int row, const uint16_t* entry, uint8_t* dest);
// As RenderTileRow, but pixel 0 writes the background colour (register 7).
void RenderTileRowOpaque(int row, const uint16_t* entry, uint8_t* dest);
// Sprite row: the attribute word is passed as a value (cell offset already
// added to its pattern index).
void RenderSpriteTileRow(int attribute, int row, uint8_t* dest);
