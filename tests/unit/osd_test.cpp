// On-screen message: font shape rules, placement, the frame count and the
// bounded formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "video/osd.h"
#include "video/render.h"

namespace {

// Fills the frame with a marker, so that a pixel is either lit by the message or provably
// untouched. The message state is global and is therefore reset around each test.
class OSDTest : public ::testing::Test {
protected:
    static constexpr uint8_t kMarker = 0x11;
    void SetUp() override {
        std::memset(render.frame, kMarker, kRenderFrameBytes);
        osd.timer = 0;
        osd.text[0] = 0;
    }
    void TearDown() override { osd.timer = 0; }
    // The 8 x 8 block of character k as bit rows (bit 7 leftmost) read back
    // from the frame buffer.
    std::vector<uint8_t> Cell(int k) {
        std::vector<uint8_t> rows;
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = 0;
            for (int x = 0; x < 8; ++x) {
                // Character k starts 8 x k pixels right of kOSDX; with kOSDX at 5, cell 1 covers
                // pixels 13 to 20. Pixel x sets bit 7 - x, the bit order of the font, so the
                // result compares directly with Glyph(). An unlit pixel must still hold the
                // marker, since the text has no background of its own.
                uint8_t v = render.frame[(kOSDLine + r) * kRenderLineBytes + kOSDX + 8 * k + x];
                if (v == kOSDColour) bits |= 0x80 >> x;
                else EXPECT_EQ(v, kMarker);
            }
            rows.push_back(bits);
        }
        return rows;
    }
    std::vector<uint8_t> Glyph(unsigned char c) { return std::vector<uint8_t>(osd_font[c], osd_font[c] + 8); }
    int CountLit() {
        int n = 0;
        for (int i = 0; i < kRenderFrameBytes; ++i) n += render.frame[i] == kOSDColour;
        return n;
    }
};

TEST_F(OSDTest, ExactlyTheListedCharactersHaveGlyphs) {
    const std::string listed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-./:=@\\_~\x01";
    int with_glyph = 0;
    for (int c = 0; c < 256; ++c) {
        bool any = false;
        for (int r = 0; r < 8; ++r) {
            any |= osd_font[c][r] != 0;
            // Bit 0 is the rightmost column of the cell. Kept clear, it leaves a one-pixel gap
            // between characters set 8 pixels apart.
            EXPECT_EQ(osd_font[c][r] & 1, 0) << "bit 0 of glyph " << c;
        }
        // Codes from 128 up match nothing in the ASCII list, so their glyphs must be blank.
        const bool expected = c != 0 && listed.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(any, expected) << "glyph " << c;
        with_glyph += any;
    }
    EXPECT_EQ(with_glyph, 81);  // face, digits, both cases of the letters, 18 signs
    for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(Glyph(c), Glyph(c - 'a' + 'A'));
}

TEST_F(OSDTest, TellingRows) {
    // Bits read from the left: 0xFE is seven lit pixels, and 0x82 lights only the two uprights at
    // bits 7 and 1.
    EXPECT_EQ(Glyph('A'), (std::vector<uint8_t>{0xFE, 0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82}));
    EXPECT_EQ(Glyph('0'), (std::vector<uint8_t>{0x7C, 0xC2, 0xA2, 0x92, 0x92, 0x8A, 0x86, 0x7C}));
    EXPECT_EQ(Glyph('!'), (std::vector<uint8_t>{0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x18, 0x18}));
    EXPECT_EQ(Glyph('_'), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0xFE}));
    EXPECT_EQ(Glyph(0x01), (std::vector<uint8_t>{0x7C, 0x82, 0xAA, 0x82, 0xBA, 0x92, 0x82, 0x7C}));
}

TEST_F(OSDTest, ShownForSeventyRenderedFrames) {
    OSDPrint("FAILED TO SAVE STATE");
    EXPECT_STREQ(osd.text, "FAILED TO SAVE STATE");
    EXPECT_EQ(osd.timer, 70);
    for (int frame = 0; frame < 70; ++frame) {
        // Wiped before each draw, so that the glyph found comes from this frame and not from the
        // one before.
        std::memset(render.frame, kMarker, kRenderFrameBytes);
        OSDDraw();
        ASSERT_EQ(Cell(0), Glyph('F')) << frame;
    }
    // The 71st draw: the timer has run down to 0, so nothing is lit and the timer does not go
    // below 0.
    std::memset(render.frame, kMarker, kRenderFrameBytes);
    OSDDraw();
    EXPECT_EQ(CountLit(), 0);
    EXPECT_EQ(osd.timer, 0);
}

TEST_F(OSDTest, PlacementLowerCaseSpacesAndBlankCodes) {
    // The eight characters fill cells 0 to 7. The comma, the question mark, 0x80 and 0xFF have no
    // glyph but still take up a cell each.
    OSDPrint("Ab c,?%c%c", 0x80, 0xFF);
    OSDDraw();
    EXPECT_EQ(Cell(0), Glyph('A'));
    EXPECT_EQ(Cell(1), Glyph('B'));
    EXPECT_EQ(Cell(2), std::vector<uint8_t>(8, 0));  // space
    EXPECT_EQ(Cell(3), Glyph('C'));
    for (int k = 4; k < 8; ++k) EXPECT_EQ(Cell(k), std::vector<uint8_t>(8, 0)) << k;
    // Top-left pixel of "A" is x 5 of line 211; nothing above or left of it.
    EXPECT_EQ(render.frame[211 * kRenderLineBytes + 5], kOSDColour);
    EXPECT_EQ(render.frame[211 * kRenderLineBytes + 4], kMarker);
    EXPECT_EQ(render.frame[210 * kRenderLineBytes + 5], kMarker);
    int lit_outside = 0;
    for (int line = 0; line < kRenderLines; ++line)
        for (int x = 0; x < kRenderLineBytes; ++x)
            if (render.frame[line * kRenderLineBytes + x] == kOSDColour && (line < 211 || line > 218))
                ++lit_outside;
    EXPECT_EQ(lit_outside, 0);
}

TEST_F(OSDTest, AtMostFortyOneCharacters) {
    // Sixty characters are stored but 41 are drawn: cell 40 is the last one and covers pixels 5 +
    // 320 = 325 to 332.
    OSDPrint("%s", std::string(60, '8').c_str());
    OSDDraw();
    EXPECT_EQ(Cell(40), Glyph('8'));
    // Pixel 5 + 8 x 41 = 333 and on stay as they were.
    for (int r = 0; r < 8; ++r)
        for (int x = 333; x < kRenderLineBytes; ++x)
            EXPECT_EQ(render.frame[(kOSDLine + r) * kRenderLineBytes + x], kMarker);
}

TEST_F(OSDTest, LongTextIsCutToTheBuffer) {
    std::string path(5000, 'x');
    OSDPrint("STATE SAVED: %s", path.c_str());
    // The cut text fills the buffer up to its last byte, which holds the terminator.
    EXPECT_EQ(std::strlen(osd.text), static_cast<size_t>(kOSDTextBytes - 1));
    EXPECT_EQ(std::string(osd.text, 13), "STATE SAVED: ");
    EXPECT_EQ(osd.timer, 70);
    // A shorter message must replace the long one completely, with none of the old tail left
    // behind its end.
    OSDPrint("FAILED TO LOAD STATE: CORRUPT");
    EXPECT_STREQ(osd.text, "FAILED TO LOAD STATE: CORRUPT");
}

}  // namespace
