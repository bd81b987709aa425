// The presentation: frame conversion per host depth, display creation and
// its failures, depth detection, the lock retries and the blits.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "frontend/video_output.h"
#include "include/config.h"
#include "platform/headless.h"
#include "platform/headless_window.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/vdp.h"

namespace {

// Checks how a frame of palette indexes reaches the window through the headless display.
// VideoConvertFrame is tested alone on plain buffers; the other tests set depth, masks or failure
// flags in headless_window, call VideoInit or VideoCreateDirectDraw, and mostly go on to call
// video.present. Results are read from the recorded blits, the message boxes and the counts of
// living surfaces and displays. VideoInit detects the depth, so display_bits and the green mask
// have to be set before it. The VDP arrays are shared and keep their values from one test to the
// next.
uint16_t test_cram[64];
uint16_t test_vram[32768];
uint16_t test_vsram[40];

// The globals video and vdp are copied when the fixture is constructed, before SetUp overwrites
// them. Restoring vdp also brings back its memory pointers, which SetUp aims at the test arrays.
// The display objects are released before the headless state that counts them is reset.
struct VideoFixture : ::testing::Test {
    VideoState saved_video = video;
    VDPState saved_vdp = vdp;
    void SetUp() override {
        HostUseBackend(&host_headless);
        HeadlessReset();
        HeadlessWindowReset();
        video = VideoState{};
        video.blit_offset_x = 4;
        video.blit_offset_y = 32;
        vdp.cram = test_cram;
        vdp.vram = test_vram;
        vdp.vsram = test_vsram;
        vdp.regs[12] = 0x81;
        main_hwnd = HostWindowOpsInUse().create_main(false, "Tolvane .52", 330, 267);
        std::memset(render.frame, 0, kRenderLineBytes * kRenderVisibleLines);
    }
    void TearDown() override {
        VideoReleaseDirectDraw();
        main_hwnd = nullptr;
        HeadlessWindowReset();
        video = saved_video;
        vdp = saved_vdp;
    }
};

struct DepthCase {
    int bits;
    int bytes;
};

// Colours whose every byte differs, so a wrong byte order shows.
uint32_t TestColour(int index) { return 0x01000000u * (index + 1) + 0x00030201u * (index % 7 + 1) + index; }

TEST(FrontendConvert, WideLinesTakeEveryPixelAtTheFixedStride) {
    const DepthCase cases[] = {{15, 2}, {16, 2}, {24, 3}, {32, 4}};
    std::vector<uint8_t> source(336 * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 336; x++) source[y * 336 + x] = static_cast<uint8_t>((x + y) & 0xFF);
    uint32_t colors[256];
    // Index 5 gives 0x06120C0B, so its output bytes are 0B 0C at two bytes a pixel, 0B 0C 12 at
    // three and 0B 0C 12 06 at four.
    for (int i = 0; i < 256; i++) colors[i] = TestColour(i);
    for (const DepthCase& c : cases) {
        std::vector<uint8_t> out(320 * 240 * 4, 0xEE);
        VideoConvertFrame(out.data(), source.data(), colors, c.bits, true);
        for (int y : {0, 1, 113, 223}) {
            for (int x : {0, 1, 200, 319}) {
                uint32_t want = colors[(x + y) & 0xFF];
                const uint8_t* p = &out[y * 320 * c.bytes + x * c.bytes];
                for (int b = 0; b < c.bytes; b++)
                    EXPECT_EQ(p[b], static_cast<uint8_t>(want >> (8 * b))) << c.bits << " " << x << "," << y;
            }
        }
        // Nothing past line 223.
        EXPECT_EQ(out[224 * 320 * c.bytes], 0xEE) << c.bits;
    }
}

TEST(FrontendConvert, NarrowLinesAreCentredBetweenBlackBorders) {
    const DepthCase cases[] = {{16, 2}, {24, 3}, {32, 4}};
    std::vector<uint8_t> source(336 * 224, 5);
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) colors[i] = 0xFFFFFFFF;
    for (const DepthCase& c : cases) {
        std::vector<uint8_t> out(320 * 240 * 4, 0xEE);
        VideoConvertFrame(out.data(), source.data(), colors, c.bits, false);
        const int stride = 320 * c.bytes;
        for (int y : {0, 223}) {
            const uint8_t* line = &out[y * stride];
            for (int x = 0; x < 320; x++) {
                // 256 pixels centred in 320 leave 32 on each side, hence 32 to 287. The buffer
                // starts as 0xEE, so a 0 proves that the borders are written and not skipped.
                uint8_t want = (x >= 32 && x < 288) ? 0xFF : 0x00;
                for (int b = 0; b < c.bytes; b++) ASSERT_EQ(line[x * c.bytes + b], want) << c.bits << " x " << x;
            }
        }
    }
}

