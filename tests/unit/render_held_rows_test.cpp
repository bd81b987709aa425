// The renderer keeps the plane rows it expanded (and the sprite lists) from
// line to line and from frame to frame while VRAM and the table layout stay
// the same. A frame drawn that way must equal one read afresh every line
// (nothing held), in both kernel forms, also when VRAM, table
// bases, plane sizes, pattern size and scroll change between lines.
#include "render_fixture.h"

namespace {

class RenderHeldRowsTest : public RenderFixture {
protected:
    uint32_t seed = 88172645u;
    uint32_t Next() { return XorShift(seed); }

    void RandomScene(int mode, int size) {
        for (uint32_t a = 0; a < 0x10000; a += 2)
            Word(a, static_cast<uint16_t>((Next() & 3) == 0 ? 0 : Next() & Next()));
        for (auto& w : vsram) w = static_cast<uint16_t>(Next());
        vdp.regs[7] = static_cast<int>(Next() & 0x3F);
        vdp.regs[11] = static_cast<int>(Next() & 7);
        vdp.regs[12] = mode;
        vdp.regs[15] = 2;
        vdp.plane_a = kPlaneA;
        vdp.regs[16] = size;
        vdp.regs[17] = 0x8A;
        vdp.regs[18] = 0x05;
        vdp.window_col_start = 30;
        vdp.window_col_end = 39;
        vdp.window_row_start = 2;
        vdp.window_row_end = 20;
        for (int n = 0; n < 40; ++n)
            Sprite(n, static_cast<int>(Next() % 340) - 8, static_cast<int>(Next() % 240) - 8, 1 + Next() % 4,
                   1 + Next() % 4, n < 39 ? n + 1 : 0, static_cast<uint16_t>(Next()));
    }

    // A VRAM word stored through the data port, as a program stores it.
    static void PortWord(uint32_t address, uint16_t value) {
        VDPWriteControl(static_cast<uint16_t>(0x4000 | (address & 0x3FFF)));
        VDPWriteControl(static_cast<uint16_t>((address >> 14) & 3));
        VDPWriteData(value);
    }

    // A pattern word of a tile that a plane's entry names.
    uint32_t PatternOfEntry(uint32_t plane) {
        const uint16_t entry = vram[((plane >> 1) + Next() % 2048) & 0x7FFF];
        return (entry & 0x7FFu) * 32 + (Next() & 30);
    }

    // Changes made between lines: VRAM stores every few lines, layout and
    // scroll changes at a few lines.
    void ChangeBefore(int line) {
        switch (line % 9) {
        case 1: PortWord(kPlaneA + static_cast<uint32_t>(Next() % 2048) * 2, static_cast<uint16_t>(Next())); break;
        case 3: PortWord(PatternOfEntry(vdp.plane_a), static_cast<uint16_t>(Next())); break;
        case 5: PortWord(kPlaneB + static_cast<uint32_t>(Next() % 2048) * 2, static_cast<uint16_t>(Next())); break;
        case 7: PortWord(PatternOfEntry(kPlaneB), static_cast<uint16_t>(Next())); break;
        case 8:
            PortWord(kWindow + static_cast<uint32_t>(Next() % 2048) * 2, static_cast<uint16_t>(Next()));
            PortWord(PatternOfEntry(kWindow), static_cast<uint16_t>(Next()));
            break;
        default: break;
        }
        switch (line) {
        case 50: vdp.plane_a = (vdp.plane_a == kPlaneA) ? 0x8000u : kPlaneA; break;
        case 90: vdp.regs[16] = vdp.regs[16] == 0x01 ? 0x11 : vdp.regs[16] == 0x11 ? 0x10 : 0x01; break;
        case 110: vdp.regs[12] ^= 1; break;  // H32 / H40: the window's row length
        case 130: vdp.regs[12] ^= 6; break;  // pattern size
        case 150: vsram[Next() % 40] = static_cast<uint16_t>(Next()); break;
        case 170: PortWord(kHScroll + static_cast<uint32_t>(Next() % 448) * 2, static_cast<uint16_t>(Next())); break;
        case 190: vdp.plane_a = (vdp.plane_a == kPlaneA) ? 0x8000u : kPlaneA; break;
        default: break;
        }
    }

