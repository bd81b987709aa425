// The sprite line lists of a frame are built from one walk and reused from
// line to line; every change of what the walk reads must show on the next
// line that is listed.
#include "render_fixture.h"

namespace {

class RenderSpriteListReuseTest : public RenderFixture {
protected:
    std::vector<int> List(int line) {
        VDPBuildSpriteLineList(line);
        return std::vector<int>(vdp.line_sprites, vdp.line_sprites + vdp.line_sprite_count);
    }
};

TEST_F(RenderSpriteListReuseTest, ChangesBetweenLinesShowOnTheNextLine) {
    // 0 -> 3 -> 1 -> end, all covering lines 0-15; sprite 1 covers 8-15 only.
    Sprite(0, 10, 0, 1, 2, 3, 0x0001);
    Sprite(3, 20, 0, 2, 2, 1, 0x0001);
    Sprite(1, 30, 8, 1, 1, 0, 0x0001);
    EXPECT_EQ(List(2), (std::vector<int>{0, 3}));
    EXPECT_EQ(List(9), (std::vector<int>{0, 3, 1}));  // lists of all lines now stored
    EXPECT_EQ(List(16), (std::vector<int>{}));
    // A moved sprite, a changed link, an X field of 0 and a size change.
    Sprite(1, 30, 2, 1, 1, 0, 0x0001);
    EXPECT_EQ(List(2), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(List(3), (std::vector<int>{0, 3, 1}));
    Word(kSprites + 0 * 8 + 2, 0x0101);  // sprite 0: 1 x 2 cells, link 1
    EXPECT_EQ(List(3), (std::vector<int>{0, 1}));
    EXPECT_EQ(List(4), (std::vector<int>{0, 1}));
    Word(kSprites + 1 * 8 + 6, 0);
    EXPECT_EQ(List(3), (std::vector<int>{0}));
    EXPECT_EQ(List(12), (std::vector<int>{0}));
    Word(kSprites + 0 * 8 + 2, 0x0003);  // 1 x 1 cell, link 3
    EXPECT_EQ(List(12), (std::vector<int>{3}));
    // Register 12 decides the budget and the Y field: interlace halves Y.
    Sprite(3, 20, 0, 1, 1, 0, 0x0001);
    Word(kSprites + 3 * 8, 296);  // Y 168, or 20 in interlace
    EXPECT_EQ(List(168), (std::vector<int>{3}));
    EXPECT_EQ(List(169), (std::vector<int>{3}));
    vdp.regs[12] = 0x83;
    EXPECT_EQ(List(20), (std::vector<int>{3}));
    EXPECT_EQ(List(168), (std::vector<int>{}));
    // A moved table is walked afresh.
    vdp.regs[12] = 0x81;
    vdp.sprite_table = kSprites - 0x400;
    EXPECT_EQ(List(169), (std::vector<int>{}));
}

}  // namespace