TEST(FrontendConvert, OtherDepthsWriteNothing) {
    std::vector<uint8_t> source(336 * 224, 1);
    uint32_t colors[256] = {0x12345678, 0x12345678};
    for (int bits : {0, 8, 12}) {
        std::vector<uint8_t> out(320 * 240 * 4, 0xEE);
        VideoConvertFrame(out.data(), source.data(), colors, bits, true);
        for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << bits;
    }
}

TEST_F(VideoFixture, WindowedCreationBindsAClipperAndDetectsTheDepth) {
    // A 16-bit display is judged by its green mask: 0x3E0 has five bits and gives 15, 0x7E0 has
    // six and gives 16. The other depths here are taken as reported.
    struct Case {
        int bits;
        uint32_t green;
        int detected;
    } cases[] = {{16, 0x3E0, 15}, {16, 0x7E0, 16}, {24, 0xFF00, 24}, {32, 0xFF00, 32}, {8, 0, 8}};
    for (const Case& c : cases) {
        headless_window.display_bits = c.bits;
        headless_window.display_green_mask = c.green;
        VideoInit(0);
        EXPECT_EQ(video.present, &VideoPresent);
        ASSERT_NE(video.ddraw, nullptr);
        EXPECT_NE(video.primary, nullptr);
        EXPECT_NE(video.background, nullptr);
        EXPECT_EQ(video.clipper, 1);
        EXPECT_EQ(video.bits_per_pixel, c.detected);
        EXPECT_EQ(pc_vram, render.frame);
        VideoShutdown();
        EXPECT_EQ(video.ddraw, nullptr);
        EXPECT_EQ(headless_window.surfaces_alive, 0);
        EXPECT_EQ(headless_window.displays_alive, 0);
    }
    EXPECT_TRUE(headless.boxes.empty());
}

TEST_F(VideoFixture, AFailingDepthLockGivesDepthZero) {
    headless_window.fail_primary_lock = true;
    VideoInit(0);
    // Depth 0 is one of the depths for which VideoConvertFrame writes nothing.
    EXPECT_EQ(video.bits_per_pixel, 0);
}

TEST_F(VideoFixture, CreationFailuresShowTheirBoxesAndLeaveNoObject) {
    struct Case {
        bool HeadlessWindowState::*flag;
        const char* text;
        const char* caption;
        // True where the display object was made and a surface or the clipper failed; video.ddraw
        // then stays set until VideoReleaseDirectDraw. A failed creation or cooperation leaves it
        // null.
        bool display_left;
    } cases[] = {
        {&HeadlessWindowState::fail_create, "Error Creating DirectX Object", "Tolvane (1)", false},
        {&HeadlessWindowState::fail_cooperate, "Error Creating DirectX Object", "Tolvane (2)", false},
        {&HeadlessWindowState::fail_background, "Error Creating Surfaces", "Tolvane", true},
        {&HeadlessWindowState::fail_primary, "Error Creating Surfaces", "Tolvane", true},
        {&HeadlessWindowState::fail_clipper, "Error Creating Surfaces", "Tolvane", true},
    };
    for (const Case& c : cases) {
        HeadlessReset();
        // The member pointer raises one failure flag per case. It is lowered at the end of the
        // loop, or a later case would still meet the earlier failure.
        headless_window.*(c.flag) = true;
        // A marker value that no detection in these tests yields, so finding it unchanged shows
        // that detection did not run.
        video.bits_per_pixel = 77;
        VideoCreateDirectDraw(0);
        EXPECT_EQ(video.present, &VideoPresent) << c.caption;
        ASSERT_EQ(headless.boxes.size(), 1u) << c.text;
        EXPECT_EQ(headless.boxes[0].text, c.text);
        EXPECT_EQ(headless.boxes[0].caption, c.caption);
        EXPECT_EQ(headless.boxes[0].owner, nullptr);
        EXPECT_EQ(video.ddraw != nullptr, c.display_left) << c.caption;
        EXPECT_EQ(video.bits_per_pixel, 77);  // no depth detection after a failure
        VideoReleaseDirectDraw();
        EXPECT_EQ(headless_window.surfaces_alive, 0) << c.caption;
        EXPECT_EQ(headless_window.displays_alive, 0) << c.caption;
        headless_window.*(c.flag) = false;
    }
}