    // Two frames of the scene with the changes (the second starting from what
    // the first left held); fresh: nothing held, every line read afresh.
    std::vector<uint8_t> Frames(bool wide, bool fresh, int mode, int size, bool changes) {
        seed = 88172645u;
        RenderSetTileSource(vdp.vram, vdp.regs);
        RandomScene(mode, size);
        render.wide_vectors = wide;
        render.hold_rows = !fresh;
        std::vector<uint8_t> out;
        for (int frame = 0; frame < 2; ++frame) {
            std::memset(render.frame - kRenderLeadBytes, kMarker, kRenderLeadBytes + kRenderFrameBytes);
            for (int line = 0; line < kRenderVisibleLines; ++line) {
                if (changes) ChangeBefore(line + frame * 3);
                RenderLine(line);
            }
            out.insert(out.end(), render.frame - kRenderLeadBytes, render.frame + kRenderFrameBytes);
        }
        render.hold_rows = true;
        return out;
    }
};

TEST_F(RenderHeldRowsTest, HeldRowsGiveTheFramesOfAFreshRead) {
    const bool wide = render.wide_vectors;
    struct Case {
        int mode, size;
    };
    // H40 / H32, shadow/highlight, interlace; 64x32, 32x64, 128x32 and the
    // 64x64 and 96-cell sizes that are read afresh.
    const Case cases[] = {{0x81, 0x01}, {0x89, 0x10}, {0x00, 0x03}, {0x87, 0x01},
                          {0x8F, 0x11}, {0x81, 0x02}, {0x81, 0x30}};
    for (const Case& c : cases) {
        for (bool changes : {false, true}) {
            for (bool form : {false, wide}) {
                const std::vector<uint8_t> held = Frames(form, false, c.mode, c.size, changes);
                const std::vector<uint8_t> fresh = Frames(form, true, c.mode, c.size, changes);
                EXPECT_EQ(held, fresh) << "mode " << c.mode << " size " << c.size << " changes " << changes
                                       << " wide " << form;
            }
        }
    }
    render.wide_vectors = wide;
}

TEST_F(RenderHeldRowsTest, StoresThroughThePortShowOnTheNextLine) {
    // Plane B: pattern 1 everywhere, a solid colour 3; line 10 then draws
    // colour 3 at x 0.
    SolidPattern(1, 3);
    SolidPattern(2, 5);
    FillPlane(kPlaneB, 0x0001);
    vdp.regs[15] = 2;
    RenderLine(9);
    EXPECT_EQ(Line(9)[0], 3);
    // The entry of column 0, row 1 now names pattern 2; a pattern row of
    // pattern 1 changes, and a fill changes another.
    PortWord(kPlaneB + 64 * 2, 0x0002);
    RenderLine(10);
    EXPECT_EQ(Line(10)[0], 5);
    EXPECT_EQ(Line(10)[8], 3);
    PortWord(1 * 32 + 3 * 4, 0x7777);
    RenderLine(11);
    EXPECT_EQ(Line(11)[8], 7);
    EXPECT_EQ(Line(11)[12], 3);
    RenderLine(10);
    EXPECT_EQ(Line(10)[0], 5);
    // A copy inside VRAM: pattern 2's row 4 from pattern 1's row 3.
    vdp.regs[19] = 4, vdp.regs[20] = 0;     // 4 bytes
    vdp.regs[21] = 1 * 32 + 3 * 4, vdp.regs[22] = 0;
    vdp.regs[23] = 0xC0;
    vdp.regs[15] = 1;
    vdp.regs[1] |= 0x10;  // DMA enabled
    VDPWriteControl(static_cast<uint16_t>(2 * 32 + 4 * 4));  // copy: CD1-0 clear
    VDPWriteControl(0x00C0);
    RenderLine(12);
    EXPECT_EQ(Line(12)[0], 7);
}

}  // namespace
