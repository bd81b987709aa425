// The scanline renderer: the frame buffer of colour indices, the per-line
// render hook, and the eight passes that draw one display line.
#pragma once
#include <cstdint>

// Frame buffer geometry. A line is 336 bytes: 320 shown pixels plus room for
// the fine-scroll run-off of the 41st plane tile. Lines 224-231 catch what
// runs past line 223 (the display-off fill spans 346 bytes).
inline constexpr int kRenderLineBytes = 336;
inline constexpr int kRenderLines = 232;
inline constexpr int kRenderFrameBytes = kRenderLineBytes * kRenderLines;  // 77952
// Writable bytes in front of line 0: a plane's fine scroll and a sprite
// column at x -7 write up to 7 bytes before a line's start.
inline constexpr int kRenderLeadBytes = 16;
inline constexpr int kRenderVisibleLines = 224;

struct RenderState {
    // 232 x 336 colour-index bytes; pixel x of line L is frame[L * 336 + x].
    // Byte 0-63 a CRAM entry, +0x40 shadow, +0x80 highlight. At least
    // kRenderLeadBytes writable bytes precede frame[0].
    uint8_t* frame;
    // Per-line render hook; the Genesis frame sets it each frame to
    // RenderLine or to its skip variant.
    void (*line_callback)(int line);
    // Sources of the tile-row drawers (set by RenderSetTileSource).
    const uint16_t* tile_vram;  // 32768 host-order VRAM words
    const int* tile_regs;       // the 24 VDP registers
    int tile_entry;             // entry word of the row being drawn
    // The line kernels (layer expansion and merges) run in their AVX2 form
    // when true: set at start when the processor has AVX2; the baseline form
    // gives the same bytes (tests clear it to check that form).
    bool wide_vectors;
    // Plane and window rows are expanded once and kept between lines and
    // frames while what they were built from stays (true from the start;
    // tests clear it to check the same frames read afresh every line).
    bool hold_rows;
};

extern RenderState render;

// Points at render.frame once the presentation is set up (VideoInit);
// null before that.
extern uint8_t* pc_vram;

// Draws display line 0-223 into render.frame from the current VDP state.
void RenderLine(int line);
// Drops what the renderer keeps from VRAM between lines (RenderSetTileSource
// calls it): the next line reads everything afresh.
void RenderForgetVram();
// Fills vdp.line_sprites / vdp.line_sprite_count for the line.
void VDPBuildSpriteLineList(int line);
// One sprite pass / one window pass of the given priority (0 or 1).
void RenderSprites(int line, int priority);
void RenderWindow(int line, int priority);