TEST_F(VideoFixture, WithoutAPictureEachBoxShowsOncePerRun) {
    headless_window.fail_create = true;
    VideoInit(0);
    // Drops the box shown by the creation itself, so the two counted next come from present alone.
    // The fail_create flag stays set, which is why the second run shows a creation box again.
    HeadlessReset();
    for (int frame = 0; frame < 5; frame++) video.present();
    ASSERT_EQ(headless.boxes.size(), 2u);
    EXPECT_EQ(headless.boxes[0].text, "NULL BACKGROUND?");
    EXPECT_EQ(headless.boxes[0].caption, "TOLVANE");
    EXPECT_EQ(headless.boxes[0].owner, nullptr);
    EXPECT_EQ(headless.boxes[1].text, "NULL pc_vram OR video");
    EXPECT_EQ(headless.boxes[1].caption, "TOLVANE");
    EXPECT_EQ(headless.boxes[1].owner, main_hwnd);
    EXPECT_TRUE(headless_window.blits.empty());
    // The next run shows them again.
    VideoShutdown();
    VideoInit(0);
    video.present();
    EXPECT_EQ(headless.boxes.size(), 5u);  // creation box + the two
}

TEST_F(VideoFixture, WindowedBlitStretchesTheFrameFromTheOffsetsToTheWindowsEdges) {
    VideoInit(0);
    ASSERT_TRUE(video.present);
    video.present();
    ASSERT_EQ(headless_window.blits.size(), 1u);
    const HeadlessBlit& blit = headless_window.blits[0];
    HostRect window = HeadlessWindowOf(main_hwnd)->rect;
    EXPECT_EQ(blit.src.left, 0);
    EXPECT_EQ(blit.src.top, 0);
    EXPECT_EQ(blit.src.right, 320);
    EXPECT_EQ(blit.src.bottom, 224);
    EXPECT_EQ(blit.dst.left, window.left + 4);
    EXPECT_EQ(blit.dst.top, window.top + 32);
    // With the window made as 330 by 267, the destination is 326 by 235 pixels, so the 320 by 224
    // picture is stretched and not copied one to one.
    EXPECT_EQ(blit.dst.right, window.right);
    EXPECT_EQ(blit.dst.bottom, window.bottom);
    EXPECT_FALSE(blit.fullscreen);
    // Offsets that empty the rectangle skip the blit.
    video.blit_offset_x = 330;
    video.present();
    EXPECT_EQ(headless_window.blits.size(), 1u);
    // Put back to 4 so that y alone causes the next skip. An x of 330 made left meet right; a y of
    // 500 puts top below bottom.
    video.blit_offset_x = 4;
    video.blit_offset_y = 500;
    video.present();
    EXPECT_EQ(headless_window.blits.size(), 1u);
}

TEST_F(VideoFixture, PresentedPixelsComeFromThePaletteAtTheFixedStride) {
    headless_window.display_bits = 16;
    headless_window.display_green_mask = 0x7E0;
    headless_window.lock_pitch = 1024;  // what the lock reports is not used
    test_cram[3] = 0x0E0E;
    test_cram[9] = 0x00E0;
    for (int x = 0; x < 320; x++) render.frame[5 * 336 + x] = x < 160 ? 3 : 9;
    VideoInit(0);
    video.present();
    ASSERT_EQ(headless_window.blits.size(), 1u);
    const std::vector<uint8_t>& px = headless_window.blits[0].pixels;
    // Lines are 640 bytes, 320 pixels of two bytes with the low byte first, so pixel (160, 5) is
    // at bytes 3520 and 3521.
    auto pixel = [&](int x, int y) { return static_cast<uint16_t>(px[y * 640 + x * 2] | px[y * 640 + x * 2 + 1] << 8); };
    EXPECT_EQ(pixel(0, 5), static_cast<uint16_t>(palette.colors[3]));
    EXPECT_EQ(pixel(159, 5), static_cast<uint16_t>(palette.colors[3]));
    EXPECT_EQ(pixel(160, 5), static_cast<uint16_t>(palette.colors[9]));
    // Backs up the checks above: with equal colours they could not tell which index was drawn.
    EXPECT_NE(palette.colors[3], palette.colors[9]);
    // Lines 224-239 keep the clearing's zeros.
    for (int x = 0; x < 320; x++) ASSERT_EQ(pixel(x, 230), 0);
}

