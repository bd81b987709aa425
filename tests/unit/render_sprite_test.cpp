// Sprite line list (budget, link rules, X field 0) and sprite drawing
// (cell order, flips, clipping at the edges, pattern index arithmetic).
#include "render_fixture.h"

namespace {

class RenderSpriteTest : public RenderFixture {};

TEST_F(RenderSpriteTest, PixelBudgetLimitsTheList) {
    // 41 one-cell sprites on the line, linked 0 -> 1 -> ... -> 40.
    for (int n = 0; n <= 40; ++n) Sprite(n, 8 * n, 10, 1, 1, n < 40 ? n + 1 : 0, 0x0001);
    VDPBuildSpriteLineList(12);
    EXPECT_EQ(vdp.line_sprite_count, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(vdp.line_sprites[i], i);
    vdp.regs[12] = 0x00;  // 32 cells: 256 pixels
    VDPBuildSpriteLineList(12);
    EXPECT_EQ(vdp.line_sprite_count, 32);
    // Wider sprites use the budget faster: ten 4-cell sprites fill 320.
    vdp.regs[12] = 0x81;
    for (int n = 0; n <= 40; ++n) Sprite(n, 0, 10, 4, 1, n < 40 ? n + 1 : 0, 0x0001);
    VDPBuildSpriteLineList(12);
    EXPECT_EQ(vdp.line_sprite_count, 10);
    // Sprites off the line cost nothing.
    VDPBuildSpriteLineList(18);
    EXPECT_EQ(vdp.line_sprite_count, 0);
}

TEST_F(RenderSpriteTest, ListFollowsLinksAndStopsAtXFieldZero) {
    // Link order 0 -> 5 -> 2 -> 7 -> end; sprite 2 has X field 0.
    Sprite(0, 10, 0, 1, 1, 5, 0x0001);
    Sprite(5, 20, 0, 1, 1, 2, 0x0001);
    Sprite(2, 30, 0, 1, 1, 7, 0x0001);
    Sprite(7, 40, 0, 1, 1, 0, 0x0001);
    Sprite(9, 50, 0, 1, 1, 0, 0x0001);  // never linked
    VDPBuildSpriteLineList(3);
    ASSERT_EQ(vdp.line_sprite_count, 4);
    EXPECT_EQ((std::vector<int>(vdp.line_sprites, vdp.line_sprites + 4)), (std::vector<int>{0, 5, 2, 7}));
    Word(kSprites + 2 * 8 + 6, 0);  // X field 0 hides itself and all after it
    VDPBuildSpriteLineList(3);
    ASSERT_EQ(vdp.line_sprite_count, 2);
    EXPECT_EQ(vdp.line_sprites[1], 5);
    // An X field of 0 on a sprite off the line does not stop the walk.
    VDPBuildSpriteLineList(20);
    EXPECT_EQ(vdp.line_sprite_count, 0);
    Sprite(2, 0, 100, 1, 1, 7, 0x0001);
    Word(kSprites + 2 * 8 + 6, 0);
    VDPBuildSpriteLineList(3);
    EXPECT_EQ(vdp.line_sprite_count, 3);
}

TEST_F(RenderSpriteTest, LinkLoopEndsAfterTwoHundredFiftySixSteps) {
    Sprite(0, 10, 100, 1, 1, 1, 0x0001);
    Sprite(1, 10, 100, 1, 1, 2, 0x0001);
    Sprite(2, 10, 100, 1, 1, 1, 0x0001);
    VDPBuildSpriteLineList(3);
    EXPECT_EQ(vdp.line_sprite_count, 0);
    // A loop of sprites on the line ends at the budget.
    Sprite(1, 10, 0, 1, 1, 2, 0x0001);
    Sprite(2, 10, 0, 1, 1, 1, 0x0001);
    VDPBuildSpriteLineList(3);
    EXPECT_EQ(vdp.line_sprite_count, 40);
}

TEST_F(RenderSpriteTest, LinksAboveSeventyNineWrapInsideVram) {
    // Sprite 255 of a table at 0xF800 lies at 0xFFF8.
    Sprite(0, 10, 0, 1, 1, 255, 0x0001);
    Word(0xFFF8, 128);
    Word(0xFFFA, 0x0000);
    Word(0xFFFC, 0x0001);
    Word(0xFFFE, 160);
    VDPBuildSpriteLineList(2);
    ASSERT_EQ(vdp.line_sprite_count, 2);
    EXPECT_EQ(vdp.line_sprites[1], 255);
}

TEST_F(RenderSpriteTest, CellOrderAndFlipsOfTwoByTwoSprite) {
    for (int p = 100; p <= 103; ++p) SolidPattern(p, p - 99);  // 100 -> 1 ... 103 -> 4
    struct Case {
        uint16_t flags;
        int left, right;
    };
    const Case cases[] = {
        {0x0000, 2, 4},  // 12th line: second cell row, patterns 101 and 103
        {0x1000, 1, 3},  // vertical flip: first cell row, 100 and 102
        {0x0800, 4, 2},  // horizontal flip: 101 drawn on the right
        {0x1800, 3, 1},
    };
    for (const Case& c : cases) {
        Sprite(0, 16, 20, 2, 2, 0, static_cast<uint16_t>(100 | c.flags));
        RenderLine(31);
        EXPECT_EQ(Line(31)[16], c.left) << std::hex << c.flags;
        EXPECT_EQ(Line(31)[23], c.left) << std::hex << c.flags;
        EXPECT_EQ(Line(31)[24], c.right) << std::hex << c.flags;
        EXPECT_EQ(Line(31)[31], c.right) << std::hex << c.flags;
        EXPECT_EQ(Line(31)[32], 0);
        EXPECT_EQ(Line(31)[15], 0);
    }
}

TEST_F(RenderSpriteTest, CellOffsetNeverCarriesIntoFlagBits) {
    // Pattern 0x7FF plus one cell row wraps to pattern 0 and keeps palette 1,
    // no flip, low priority.
    PatternRow(0, 0, 0x10000000);  // only pixel 0 set
    Sprite(0, 40, 0, 1, 2, 0, 0x27FF);
    RenderLine(8);
    EXPECT_EQ(Line(8)[40], 0x11);
    EXPECT_EQ(Line(8)[47], 0);
    // Column steps too: a 2 x 1 sprite at pattern 0x7FF uses 0x7FF then 0.
    SolidPattern(0x7FF, 6);
    Sprite(0, 40, 0, 2, 1, 0, 0x47FF);
    RenderLine(0);
    EXPECT_EQ(Line(0)[40], 0x26);
    EXPECT_EQ(Line(0)[48], 0x21);
    EXPECT_EQ(Line(0)[55], 0);
}

TEST_F(RenderSpriteTest, ClippingAtTheLeftAndRightEdges) {
    PatternRow(1, 0, 0x12345678);
    Sprite(0, -7, 5, 1, 1, 0, 0x0001);
    RenderLine(5);
    EXPECT_EQ(Line(5)[0], 8);  // pixel 7 of the column at x -7
    EXPECT_EQ(Line(5)[1], 0);
    // At x -8 a one-cell sprite is skipped: the bytes before the line keep
    // plane B's run-off from the line above, never a sprite pixel.
    Sprite(0, -8, 5, 1, 1, 0, 0x0001);
    std::memset(Line(5) - 8, kMarker, 8);
    RenderLine(5);
    for (int x = -8; x < 0; ++x) EXPECT_EQ(Line(5)[x], kMarker) << x;
    // A wider sprite at x -8 still draws its second column.
    Sprite(0, -8, 5, 2, 1, 0, 0x0001);
    PatternRow(2, 0, 0x99999999);
    RenderLine(5);
    EXPECT_EQ(Line(5)[0], 9);
    // At x 319 the column is drawn into the run-off room; at 320 skipped.
    Sprite(0, 319, 5, 1, 1, 0, 0x0001);
    RenderLine(5);
    EXPECT_EQ(Line(5)[319], 1);
    EXPECT_EQ(Line(5)[326], 8);
    Sprite(0, 320, 5, 1, 1, 0, 0x0001);
    RenderLine(5);
    EXPECT_EQ(Line(5)[320], 0);  // plane B's run-off, not the sprite
}

TEST_F(RenderSpriteTest, FirstListedSpriteIsOnTop) {
    SolidPattern(1, 1);
    SolidPattern(2, 2);
    Sprite(0, 20, 0, 1, 1, 1, 0x0001);
    Sprite(1, 24, 0, 1, 1, 0, 0x0002);
    RenderLine(0);
    EXPECT_EQ(Pixels(0, 20, 32), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 0}));
    // A high sprite listed later still covers a low one listed first.
    Sprite(1, 24, 0, 1, 1, 0, 0x8002);
    RenderLine(0);
    EXPECT_EQ(Pixels(0, 24, 27), (std::vector<int>{2, 2, 2, 2}));
}

