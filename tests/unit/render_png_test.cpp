// PNG still of the frame: colours after conversion, the 32-cell picture
// centred, the presentation's palette left as it was.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "video/frame_png.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/vdp.h"

namespace {

// An empty vector means failure, and width and height are then left as the caller set them. The
// tests start them at 0, so their fatal size check stops the test before Pixel indexes an empty
// vector.
std::vector<uint8_t> ReadPng(const std::string& path, unsigned& width, unsigned& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set after the header is read and before PNG_IMAGE_SIZE, which derives the buffer size from
    // it: three bytes a pixel, as Pixel expects.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return rgb;
}

class FramePngTest : public ::testing::Test {
protected:
    std::vector<uint16_t> cram = std::vector<uint16_t>(64, 0);
    VDPState saved{};
    std::string path;
    void SetUp() override {
        // Copied before cram is redirected, so TearDown puts the old pointer back before this
        // fixture's vector is destroyed.
        saved = vdp;
        vdp.cram = cram.data();
        cram[1] = 0x000E;  // red
        cram[2] = 0x0E00;  // blue
        cram[3] = 0x00E0;  // green
        // Every byte is colour 1, so untouched picture pixels come out red and can be told from
        // black borders.
        std::memset(render.frame, 1, kRenderFrameBytes);
        // A writable array, because mkdtemp replaces the X's in place.
        char dir[] = "/tmp/tolvane_png_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/frame.png";
    }
    void TearDown() override {
        vdp = saved;
        std::remove(path.c_str());
        // rmdir removes only an empty directory, so the file has to go first.
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    static std::vector<int> Pixel(const std::vector<uint8_t>& rgb, int x, int y) {
        // The row length is fixed at 320, so check the width first. Pixel (20, 10) starts at byte
        // (10 x 320 + 20) x 3 = 9660.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(FramePngTest, FortyCellFrameWithShadowAndHighlight) {
    vdp.regs[12] = 0x81;
    render.frame[10 * kRenderLineBytes + 20] = 2;          // blue
    render.frame[223 * kRenderLineBytes + 319] = 3;        // green, last pixel
    // The low six bits pick the colour and the top two the shade: 0x41 is colour 1 at half level,
    // 112 instead of 224.
    render.frame[5 * kRenderLineBytes + 0] = 0x40 | 1;     // shadowed red
    render.frame[5 * kRenderLineBytes + 1] = 0x80 | 2;     // highlighted blue
    render.frame[5 * kRenderLineBytes + 2] = 254;          // message colour: black
    render.frame[224 * kRenderLineBytes] = 2;              // below the picture: not shown
    palette.colors[1] = 0x1234;  // the presentation's own value
    ASSERT_TRUE(FramePngWrite(path.c_str()));
    EXPECT_EQ(palette.colors[1], 0x1234u);
    unsigned w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPng(path, w, h);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 224u);
    EXPECT_EQ(Pixel(rgb, 0, 0), (std::vector<int>{224, 0, 0}));
    EXPECT_EQ(Pixel(rgb, 20, 10), (std::vector<int>{0, 0, 224}));
    EXPECT_EQ(Pixel(rgb, 319, 223), (std::vector<int>{0, 224, 0}));
    EXPECT_EQ(Pixel(rgb, 0, 5), (std::vector<int>{112, 0, 0}));
    EXPECT_EQ(Pixel(rgb, 1, 5), (std::vector<int>{128, 128, 224}));
    EXPECT_EQ(Pixel(rgb, 2, 5), (std::vector<int>{0, 0, 0}));
}

// 32 cells are 256 pixels, leaving (320 - 256) / 2 = 32 black columns each side: frame x 0 lands
// at 32 and x 255 at 287.
TEST_F(FramePngTest, ThirtyTwoCellPictureIsCentred) {
    vdp.regs[12] = 0x00;
    render.frame[7 * kRenderLineBytes + 0] = 2;
    render.frame[7 * kRenderLineBytes + 255] = 3;
    render.frame[7 * kRenderLineBytes + 256] = 2;  // beyond 256 pixels: not shown
    ASSERT_TRUE(FramePngWrite(path.c_str()));
    unsigned w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPng(path, w, h);
    ASSERT_EQ(w, 320u);
    EXPECT_EQ(Pixel(rgb, 31, 7), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Pixel(rgb, 32, 7), (std::vector<int>{0, 0, 224}));
    EXPECT_EQ(Pixel(rgb, 287, 7), (std::vector<int>{0, 224, 0}));
    EXPECT_EQ(Pixel(rgb, 288, 7), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Pixel(rgb, 100, 100), (std::vector<int>{224, 0, 0}));
}

TEST_F(FramePngTest, UnwritablePathFails) {
    EXPECT_FALSE(FramePngWrite("/nonexistent-dir/frame.png"));
}

}  // namespace