TEST_F(VideoFixture, NarrowModeOnA16BitDisplayHasBlackBordersOf32Pixels) {
    headless_window.display_bits = 16;
    headless_window.display_green_mask = 0x7E0;
    test_cram[1] = 0x0EEE;
    vdp.regs[12] = 0x80;  // bit 0 clear: 32 cells
    for (int y = 0; y < 224; y++) std::memset(render.frame + y * 336, 1, 336);
    VideoInit(0);
    video.present();
    ASSERT_EQ(headless_window.blits.size(), 1u);
    const std::vector<uint8_t>& px = headless_window.blits[0].pixels;
    uint16_t white = static_cast<uint16_t>(palette.colors[1]);
    // If white were 0, picture and borders would look the same and the loop would prove nothing.
    ASSERT_NE(white, 0);
    for (int x = 0; x < 320; x++) {
        uint16_t v = static_cast<uint16_t>(px[100 * 640 + x * 2] | px[100 * 640 + x * 2 + 1] << 8);
        ASSERT_EQ(v, (x >= 32 && x < 288) ? white : 0) << x;
    }
}

TEST_F(VideoFixture, LockRetriesEndOnTheThreeHardErrorsAndAreBounded) {
    VideoInit(0);
    // Busy twice, then the lock works: the frame is shown.
    headless_window.lock_failures = {kDisplaySurfaceBusy, kDisplayWasStillDrawing};
    headless_window.lock_calls = 0;
    video.present();
    EXPECT_EQ(headless_window.lock_calls, 3);
    EXPECT_EQ(headless_window.blits.size(), 1u);
    // A hard error on the first lock is retried; on a retry it ends.
    headless_window.lock_failures = {kDisplayOutOfMemory, kDisplayInvalidParams, kDisplayOk};
    headless_window.lock_calls = 0;
    HeadlessReset();
    video.present();
    EXPECT_EQ(headless_window.lock_calls, 2);
    EXPECT_EQ(headless_window.blits.size(), 1u);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, "NULL pc_vram OR video");
    // A lost surface fails every lock: the attempts are bounded.
    headless_window.lock_failures.clear();
    headless_window.lock_always_fails = true;
    headless_window.lock_calls = 0;
    video.present();
    EXPECT_GT(headless_window.lock_calls, 1);
    // The fake surface never recovers, so present returns only because it limits its attempts; the
    // test leaves the exact number open.
    EXPECT_LE(headless_window.lock_calls, 64);
    EXPECT_EQ(headless_window.blits.size(), 1u);
}

TEST_F(VideoFixture, FullScreenSwitchesTheModeAndBlitsUnscaledToTheTopLeft) {
    // Must be set before VideoInit, which then asks for full-screen cooperation, switches to 320
    // by 240 at 16 bits and makes no clipper. VideoShutdown restores the mode once.
    video.fullscreen = 1;
    VideoInit(0);
    EXPECT_TRUE(headless_window.last_cooperate_fullscreen);
    ASSERT_EQ(headless_window.display_modes.size(), 1u);
    EXPECT_EQ(headless_window.display_modes[0][0], 320);
    EXPECT_EQ(headless_window.display_modes[0][1], 240);
    EXPECT_EQ(headless_window.display_modes[0][2], 16);
    EXPECT_EQ(headless_window.clippers, 0);
    video.present();
    ASSERT_EQ(headless_window.blits.size(), 1u);
    EXPECT_TRUE(headless_window.blits[0].fullscreen);
    EXPECT_EQ(headless_window.blits[0].src.bottom, 224);
    VideoShutdown();
    EXPECT_EQ(headless_window.restore_mode_calls, 1);
}

TEST_F(VideoFixture, CreatingAgainReleasesTheObjectsThatStillStand) {
    VideoCreateDirectDraw(0);
    VideoCreateDirectDraw(0);
    EXPECT_EQ(headless_window.displays_alive, 1);
    // These are the primary and the background. Four would mean that the second creation replaced
    // the first pair without releasing it.
    EXPECT_EQ(headless_window.surfaces_alive, 2);
    VideoReleaseDirectDraw();
    VideoReleaseDirectDraw();  // nothing left: nothing to do
    EXPECT_EQ(headless_window.displays_alive, 0);
    EXPECT_EQ(headless_window.surfaces_alive, 0);
}

}  // namespace
