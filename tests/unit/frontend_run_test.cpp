// The run loop: pad words, the title, frame rate, frame skipping, the quit
// message, the frame-skip clamp and the pacing.
#include <cstring>
#include "core/io.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "platform/audio.h"
#include "sound/dsound.h"
#include "tests/unit/frontend_fixture.h"

namespace {

// Runs a test ROM on the headless backend and steers the loop from on_pass, which receives the
// pass number at each empty peek. A typical test sets config or the fake clock, calls Run(), ends
// the run by posting a command, key or quit message from the hook, and then reads the blits,
// title, sleeps and config left behind. RunPadWord, RunFormatTitle and RunPace are also called
// directly. Window and audio state is global, so the fixtures reset it around each test.
bool keys[256];
bool KeyDown(int key) { return keys[key]; }

struct PadCase {
    std::vector<int> held;
    uint32_t word;
};

// The words are active low: 0x3F7F means nothing is held and each pad key clears its own bits. Up
// clears 0x0101 and A clears 0x1000, so both give 0x3F7F - 0x1101 = 0x2E7E.
TEST(FrontendPad, KeysMakeTheirBitsZero) {
    const PadCase cases[] = {
        {{}, 0x3F7F},
        {{kVkA, kVkUp}, 0x2E7E},
        {{kVkReturn, kVkS, kVkD}, 0x1F4F},
        {{kVkUp}, 0x3E7E},
        {{kVkDown}, 0x3D7D},
        {{kVkLeft}, 0x3B7B},
        {{kVkRight}, 0x3777},
        {{kVkS}, 0x3F6F},
        {{kVkD}, 0x3F5F},
        {{kVkA}, 0x2F7F},
        {{kVkReturn}, 0x1F7F},
        {{kVkF1, kVkTab}, 0x3F7F},
    };
    for (const PadCase& c : cases) {
        std::memset(keys, 0, sizeof keys);
        for (int key : c.held) keys[key] = true;
        EXPECT_EQ(RunPadWord(KeyDown), c.word) << std::hex << c.word;
    }
}

TEST(FrontendTitle, FormatsRateFrameSkipAndOffsetsAndIsCutToItsBuffer) {
    char title[kRunTitleSize];
    RunFormatTitle(title, sizeof title, 59, 0, 4, 32);
    EXPECT_STREQ(title, "Tolvane .52 059 FPS FS:0 (4:32)");
    // Uncut, this text has 53 characters, 42 of them up to the colon. The two checks below
    // therefore hold for a kRunTitleSize from 43 to 54; a larger buffer needs longer numbers here.
    RunFormatTitle(title, sizeof title, 1234567, 20, 2000000000, 2000000000);
    EXPECT_EQ(std::strlen(title), static_cast<size_t>(kRunTitleSize - 1));
    EXPECT_EQ(std::strncmp(title, "Tolvane .52 1234567 FPS FS:20 (2000000000:", 42), 0);
}

struct RunFixture : FrontendFixture {
    void SetUp() override {
        FrontendFixture::SetUp();
        MakeMainWindow();
        VideoCreateDirectDraw(0);  // the first run releases these first
    }
    int Run() { return RomRun(Rom("fe_color.bin").c_str()); }
};

TEST_F(RunFixture, FrameSkipTwoDrawsFramesOneFourAndSeven) {
    config.frame_skip = 2;
    config.frame_skip_count = 0;
    std::vector<size_t> drawn_after;
    on_pass = [&](int n) {
        drawn_after.push_back(headless_window.blits.size());
        if (n == 10) HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
    };
    EXPECT_EQ(Run(), 0);
    // The count before pass n is what passes 1 .. n-1 drew.
    ASSERT_GE(drawn_after.size(), 10u);
    std::vector<int> drawn;
    // Frame k was drawn if entry k exceeds entry k - 1, so nine frames need ten entries. A skip of
    // 2 leaves two frames undrawn after each drawn one.
    for (int frame = 1; frame <= 9; frame++)
        if (drawn_after[frame] > drawn_after[frame - 1]) drawn.push_back(frame);
    EXPECT_EQ(drawn, (std::vector<int>{1, 4, 7}));
}

TEST_F(RunFixture, QuitInTheMiddleOfARunStillRunsThatFrameAndIsPostedAgain) {
    on_pass = [&](int n) {
        // Pushed straight into the queue, so quit_posted counts just the loop's own post, which is
        // the message found in the queue after the run.
        if (n == 3) headless_window.queue.push_back({HostMsgKind::kQuit, nullptr, 0});
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(headless_window.blits.size(), 3u);  // pass 3 drew its frame too
    EXPECT_EQ(headless_window.quit_posted, 1);
    ASSERT_EQ(headless_window.queue.size(), 1u);
    EXPECT_EQ(headless_window.queue.front().kind, HostMsgKind::kQuit);
    EXPECT_EQ(run_loop.quit_seen, 1);
    EXPECT_EQ(run_loop.active, 0);
}

TEST_F(RunFixture, SixtyFramesInAThousandAndOneMillisecondsRead59) {
    headless_window.clock_step = 0;
    on_pass = [&](int n) {
        // Pass 1 at 5000 ms computes against 0; passes 2-61 take 1001 ms.
        headless_window.clock = n == 1 ? 5000 : 5000 + (n - 1) * 1001 / 60;
        if (n == 61) headless_window.clock = 6001;
        if (n == 2) {
            EXPECT_EQ(run_loop.fps, 0u);
        }
        if (n == 62) HeadlessPost(HostMsgKind::kKeyDown, kVkEscape);
    };
    EXPECT_EQ(Run(), 0);
    // 60 frames in 1001 ms are 59.94 a second; 59 shows that the fraction is dropped, not rounded.
    EXPECT_EQ(run_loop.fps, 59u);
    EXPECT_EQ(HeadlessWindowOf(main_hwnd)->title, "Tolvane .52 059 FPS FS:0 (4:32)");
    EXPECT_EQ(HeadlessWindowOf(main_hwnd)->title_sets, 62);
}

TEST_F(RunFixture, TheFrameSkipIsClampedAtTheStartOfARun) {
    // A skip outside 0 to 20 is clamped and the count is set to the new skip, so {25, 3} starts as
    // {20, 20}. A skip in range leaves the count alone.
    struct Case {
        int skip;
        int count;
        int want_skip;
        int want_count_at_start;
    } cases[] = {{25, 3, 20, 20}, {-3, 5, 0, 0}, {7, 5, 7, 5}};
    for (const Case& c : cases) {
        config.frame_skip = c.skip;
        config.frame_skip_count = c.count;
        int count_at_start = -99;
        // The pass counter runs on across runs; without this reset n == 1 would not come again and
        // the next run would get no kCmdFreeRom to end it.
        pass = 0;
        on_pass = [&](int n) {
            if (n == 1) {
                count_at_start = config.frame_skip_count;
                HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
            }
        };
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(config.frame_skip, c.want_skip);
        EXPECT_EQ(count_at_start, c.want_count_at_start);
    }
}

TEST_F(RunFixture, KeysHeldDuringARunReachPadOne) {
    uint32_t seen = 0;
    on_pass = [&](int n) {
        if (n == 2) seen = pad_state[0];
        if (n == 1) headless_window.keys[kVkA] = true;
        if (n == 3) HeadlessPost(HostMsgKind::kKeyDown, kVkEscape);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(seen, 0x2F7Fu);
    EXPECT_EQ(pad_state[1], 0xFFFFu);
}

TEST_F(RunFixture, AnUnknownSystemTypeEndsTheProcessWithTheInternalErrorBox) {
    config.system = 3;
    try {
        Run();
        FAIL() << "the run went on";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    RomFree();  // the process would have ended here
    ASSERT_FALSE(headless.boxes.empty());
    EXPECT_EQ(headless.boxes.back().text, "Unknown system type (config.system = 3)\n");
    EXPECT_EQ(run_loop.active, 0);
}

TEST_F(RunFixture, ARunIsNotEnteredWhileOneIsInProgress) {
    int inner = 1;
    on_pass = [&](int n) {
        if (n == 1) inner = Run();
        if (n == 2) HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(inner, -1);
}

TEST_F(RunFixture, ThePacedLoopWaitsOneSixtiethOfASecondAFrame) {
    headless_window.clock_step = 0;
    run_loop.paced = 1;
    on_pass = [&](int n) {
        if (n == 60) HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
    };
    EXPECT_EQ(Run(), 0);
    // 59 waits (none after the last pass), 1000/60 ms each.
    EXPECT_GE(headless_window.slept_ms, 59u * 1000 / 60 - 2);
    // 59000 / 60 is 983 in integers, so 981 to 985 pass. Waits cut to 16 ms would total 944 and a
    // sixtieth wait would make 1000, and both fail.
    EXPECT_LE(headless_window.slept_ms, 59u * 1000 / 60 + 2);
}

}  // namespace

namespace {

struct SoundPaceFixture : FrontendFixture {
    void SetUp() override {
        FrontendFixture::SetUp();
        HeadlessAudioReset();
        MakeMainWindow();
        DSoundInit(main_hwnd);
        headless_window.clock_step = 0;
        config.sound_enabled = 1;
    }
    void TearDown() override {
        DSoundRelease();
        HeadlessAudioReset();
        FrontendFixture::TearDown();
    }
    // Gives the byte offset where a segment starts, at four bytes a sample; used as play_position
    // it puts the play cursor in that segment.
    uint32_t SegmentOffset(uint32_t segment) { return segment * dsound.samples_per_frame * 4; }
};

TEST_F(SoundPaceFixture, WithSoundOnTheLoopWaitsWhileTheNextSegmentPlays) {
    ASSERT_NE(dsound.object, nullptr);
    // The segment to be written plays: wait (bounded, the stream may stall).
    headless_audio.play_position = SegmentOffset(dsound.write_segment);
    // 0 means the play cursor is in the segment due to be written. The headless cursor stays where
    // the test puts it, so only RunPace's own limit of about 200 ms ends the wait.
    ASSERT_EQ(DSoundPollSegment(), 0);
    RunPace();
    EXPECT_GE(headless_window.slept_ms, 200u);
    EXPECT_LE(headless_window.slept_ms, 202u);
    // Another segment plays: no wait, and no time-based wait either.
    headless_window.slept_ms = 0;
    headless_audio.play_position = SegmentOffset((dsound.write_segment + 5) % dsound.segments);
    RunPace();
    EXPECT_EQ(headless_window.slept_ms, 0u);
}

TEST_F(SoundPaceFixture, WithoutAStreamTheClockPacesTheFrames) {
    DSoundRelease();
    ASSERT_EQ(dsound.object, nullptr);
    // sound_enabled is still 1, so it is the missing object that selects the clock. Six calls
    // sleep 6000 / 60 = 100 ms, give or take one.
    for (int i = 0; i < 6; i++) RunPace();
    EXPECT_GE(headless_window.slept_ms, 6u * 1000 / 60 - 1);
    EXPECT_LE(headless_window.slept_ms, 6u * 1000 / 60 + 1);
}

}  // namespace
