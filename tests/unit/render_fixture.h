// Shared fixture of the renderer tests: VDP memories of our own, known table
// bases, and a frame buffer pre-filled with a marker byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "video/render.h"
#include "video/tile_draw.h"
#include "video/vdp.h"

// One step of a xorshift generator: the randomized scenes' source of words.
inline uint32_t XorShift(uint32_t& seed) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

class RenderFixture : public ::testing::Test {
protected:
    static constexpr uint8_t kMarker = 0xEE;
    static constexpr uint32_t kPlaneA = 0xC000;
    static constexpr uint32_t kPlaneB = 0xE000;
    static constexpr uint32_t kWindow = 0xA000;
    static constexpr uint32_t kSprites = 0xF800;
    static constexpr uint32_t kHScroll = 0xFC00;

    std::vector<uint16_t> vram = std::vector<uint16_t>(32768, 0);
    std::vector<uint16_t> cram = std::vector<uint16_t>(64, 0);
    std::vector<uint16_t> vsram = std::vector<uint16_t>(40, 0);
    VDPState saved{};

    void SetUp() override {
        saved = vdp;
        vdp = VDPState{};
        vdp.vram = vram.data();
        vdp.cram = cram.data();
        vdp.vsram = vsram.data();
        vdp.regs[1] = 0x40;   // display on
        vdp.regs[12] = 0x81;  // 40 cells
        vdp.regs[16] = 0x01;  // planes 64 x 32 cells
        vdp.plane_a = kPlaneA;
        vdp.plane_b = kPlaneB;
        vdp.window = kWindow;
        vdp.sprite_table = kSprites;
        vdp.hscroll_table = kHScroll;
        vdp.window_col_start = 0;
        vdp.window_col_end = 39;
        vdp.window_row_start = 0;
        vdp.window_row_end = 27;
        RenderSetTileSource(vdp.vram, vdp.regs);
        std::memset(render.frame - kRenderLeadBytes, kMarker, kRenderLeadBytes + kRenderFrameBytes);
    }
    void TearDown() override { vdp = saved; }

    // VDP word at an even byte address. Like the VDP's own stores, every
    // change of VRAM counts in vdp.vram_changes (the renderer keeps what it
    // derived from VRAM while the count stays).
    void Word(uint32_t address, uint16_t value) {
        vram[(address & 0xFFFF) >> 1] = value;
        ++vdp.vram_changes;
    }
    uint16_t* WordPtr(uint32_t address) {
        ++vdp.vram_changes;
        return &vram[(address & 0xFFFF) >> 1];
    }
    // Pattern row: pixel 0 in the top nibble of the first word.
    void PatternRow(int pattern, int row, uint32_t pixels) {
        Word(pattern * 32 + row * 4, pixels >> 16);
        Word(pattern * 32 + row * 4 + 2, pixels & 0xFFFF);
    }
    // Every row of the pattern in one colour.
    void SolidPattern(int pattern, int colour) {
        uint32_t nibbles = 0;
        for (int i = 0; i < 8; ++i) nibbles = (nibbles << 4) | (colour & 15);
        for (int r = 0; r < 8; ++r) PatternRow(pattern, r, nibbles);
    }
    // Name table entry at (column, row) of a plane 64 cells wide.
    void PlaneEntry(uint32_t base, int column, int row, uint16_t entry) {
        Word(base + (row * 64 + column) * 2, entry);
    }
    void FillPlane(uint32_t base, uint16_t entry) {
        for (int i = 0; i < 64 * 32; ++i) Word(base + i * 2, entry);
    }
    // Sprite n: Y and X on screen, size in cells, link and attribute word.
    void Sprite(int n, int x, int y, int w_cells, int h_cells, int link, uint16_t attribute) {
        uint32_t at = kSprites + n * 8;
        Word(at, static_cast<uint16_t>((y + 128) & 0x3FF));
        Word(at + 2, static_cast<uint16_t>((((w_cells - 1) << 2 | (h_cells - 1)) << 8) | (link & 0xFF)));
        Word(at + 4, attribute);
        Word(at + 6, static_cast<uint16_t>((x + 128) & 0x1FF));
    }
    uint8_t* Line(int line) { return render.frame + line * kRenderLineBytes; }
    // The bytes x0..x1 (inclusive) of a line.
    std::vector<int> Pixels(int line, int x0, int x1) {
        std::vector<int> out;
        for (int x = x0; x <= x1; ++x) out.push_back(Line(line)[x]);
        return out;
    }
};
