// Picture test cartridges run through the headless runner: the PNG of a
// frame shows known colours at known pixels (scrolled planes, sprites over a
// window, a shadowed scene), and the runner refuses a PNG it cannot write.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A decoded image, three bytes per pixel, rows packed without padding. After a failed read it
// stays at 0 x 0.
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Gives the pixel as 0xRRGGBB. The position must lie inside a filled picture; ExpectSpots
    // checks the size first. At width 320, pixel (20, 16) starts at byte (16 x 320 + 20) x 3 =
    // 15420.
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// Runs the cartridge for 30 frames (its set-up takes a few) and reads back
// the PNG of the last one.
Picture Shoot(const std::string& name) {
    Picture picture;
    const std::string png = ::testing::TempDir() + "/tolvane_" + name + ".png";
    // Removes a leftover of an earlier run, which could otherwise be read as this run's result.
    std::remove(png.c_str());
    // Frames count from 0, so 29 is the last of 30. The timeout turns a hanging runner into a
    // non-zero status, and the quotes keep paths with spaces in one piece.
    const std::string command = std::string("timeout 120 '") + TOLVANE_RUNNER + "' --quiet --frames 30 --png '29:" +
                                png + "' '" + TOLVANE_ROM_DIR + "/" + name + ".bin'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "runner failed: " << command;
        return picture;
    }
    png_image image;
    // libpng's simplified reader expects a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) {
        ADD_FAILURE() << "no PNG written: " << png;
        return picture;
    }
    // Chosen after the header is read and before the size is computed: PNG_IMAGE_SIZE depends on
    // the format, here three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, the layout At() relies on.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "unreadable PNG: " << png;
        picture.rgb.clear();
        return picture;
    }
    // Set only after a complete read, so that a size other than 0 means the pixels are there.
    picture.width = image.width;
    picture.height = image.height;
    std::remove(png.c_str());
    return picture;
}

// One expected pixel; the text names it in the failure message.
struct Spot {
    int x, y;
    uint32_t rgb;
    const char* what;
};

void ExpectSpots(const std::string& name, const std::vector<Spot>& spots) {
    const Picture picture = Shoot(name);
    // A failed run gives width 0. The ASSERT then stops here, before At() would index an empty
    // buffer.
    ASSERT_EQ(picture.width, 320u) << name;
    ASSERT_EQ(picture.height, 224u) << name;
    for (const Spot& s : spots)
        EXPECT_EQ(picture.At(s.x, s.y), s.rgb) << name << " (" << s.x << "," << s.y << ") " << s.what;
}

// 0xE0 is the brightest value a colour component reaches at normal intensity.
constexpr uint32_t kBlue = 0x0000E0, kRed = 0xE00000, kGreen = 0x00E000, kWhite = 0xE0E0E0;

TEST(RenderCartridges, ScrolledPlanes) {
    // The red cell covers x 20 to 27 and y 16 to 23. Checking its corners and the pixels just
    // outside catches a scroll that is off by one.
    ExpectSpots("pic_scroll", {
                                  {20, 16, kRed, "plane A cell moved right 20, down 16"},
                                  {27, 23, kRed, "plane A cell, last pixel"},
                                  {19, 16, kBlue, "left of the plane A cell"},
                                  {28, 20, kBlue, "right of the plane A cell"},
                                  {20, 15, kBlue, "above the plane A cell"},
                                  {100, 8, kGreen, "plane B cell moved right 100, up 8"},
                                  {107, 15, kGreen, "plane B cell, last pixel"},
                                  {100, 16, kBlue, "below the plane B cell"},
                                  {0, 0, kBlue, "backdrop"},
                                  {319, 223, kBlue, "backdrop, last pixel"},
                              });
}

TEST(RenderCartridges, SpritesOverAWindow) {
    ExpectSpots("pic_window", {
                                  {0, 0, kWhite, "window top left"},
                                  {319, 39, kWhite, "window, last line"},
                                  {0, 40, kBlue, "backdrop below the window"},
                                  {40, 16, kRed, "low sprite over the low window"},
                                  {47, 23, kRed, "low sprite, last pixel"},
                                  {48, 16, kWhite, "window right of the sprite"},
                                  {100, 16, kGreen, "high sprite over the window"},
                                  {163, 20, kWhite, "high window column hides the low sprite"},
                              });
}

TEST(RenderCartridges, ShadowedScene) {
    // The grey level is 0x60: shadow halves it to 0x30, and highlight sets the top bit to give
    // 0xE0. Red 0xE0 is halved to 0x70 in the same way. High plane B columns are 10 to 19, x 80 to
    // 159, so x 79 and x 160 test both borders.
    ExpectSpots("pic_shadow", {
                                  {10, 10, 0x303030, "low plane B shadowed"},
                                  {90, 10, 0x606060, "high plane B at normal intensity"},
                                  {79, 100, 0x303030, "column 9 still low"},
                                  {160, 100, 0x303030, "column 20 low again"},
                                  {200, 50, 0xE0E0E0, "operator 0x3E lifts the shadow to highlight"},
                                  {100, 50, 0x303030, "operator 0x3E shadows the high plane"},
                                  {240, 50, 0x303030, "operator 0x3F keeps the shadow"},
                                  {280, 50, 0x700000, "low red sprite shadowed"},
                                  {120, 50, kRed, "high red sprite unshadowed"},
                                  {200, 56, 0x303030, "below the operator sprite"},
                              });
}

TEST(RenderCartridges, UnwritablePngFailsTheRun) {
    // The folder does not exist, so the file cannot be created. Frame 1 is the last of the two, so
    // the PNG is due within the run.
    const std::string command = std::string("timeout 120 '") + TOLVANE_RUNNER +
                                "' --quiet --frames 2 --png 1:/nonexistent-folder/out.png '" + TOLVANE_ROM_DIR +
                                "/pic_scroll.bin' 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so a normal exit has to be established
    // before the code is taken out.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(RenderCartridges, MalformedPngOptionIsAUsageError) {
    // In turn: a frame that is no number, no colon, an empty path and a negative frame.
    for (const char* value : {"x:out.png", "3", "3:", "-1:out.png"}) {
        const std::string command = std::string("timeout 120 '") + TOLVANE_RUNNER + "' --quiet --frames 1 --png '" +
                                    value + "' '" + TOLVANE_ROM_DIR + "/pic_scroll.bin' 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // Status 2 marks bad options, apart from the 1 of a run that failed to write its picture.
        EXPECT_EQ(WEXITSTATUS(status), 2) << value;
    }
}

}  // namespace