TEST_F(RenderSpriteTest, InterlaceYFieldIsHalved) {
    vdp.regs[12] = 0x87;
    // Y word 2 x (10 + 128): on screen line 10 in interlace.
    Word(kSprites, static_cast<uint16_t>((10 + 128) * 2));
    Word(kSprites + 2, 0);
    Word(kSprites + 4, 0x0001);
    Word(kSprites + 6, 128 + 40);
    VDPBuildSpriteLineList(10);
    EXPECT_EQ(vdp.line_sprite_count, 1);
    VDPBuildSpriteLineList(9);
    EXPECT_EQ(vdp.line_sprite_count, 0);
}

TEST_F(RenderSpriteTest, ShadowedSceneWithOperatorSprite) {
    // Low plane B under shadow/highlight is shadowed; a colour-15 operator
    // sprite of palette 3 shadows plane A high; colour 14 lifts to highlight.
    vdp.regs[12] = 0x89;
    SolidPattern(1, 5);
    SolidPattern(2, 14);
    SolidPattern(3, 15);
    FillPlane(kPlaneB, 0x0001);
    Sprite(0, 0, 0, 1, 1, 1, 0x6002);  // operator 0x3E
    Sprite(1, 8, 0, 1, 1, 0, 0x6003);  // operator 0x3F
    RenderLine(0);
    EXPECT_EQ(Line(0)[0], 0x85);   // shadowed 0x45 moved to highlight
    EXPECT_EQ(Line(0)[8], 0x45);   // shadow bit set (already shadowed)
    EXPECT_EQ(Line(0)[16], 0x45);  // plain shadowed plane B
    // High plane B is unshadowed; high operator sprites act on it.
    FillPlane(kPlaneB, 0x8001);
    Sprite(0, 0, 0, 1, 1, 1, 0xE002);
    Sprite(1, 8, 0, 1, 1, 0, 0xE003);
    RenderLine(0);
    EXPECT_EQ(Line(0)[0], 0x45);
    EXPECT_EQ(Line(0)[8], 0x45);
    EXPECT_EQ(Line(0)[16], 0x05);
}

}  // namespace
