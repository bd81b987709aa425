// Palette conversion: component extraction, the three banks in each host
// format, greyscale, dirty flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/video_output.h"
#include "include/config.h"
#include "video/palette.h"
#include "video/vdp.h"

namespace {

// Points the VDP at 64 colour words of the test's own and starts with a cleared palette and no
// dirty flags, so that an entry changes only through the calls under test.
class PaletteTest : public ::testing::Test {
protected:
    std::vector<uint16_t> cram = std::vector<uint16_t>(64, 0);
    uint16_t* saved_cram = nullptr;
    int saved_grey = 0;
    void SetUp() override {
        saved_cram = vdp.cram;
        saved_grey = config.grayscale;
        vdp.cram = cram.data();
        config.grayscale = 0;
        std::memset(palette.colors, 0, sizeof palette.colors);
        std::memset(palette.dirty, 0, sizeof palette.dirty);
    }
    void TearDown() override {
        // The cram vector ends with the fixture, so the global pointer must go back before that.
        vdp.cram = saved_cram;
        config.grayscale = saved_grey;
    }
};

TEST_F(PaletteTest, BanksInEveryFormat) {
    struct Case {
        int depth;
        uint16_t word;
        uint32_t normal, shadow, highlight;
    };
    // A colour word holds blue, green and red in bits 11-9, 7-5 and 3-1, and field value 0xE
    // becomes 0xE0. Shadow halves a component, and highlight sets its top bit: 0 gives 0x80, 0xA0
    // stays 0xA0. At depth 16, 0x000E has red 224 >> 3 = 28, and 28 << 11 is 0xE000; its highlight
    // adds green 32 << 5 and blue 16, which makes 0xE410.
    const Case cases[] = {
        {15, 0x0EEE, 0x739C, 0x39CE, 0x739C},
        {16, 0x0EEE, 0xE71C, 0x738E, 0xE71C},
        {32, 0x0EEE, 0xE0E0E0, 0x707070, 0xE0E0E0},
        {24, 0x0EEE, 0xE0E0E0, 0x707070, 0xE0E0E0},
        {15, 0x0000, 0, 0, 0x4210},
        {16, 0x0000, 0, 0, 0x8410},
        {32, 0x0000, 0, 0, 0x808080},
        {16, 0x000E, 0xE000, 0x7000, 0xE410},
        {15, 0x000E, 0x7000, 0x3800, 0x7210},
        {32, 0x0E00, 0x0000E0, 0x000070, 0x8080E0},  // blue
        {32, 0x00A0, 0x00A000, 0x005000, 0x80A080},  // green 5
        {8, 0x0EEE, 0x739C, 0x39CE, 0x739C},         // small depths use 5-5-5
        {0, 0x000E, 0x7000, 0x3800, 0x7210},
        {17, 0x0EEE, 0xE0E0E0, 0x707070, 0xE0E0E0},
        {32, 0xF111, 0, 0, 0x808080},  // bits outside the colour fields ignored
    };
    for (const Case& c : cases) {
        // Entry 9 appears three times: normal at 9, shadow at 73 and highlight at 137.
        cram[9] = c.word;
        PaletteConvert(c.depth, 1);
        EXPECT_EQ(palette.colors[9], c.normal) << c.depth << " " << std::hex << c.word;
        EXPECT_EQ(palette.colors[64 + 9], c.shadow) << c.depth << " " << std::hex << c.word;
        EXPECT_EQ(palette.colors[128 + 9], c.highlight) << c.depth << " " << std::hex << c.word;
    }
    // The fourth block of 64 belongs to no bank and must keep the zeros from SetUp.
    for (int i = 192; i < 256; ++i) EXPECT_EQ(palette.colors[i], 0u);
}

TEST_F(PaletteTest, Greyscale) {
    config.grayscale = 1;
    cram[3] = 0x000E;  // red 224: grey (224 + 0 + 0) / 3 = 74
    const struct {
        // Grey 74 packs as 5-6-5 with 9, 18 and 9, giving 0x4A49, and as 5-5-5 with 9 three times,
        // giving 0x2529.
        int depth;
        uint32_t normal;
    } cases[] = {{32, 0x4A4A4A}, {16, 0x4A49}, {15, 0x2529}};
    for (const auto& c : cases) {
        PaletteConvert(c.depth, 1);
        EXPECT_EQ(palette.colors[3], c.normal) << c.depth;
    }
    PaletteConvert(32, 1);
    EXPECT_EQ(palette.colors[64 + 3], 0x252525u);
    // Grey is taken before the banks are derived: 0x4A with the top bit set is 0xCA. Averaging the
    // highlighted red (224 + 128 + 128) / 3 would give 0xA0 instead.
    EXPECT_EQ(palette.colors[128 + 3], 0xCACACAu);
}

TEST_F(PaletteTest, DirtyFlagsSelectEntries) {
    // Takes a byte address, two bytes per entry: 0x22 / 2 = 17. Further down, 0x84 / 2 = 66 wraps
    // to 66 - 64 = 2.
    PaletteMarkDirty(0x22);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette.dirty[i], i == 17 ? 1 : 0) << i;
    PaletteMarkDirty(0x23);  // odd byte of the same word
    PaletteMarkDirty(0x80 + 0x04);  // above the 64 entries: wraps to entry 2
    EXPECT_EQ(palette.dirty[2], 1);
    cram[17] = 0x000E;
    cram[5] = 0x000E;  // changed but not flagged: stays as it was
    palette.colors[5] = 0x1234;
    // Without force only flagged entries are converted, and their flags are cleared.
    PaletteConvert(32, 0);
    EXPECT_EQ(palette.colors[17], 0xE00000u);
    EXPECT_EQ(palette.colors[5], 0x1234u);
    EXPECT_EQ(palette.dirty[17], 0);
    EXPECT_EQ(palette.dirty[2], 0);
    PaletteConvert(32, 1);  // force converts everything
    EXPECT_EQ(palette.colors[5], 0xE00000u);
}

