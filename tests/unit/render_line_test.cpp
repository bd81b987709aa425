// Scanline renderer: display-off fill, plane scrolling, pass order and
// priorities, window bounds.
#include "render_fixture.h"

namespace {

class RenderLineTest : public RenderFixture {};

TEST_F(RenderLineTest, DisplayOffFillsThreeHundredFortySixBytes) {
    vdp.regs[1] = 0x00;
    vdp.regs[7] = 0xC7;
    FillPlane(kPlaneB, 0x0001);
    SolidPattern(1, 5);
    RenderLine(10);
    for (int x = 0; x < 346; ++x) ASSERT_EQ(Line(10)[x], 0x07) << x;
    EXPECT_EQ(Line(10)[346], kMarker);
    EXPECT_EQ(Line(10)[-1], kMarker);
    // The last visible line's fill stays inside the buffer.
    RenderLine(223);
    EXPECT_EQ(Line(223)[345], 0x07);
    EXPECT_EQ(Line(223)[346], kMarker);
}

TEST_F(RenderLineTest, NegativeScrollShowsLastColumnFirst) {
    // Plane B 32 cells wide, scroll word 3: hs = 0x3FD, so column 31 starts
    // at x -5 and column 0 at x 3.
    vdp.regs[16] = 0x00;
    SolidPattern(1, 1);
    SolidPattern(2, 2);
    Word(kPlaneB + 31 * 2, 0x0001);
    Word(kPlaneB + 0 * 2, 0x0002);
    Word(kHScroll + 2, 3);
    RenderLine(0);
    EXPECT_EQ(Pixels(0, 0, 11), (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(render.frame[-5], 1);
    EXPECT_EQ(render.frame[-6], kMarker);
}

TEST_F(RenderLineTest, HorizontalScrollModesPickTheirEntry) {
    // Entry e of the table moves plane A right by e + 1 pixels; a marker
    // cell in column 0 shows where it went.
    SolidPattern(1, 3);
    for (int row = 0; row < 32; ++row) PlaneEntry(kPlaneA, 0, row, 0x0001);
    for (int e = 0; e < 224; ++e) Word(kHScroll + e * 4, static_cast<uint16_t>(e + 1));
    struct Case {
        int mode, line, entry;
    };
    const Case cases[] = {{0, 13, 0}, {1, 13, 5}, {2, 13, 8}, {3, 13, 13}, {2, 7, 0}, {3, 200, 200}, {1, 200, 0}};
    for (const Case& c : cases) {
        vdp.regs[11] = c.mode;
        RenderLine(c.line);
        const int x = c.entry + 1;
        EXPECT_EQ(Line(c.line)[x - 1], 0) << "mode " << c.mode;
        EXPECT_EQ(Line(c.line)[x], 3) << "mode " << c.mode;
        EXPECT_EQ(Line(c.line)[x + 7], 3) << "mode " << c.mode;
        EXPECT_EQ(Line(c.line)[x + 8], 0) << "mode " << c.mode;
    }
}

TEST_F(RenderLineTest, VerticalScrollWholeScreenAndWrap) {
    // Row r of plane A uses pattern r + 1, solid colour (r + 1) & 15.
    for (int row = 0; row < 32; ++row) {
        SolidPattern(row + 1, (row + 1) & 15);
        for (int col = 0; col < 64; ++col) PlaneEntry(kPlaneA, col, row, static_cast<uint16_t>(row + 1));
    }
    vsram[0] = 8;  // one cell down
    RenderLine(0);
    EXPECT_EQ(Line(0)[100], 2);
    vsram[0] = 0x3FF;  // 1023 + 9 = 1032: row 129 & 31 = 1, fine row 0
    RenderLine(9);
    EXPECT_EQ(Line(9)[0], 2);
    vsram[0] = 0x400 | 16;  // bits above the 10-bit mask are ignored
    RenderLine(0);
    EXPECT_EQ(Line(0)[0], 3);
}

TEST_F(RenderLineTest, InterlaceUsesDoubleHeightPatternsAndWideScrollMask) {
    vdp.regs[12] = 0x87;
    FillPlane(kPlaneA, 0x0002);  // pattern 2: bytes 128-191 in interlace
    Word(128 + 3 * 8, 0x1111);   // pattern row 6 of 16 (line 3 shows byte row 3 x 8)
    Word(128 + 3 * 8 + 2, 0x1111);
    Word(128 + 3 * 4, 0x2222);   // where a 32-byte pattern's row 3 would be
    Word(128 + 3 * 4 + 2, 0x2222);
    RenderLine(3);
    EXPECT_EQ(Line(3)[0], 1);
    EXPECT_EQ(Line(3)[319], 1);
    // The vertical scroll keeps 11 bits in interlace: 0x400 moves 128 cells,
    // a whole turn of a 32-cell plane, so line 3 looks the same.
    vsram[0] = 0x400;
    RenderLine(3);
    EXPECT_EQ(Line(3)[0], 1);
    vsram[0] = 0x401;  // one more pixel: line 3 reads fine row 4
    Word(128 + 4 * 8, 0x3333);
    Word(128 + 4 * 8 + 2, 0x3333);
    RenderLine(3);
    EXPECT_EQ(Line(3)[0], 3);
}

TEST_F(RenderLineTest, ColumnScrollUsesScreenColumnsAndTileFortyUsesColumnZero) {
    SolidPattern(1, 1);
    for (int col = 0; col < 64; ++col) PlaneEntry(kPlaneA, col, 1, 0x0001);  // only plane row 1
    vdp.regs[11] = 0x04;
    vsram[3 * 2] = 8;  // plane A, 2-cell column 3 (tiles 6 and 7)
    vsram[0] = 8;      // column 0 (tiles 0, 1 and 40)
    Word(kHScroll, 0x3FC);  // hs = 4: tile 40 starts at x 316
    RenderLine(0);
    // Tiles start at x 8i - 4.
    EXPECT_EQ(Line(0)[0], 1);        // tile 0
    EXPECT_EQ(Line(0)[11], 1);       // tile 1 (x 4-11)
    EXPECT_EQ(Line(0)[12], 0);       // tile 2
    EXPECT_EQ(Line(0)[43], 0);       // tile 5
    EXPECT_EQ(Line(0)[44], 1);       // tile 6 (x 44-51)
    EXPECT_EQ(Line(0)[59], 1);       // tile 7
    EXPECT_EQ(Line(0)[60], 0);       // tile 8
    EXPECT_EQ(Line(0)[315], 0);      // tile 39, column 19's word
    EXPECT_EQ(Line(0)[316], 1);      // tile 40, column 0's word
    EXPECT_EQ(Line(0)[323], 1);
    EXPECT_EQ(Line(0)[328], kMarker);  // nothing past the 41st tile
}

TEST_F(RenderLineTest, PlaneAndSpritePriorities) {
    SolidPattern(1, 1);  // plane B
    SolidPattern(2, 2);  // plane A
    SolidPattern(3, 3);  // sprite
    struct Case {
        bool b_high, a_high, sprite, s_high;
        int expect;
    };
    const Case cases[] = {
        {false, false, true, false, 0x03}, {true, false, true, false, 0x01},
        {true, true, true, false, 0x02},   {false, true, true, false, 0x02},
        {true, true, true, true, 0x03},    {false, false, false, false, 0x02},
        {true, false, true, true, 0x03},   {true, false, false, false, 0x01},
    };
    for (const Case& c : cases) {
        FillPlane(kPlaneB, c.b_high ? 0x8001 : 0x0001);
        FillPlane(kPlaneA, c.a_high ? 0x8002 : 0x0002);
        Sprite(0, 40, 0, 1, 1, 0, static_cast<uint16_t>((c.s_high ? 0x8000 : 0) | 3));
        if (!c.sprite) Word(kSprites + 6, 0);  // X field 0: no sprite on the line
        RenderLine(4);
        EXPECT_EQ(Line(4)[44], c.expect) << c.b_high << c.a_high << c.sprite << c.s_high;
        EXPECT_EQ(Line(4)[30], c.b_high && !c.a_high ? 1 : 2);
    }
}

TEST_F(RenderLineTest, BackgroundShowsThroughEmptyPlanes) {
    vdp.regs[7] = 0x1B;
    RenderLine(50);
    EXPECT_EQ(Pixels(50, 0, 319), std::vector<int>(320, 0x1B));
}

TEST_F(RenderLineTest, NoWindowWhenBothPositionsZero) {
    SolidPattern(4, 4);
    for (int i = 0; i < 32 * 64; ++i) Word(kWindow + i * 2, 0x0004);
    vdp.regs[17] = 0;
    vdp.regs[18] = 0;
    RenderLine(0);
    EXPECT_EQ(Line(0)[0], 0);
    vdp.regs[18] = 0x9C;  // register 17 zero and position 28: no window either
    RenderLine(0);
    EXPECT_EQ(Line(0)[0], 0);
}

TEST_F(RenderLineTest, WindowRowsAndPriorityAgainstPlaneA) {
    SolidPattern(2, 2);
    SolidPattern(4, 4);
    FillPlane(kPlaneA, 0x0002);
    for (int i = 0; i < 32 * 64; ++i) Word(kWindow + i * 2, 0x0004);
    Word(kWindow + (1 * 64 + 3) * 2, 0x8004);  // row 1, column 3 high
    vdp.regs[17] = 0;
    vdp.regs[18] = 0x05;  // rows 0-4 across the full width
    vdp.window_row_start = 0;
    vdp.window_row_end = 4;
    RenderLine(39);
    EXPECT_EQ(Line(39)[0], 4);
    EXPECT_EQ(Line(39)[319], 4);
    RenderLine(40);
    EXPECT_EQ(Line(40)[0], 2);
    // High plane A tiles cover low window cells; a high window cell covers them.
    FillPlane(kPlaneA, 0x8002);
    RenderLine(8);
    EXPECT_EQ(Line(8)[0], 2);
    EXPECT_EQ(Line(8)[24], 4);
    EXPECT_EQ(Line(8)[32], 2);
}

TEST_F(RenderLineTest, WindowRowLengthFollowsWidth) {
    SolidPattern(4, 4);
    SolidPattern(5, 5);
    Word(kWindow + (1 * 32 + 0) * 2, 0x0004);  // row 1 of a 32-entry table
    Word(kWindow + (1 * 64 + 0) * 2, 0x0005);  // row 1 of a 64-entry table
    vdp.regs[18] = 0x05;
    vdp.window_row_end = 4;
    RenderLine(8);
    EXPECT_EQ(Line(8)[0], 5);
    vdp.regs[12] = 0x00;
    vdp.window_col_end = 31;
    RenderLine(8);
    EXPECT_EQ(Line(8)[0], 4);
}

TEST_F(RenderLineTest, WindowRightEndClampedToScreen) {
    SolidPattern(4, 4);
    for (int i = 0; i < 32 * 64; ++i) Word(kWindow + i * 2, 0x0004);
    vdp.regs[17] = 0x1F;  // left window 62 cells: wider than the screen
    vdp.regs[18] = 0x00;
    vdp.window_col_end = 61;
    RenderLine(3);
    EXPECT_EQ(Line(3)[319], 4);
    // Past the screen only plane B's run-off may land (bytes 320-327); the
    // window writes nothing there.
    for (int x = 320; x < 336; ++x) EXPECT_NE(Line(3)[x], 4) << x;
    EXPECT_EQ(Line(4)[0], kMarker);
    // In H32 the window stops at column 31.
    vdp.regs[12] = 0x00;
    vdp.window_col_end = 61;
    RenderLine(5);
    EXPECT_EQ(Line(5)[255], 4);
    EXPECT_NE(Line(5)[256], 4);
    // A right-side window starting past the screen draws nothing.
    vdp.regs[12] = 0x81;
    vdp.regs[17] = 0x9F;
    vdp.window_col_start = 62;
    vdp.window_col_end = 39;
    RenderLine(6);
    EXPECT_EQ(Line(6)[319], 0);
}

TEST_F(RenderLineTest, LinesOutsideThePictureWriteNothing) {
    SolidPattern(1, 1);
    FillPlane(kPlaneB, 0x0001);
    for (int i = 0; i < 32 * 64; ++i) Word(kWindow + i * 2, 0x0001);
    vdp.regs[18] = 0x05;
    Sprite(0, 0, 0, 1, 1, 0, 0x0001);
    for (int line : {-1, 224, 231, 100000}) {
        RenderLine(line);
        VDPBuildSpriteLineList(0);
        RenderSprites(line, 0);
        RenderWindow(line, 0);
    }
    for (int i = -kRenderLeadBytes; i < kRenderFrameBytes; ++i) ASSERT_EQ(render.frame[i], kMarker) << i;
}

}  // namespace
