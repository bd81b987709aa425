// The line kernels (layer expansion, merges) exist in a baseline form and an
// AVX2 form chosen at start: both must give the same frame bytes, margins
// included, on busy scenes of every mode (shadow/highlight, interlace,
// scroll modes, window, sprites).
#include "render_fixture.h"

namespace {

class RenderVectorTest : public RenderFixture {
protected:
    uint32_t seed = 2463534242u;
    uint32_t Next() { return XorShift(seed); }

    // VRAM with sparse and dense patterns, random tables and registers of
    // the given mode, and a linked sprite table.
    void RandomScene(int mode) {
        for (auto& w : vram) w = static_cast<uint16_t>((Next() & 3) == 0 ? 0 : Next() & Next());
        for (auto& w : vsram) w = static_cast<uint16_t>(Next());
        vdp.regs[7] = static_cast<int>(Next() & 0xFF);
        vdp.regs[11] = static_cast<int>(Next() & 7);
        vdp.regs[12] = mode;
        vdp.regs[16] = static_cast<int>(Next() & 0x33);
        vdp.regs[17] = 0x8A;
        vdp.regs[18] = 0x05;
        vdp.window_col_start = static_cast<int>(Next() % 40);
        vdp.window_col_end = vdp.window_col_start + static_cast<int>(Next() % 12);
        vdp.window_row_start = 2;
        vdp.window_row_end = 20;
        for (int n = 0; n < 60; ++n) {
            const uint32_t at = (kSprites >> 1) + n * 4;
            vram[at] = static_cast<uint16_t>(112 + Next() % 260);
            vram[at + 1] = static_cast<uint16_t>((Next() & 0xF00) | (n < 59 ? n + 1 : 0));
            vram[at + 2] = static_cast<uint16_t>(Next());
            vram[at + 3] = static_cast<uint16_t>(120 + Next() % 340);
        }
        ++vdp.vram_changes;  // the VRAM was stored directly: count the change
    }

    std::vector<uint8_t> Frame(bool wide) {
        render.wide_vectors = wide;
        std::memset(render.frame - kRenderLeadBytes, kMarker, kRenderLeadBytes + kRenderFrameBytes);
        for (int line = 0; line < kRenderVisibleLines; ++line) RenderLine(line);
        return std::vector<uint8_t>(render.frame - kRenderLeadBytes, render.frame + kRenderFrameBytes);
    }
};

TEST_F(RenderVectorTest, BaselineAndWideKernelsGiveTheSameFrames) {
    const bool wide = render.wide_vectors;
    // H40 / H32, shadow/highlight, interlace.
    const int modes[] = {0x81, 0x89, 0x00, 0x08, 0x87, 0x8F};
    for (int mode : modes) {
        for (int scene = 0; scene < 3; ++scene) {
            RandomScene(mode);
            const std::vector<uint8_t> baseline = Frame(false);
            const std::vector<uint8_t> chosen = Frame(wide);
            EXPECT_EQ(baseline, chosen) << "mode " << mode << " scene " << scene;
            // The scene draws something besides the background.
            int drawn = 0;
            for (int x = 0; x < 320; ++x) drawn += baseline[kRenderLeadBytes + 100 * kRenderLineBytes + x] != (vdp.regs[7] & 0x3F);
            EXPECT_GT(drawn, 0);
        }
    }
    render.wide_vectors = wide;
}

}  // namespace