TEST_F(PaletteTest, MarkAllAndDepthsAboveThirtyTwo) {
    PaletteMarkAllDirty();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette.dirty[i], 1);
    cram[0] = 0x0EEE;
    // The flags must survive a depth that converts nothing, or the pending changes would be lost
    // to the next valid conversion.
    PaletteConvert(33, 1);  // converts nothing, flags untouched
    EXPECT_EQ(palette.colors[0], 0u);
    EXPECT_EQ(palette.dirty[0], 1);
    PaletteConvert(32, 1);
    EXPECT_EQ(palette.dirty[0], 0);
    EXPECT_EQ(palette.dirty[64], 1);  // flags past the CRAM entries stay
    EXPECT_EQ(palette.colors[0], 0xE0E0E0u);
}

TEST_F(PaletteTest, UpdateUsesThePresentationDepth) {
    // The depth lives in the global video state, so it is put back at the end for later tests.
    const int kept = video.bits_per_pixel;
    cram[4] = 0x000E;
    video.bits_per_pixel = 16;
    PaletteUpdate(1);
    EXPECT_EQ(palette.colors[4], 0xE000u);
    video.bits_per_pixel = 15;
    PaletteUpdate(1);
    EXPECT_EQ(palette.colors[4], 0x7000u);
    video.bits_per_pixel = 24;
    // Byte 8 is entry 4. The update that follows is not forced, so without this flag the new blue
    // would not reach the palette.
    PaletteMarkDirty(8);
    cram[4] = 0x0E00;
    PaletteUpdate(0);
    EXPECT_EQ(palette.colors[4], 0x0000E0u);
    video.bits_per_pixel = kept;
}

TEST_F(PaletteTest, AbsentCramConvertsNothing) {
    vdp.cram = nullptr;
    PaletteMarkAllDirty();
    PaletteUpdate(1);
    PaletteConvert(32, 1);
    EXPECT_EQ(palette.colors[0], 0u);
    // The flag stays set, so the entry is still pending once colour memory is there again.
    EXPECT_EQ(palette.dirty[0], 1);
}

}  // namespace
