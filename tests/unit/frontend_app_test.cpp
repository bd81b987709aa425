// Program start and the main window: splash, main window and menu state,
// menu commands, keys, characters, the full-screen toggle, Load Rom and
// the dialog's errors, and the end of the program.
#include "frontend/rom_dialog.h"
#include "tests/unit/frontend_fixture.h"

namespace {

// Lets a test act inside the program's own message loop, which does not return until the program
// ends. The on_pass hook of the base fixture forwards to on_idle, and Start wraps on_idle in a
// small state machine that feeds the messages and then the exit command.
struct AppFixture : FrontendFixture {
    std::function<void(int)> on_idle;  // called at each empty peek of the main loop
    void SetUp() override {
        FrontendFixture::SetUp();
        // Looks up on_idle at the time of the call, so a test or Start can replace it after SetUp
        // has run.
        on_pass = [this](int n) {
            if (on_idle) on_idle(n);
        };
    }
    // Runs WinMain with the given messages queued for its main loop, then
    // File > Exit.
    int Start(std::vector<HostMsg> messages) {
        int stage = 0;  // 0 before the main loop, 1 messages queued, 2 exit queued
        // Keeps the hook a test has set, so that it goes on running inside the new one. On a
        // second Start in the same test this is the wrapper of the first run, whose stage is
        // already 2, so it queues nothing again.
        auto previous = on_idle;
        // The messages are captured by value because the function stays in on_idle after Start has
        // returned. The lambda is mutable so that stage lives on between calls.
        on_idle = [this, messages, stage, previous](int n) mutable {
            // Runs before the filter below, so a test's own hook also sees the passes during the
            // splash and during a cartridge run.
            if (previous) previous(n);
            if (splash_hwnd || run_loop.active || stage == 2) return;  // not the idle main loop
            if (stage == 0) {
                // All messages go in on one idle pass. The exit command waits for the next idle
                // pass of the main loop, when the queue is empty again and any run that a message
                // started is over.
                for (const HostMsg& m : messages) headless_window.queue.push_back(m);
                stage = 1;
                return;
            }
            HeadlessPost(HostMsgKind::kCommand, kCmdExit);
            stage = 2;
        };
        return WinMain(nullptr, nullptr, "", 0);
    }
    static HostMsg Command(int id) { return {HostMsgKind::kCommand, nullptr, id}; }
    static HostMsg Key(int key) { return {HostMsgKind::kKeyDown, nullptr, key}; }
    static HostMsg Char(int c) { return {HostMsgKind::kChar, nullptr, c}; }
};

TEST_F(AppFixture, StartShowsTheSplashThenTheMainWindowAndExitEndsWithZero) {
    config = Config{};
    // A value other than the default, to prove that the program start sets it back to 0.
    config.frame_skip = 9;
    EXPECT_EQ(Start({}), 0);
    // Stops the test here if a window is missing, since entries 0 and 1 are read below.
    ASSERT_GE(headless_window.windows.size(), 2u);
    HeadlessWindow* splash = headless_window.windows[0];
    EXPECT_TRUE(splash->splash);
    EXPECT_EQ(splash->width, 1024);
    EXPECT_EQ(splash->height, 768);
    EXPECT_EQ(splash->images_drawn, 1);
    EXPECT_EQ(splash->image_width, 450);
    EXPECT_EQ(splash->image_height, 260);
    // The 450x260 picture is stretched over the middle half of the 1024x768 splash: from a
    // quarter, 256 and 192, to three quarters, 768 and 576.
    EXPECT_EQ(splash->image_dst.left, 256);
    EXPECT_EQ(splash->image_dst.top, 192);
    EXPECT_EQ(splash->image_dst.right, 768);
    EXPECT_EQ(splash->image_dst.bottom, 576);
    EXPECT_TRUE(splash->destroyed);
    HeadlessWindow* main = headless_window.windows[1];
    EXPECT_FALSE(main->splash);
    EXPECT_FALSE(main->fullscreen);
    EXPECT_EQ(main->width, 330);
    EXPECT_EQ(main->height, 267);
    EXPECT_EQ(main->title, "Tolvane .52");
    EXPECT_TRUE(main->checks[kCmdSystemGenesis]);
    EXPECT_FALSE(main->checks[kCmdSound]);
    // Neither Z80 item has a mark at the start, although z80_enabled is 1; the marks appear once
    // one of the commands has been chosen.
    EXPECT_FALSE(main->checks[kCmdZ80None]);
    EXPECT_FALSE(main->checks[kCmdZ80Core]);
    EXPECT_EQ(main_hwnd, reinterpret_cast<HostWindow*>(main));
    // The two-second wait, then the defaults of the settings.
    EXPECT_EQ(headless_window.slept_ms, 2000u);
    EXPECT_EQ(config.frame_skip, 0);
    EXPECT_EQ(config.cd_drive, 'Y');
    EXPECT_EQ(config.z80_enabled, 1);
    EXPECT_EQ(config.sound_enabled, 0);
    EXPECT_TRUE(headless.boxes.empty());
}

TEST_F(AppFixture, TheIdleMainLoopWaitsForMessages) {
    EXPECT_EQ(Start({}), 0);
    EXPECT_GE(headless_window.waits, 1);
    EXPECT_EQ(headless_window.empty_waits, 0);
}

TEST_F(AppFixture, ClosingTheWindowEndsTheProgram) {
    // WinMain is called directly below because Start would also queue the exit command, and the
    // end has to come from the close message alone. The hook waits until the splash is gone, when
    // main_hwnd is the window to close.
    on_idle = [](int) {
        if (!splash_hwnd) HeadlessPost(HostMsgKind::kClose, 0, main_hwnd);
    };
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(headless_window.quit_posted, 1);
}

TEST_F(AppFixture, SoundAndZ80ItemsMoveTheirCheckMarks) {
    EXPECT_EQ(Start({Command(kCmdSound)}), 0);
    EXPECT_EQ(config.sound_enabled, 1);
    EXPECT_TRUE(HeadlessLatestMain()->checks[kCmdSound]);
    // TearDown and SetUp in mid-test give the next run fresh state. They always come as a pair,
    // since GoogleTest adds its own TearDown at the end.
    TearDown();
    SetUp();
    EXPECT_EQ(Start({Command(kCmdSound), Command(kCmdSound), Command(kCmdZ80None)}), 0);
    HeadlessWindow* main = HeadlessLatestMain();
    EXPECT_EQ(config.sound_enabled, 0);
    EXPECT_FALSE(main->checks[kCmdSound]);
    EXPECT_TRUE(main->checks[kCmdZ80None]);
    EXPECT_FALSE(main->checks[kCmdZ80Core]);
    TearDown();
    SetUp();
    // The two Z80 items exclude each other, so choosing the core clears the mark of none. The Sega
    // CD and video commands leave the system at 0 and the Genesis mark in place.
    EXPECT_EQ(Start({Command(kCmdZ80None), Command(kCmdZ80Core), Command(kCmdSystemSegaCD), Command(kCmdVideo)}), 0);
    main = HeadlessLatestMain();
    EXPECT_FALSE(main->checks[kCmdZ80None]);
    EXPECT_TRUE(main->checks[kCmdZ80Core]);
    EXPECT_TRUE(main->checks[kCmdSystemGenesis]);
    EXPECT_EQ(config.z80_enabled, 1);
    EXPECT_EQ(config.system, 0);
}

TEST_F(AppFixture, AboutShowsItsBoxWithoutOwner) {
    EXPECT_EQ(Start({Command(kCmdAbout)}), 0);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].caption, "Tolvane .52");
    EXPECT_EQ(headless.boxes[0].owner, nullptr);
    EXPECT_NE(headless.boxes[0].text.find("Tolvane"), std::string::npos);
}

TEST_F(AppFixture, KeysChangeOffsetsGreyscaleSystemAndTheRunFlag) {
    EXPECT_EQ(Start({Key(kVkF8), Key(kVkF11), Key(kVkF11), Key(kVkF12), Key(kVkF2), Key(kVkF1), Key(kVkEscape)}), 0);
    EXPECT_EQ(video.blit_offset_x, 5);
    EXPECT_EQ(video.blit_offset_y, 33);
    EXPECT_EQ(config.grayscale, 1);
    EXPECT_EQ(config.system, 2);
    EXPECT_EQ(run_quit, 1);
    TearDown();
    SetUp();
    std::vector<HostMsg> keys;
    // More presses than needed, to reach the end of the range: both offsets have to finish at
    // exactly 0, not below it. The two F2 presses cancel each other out.
    for (int i = 0; i < 6; i++) keys.push_back(Key(kVkF9));
    for (int i = 0; i < 40; i++) keys.push_back(Key(kVkF12));
    keys.push_back(Key(kVkF2));
    keys.push_back(Key(kVkF2));
    EXPECT_EQ(Start(keys), 0);
    EXPECT_EQ(video.blit_offset_x, 0);
    EXPECT_EQ(video.blit_offset_y, 0);
    EXPECT_EQ(config.grayscale, 0);
}

TEST_F(AppFixture, PlusAndMinusMoveTheFrameSkipWithinZeroToTwenty) {
    std::vector<HostMsg> chars;
    // Thirteen '+' and twelve '=' make 25 steps up, and the value must stop at 20. Neither group
    // could reach 20 alone, so this also shows that '=' counts like '+'.
    for (int i = 0; i < 13; i++) chars.push_back(Char('+'));
    for (int i = 0; i < 12; i++) chars.push_back(Char('='));
    EXPECT_EQ(Start(chars), 0);
    EXPECT_EQ(config.frame_skip, 20);
    TearDown();
    SetUp();
    // Traced from 0: '-' stays at 0, two '+' give 2, '-' gives 1 and 'x' changes nothing. Without
    // the lower limit the result would be 0.
    EXPECT_EQ(Start({Char('-'), Char('+'), Char('+'), Char('-'), Char('x')}), 0);
    EXPECT_EQ(config.frame_skip, 1);
}

TEST_F(AppFixture, AltEnterReplacesTheWindowAndKeepsTheCheckMarks) {
    HostMsg toggle{HostMsgKind::kSysKeyUp, nullptr, kVkReturn};
    EXPECT_EQ(Start({Command(kCmdSound), Command(kCmdZ80Core), toggle}), 0);
    EXPECT_EQ(video.fullscreen, 1);
    HeadlessWindow* full = HeadlessLatestMain();
    EXPECT_TRUE(full->fullscreen);
    EXPECT_EQ(full->width, 1024);
    EXPECT_EQ(full->height, 768);
    EXPECT_EQ(main_hwnd, reinterpret_cast<HostWindow*>(full));
    // Entry 0 is the splash and entry 1 the first main window. The toggle creates a new window
    // instead of resizing the old one, so main_hwnd must be read again after it and the check
    // marks set anew.
    EXPECT_TRUE(headless_window.windows[1]->destroyed);
    EXPECT_TRUE(full->checks[kCmdSound]);
    EXPECT_TRUE(full->checks[kCmdZ80Core]);
    EXPECT_TRUE(full->checks[kCmdSystemGenesis]);
    // The display objects of the new mode stand (the next run releases them first).
    EXPECT_NE(video.ddraw, nullptr);
    EXPECT_EQ(headless_window.display_modes.size(), 1u);
    TearDown();
    SetUp();
    // Two toggles lead back to the 330-pixel window with one restore of the display mode. One live
    // display means that the objects of the earlier modes were released.
    EXPECT_EQ(Start({toggle, toggle}), 0);
    EXPECT_EQ(video.fullscreen, 0);
    EXPECT_EQ(HeadlessLatestMain()->width, 330);
    EXPECT_EQ(headless_window.displays_alive, 1);
    EXPECT_EQ(headless_window.restore_mode_calls, 1);
}

TEST_F(AppFixture, LoadRomRunsTheChosenCartridgeUntilFreeRom) {
    // A script entry holds whether the dialog was confirmed, the chosen path and the error code.
    headless_window.dialog_script.push_back({true, Rom("fe_color.bin"), 0});
    int run_passes = 0;
    on_idle = [&](int) {
        // Counts passes only while a cartridge runs, and the comparison with 5 posts the command
        // exactly once. The run ends without a further pass, which is why five blits are expected.
        if (run_loop.active && ++run_passes == 5) HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
    };
    EXPECT_EQ(Start({Command(kCmdLoadRom)}), 0);
    ASSERT_EQ(headless_window.dialog_calls.size(), 1u);
    const HeadlessDialogCall& call = headless_window.dialog_calls[0];
    EXPECT_EQ(call.title, "Open a ROM image");
    EXPECT_EQ(call.owner, main_hwnd);
    EXPECT_EQ(call.buffer_size, 260u);
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(call.filters, (Filters{{"Genesis/MegaDrive", "*.SMD;*.BIN"}, {"Zipped ROMs", "*.ZIP"}, {"*.*", "*.*"}}));
    EXPECT_EQ(run_passes, 5);
    EXPECT_EQ(std::string(rom_path), Rom("fe_color.bin"));  // the case as on disk
    EXPECT_EQ(HeadlessLatestMain()->title, "Tolvane .52 000 FPS FS:0 (4:32)");
    EXPECT_EQ(headless_window.blits.size(), 5u);
    EXPECT_EQ(headless_window.displays_alive, 0);
}

TEST_F(AppFixture, LoadRomDuringARunEndsThatRunBeforeTheDialogOpensAgain) {
    headless_window.dialog_script.push_back({true, Rom("fe_color.bin"), 0});
    headless_window.dialog_script.push_back({false, "", 0});  // then cancelled
    int run_passes = 0;
    int dialogs_during_run = 0;
    on_idle = [&](int) {
        if (!run_loop.active) return;
        // Leaves out the dialog that started this run, so 0 means no further one had opened by
        // then. It is taken before the command is posted in pass 2, and the check of run_passes
        // shows that no later pass followed.
        dialogs_during_run = static_cast<int>(headless_window.dialog_calls.size()) - 1;
        if (++run_passes == 2) HeadlessPost(HostMsgKind::kCommand, kCmdLoadRom);
    };
    EXPECT_EQ(Start({Command(kCmdLoadRom)}), 0);
    EXPECT_EQ(run_passes, 2);
    EXPECT_EQ(dialogs_during_run, 0);
    EXPECT_EQ(headless_window.dialog_calls.size(), 2u);
    EXPECT_TRUE(headless.boxes.empty());
}

TEST_F(AppFixture, ClosingTheWindowDuringARunEndsTheRunAndThenTheProgram) {
    headless_window.dialog_script.push_back({true, Rom("fe_color.bin"), 0});
    int run_passes = 0;
    on_idle = [&](int) {
        if (run_loop.active && ++run_passes == 3) HeadlessPost(HostMsgKind::kClose, 0, main_hwnd);
    };
    // Set once the Load Rom command has been posted, so the cartridge is started a single time.
    bool exit_queued = false;
    // Replaces the fixture's hook and avoids Start, so that no exit command is queued and the
    // program can end only through the close message. It calls on_idle itself to keep the pass
    // count going.
    on_pass = [&](int n) {
        on_idle(n);
        if (!splash_hwnd && !exit_queued) {
            exit_queued = true;
            HeadlessPost(HostMsgKind::kCommand, kCmdLoadRom);
        }
    };
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(run_passes, 3);  // the close is dispatched in pass 3, the quit taken in pass 4
    EXPECT_EQ(run_loop.quit_seen, 1);
    EXPECT_EQ(headless_window.dialog_calls.size(), 1u);
}

// Codes within a group map in sequence: 1 to 11 give code + 1, and 0x1001 to 0x100B run from 13 to
// 23. Codes that belong to no group, such as 12 and 0x4001, share entry 29.
TEST(FrontendDialogErrors, CodesSelectTheirStringTableEntries) {
    struct Case {
        uint32_t code;
        int id;
    } cases[] = {{0xFFFF, 1}, {1, 2},       {11, 12},     {0x1001, 13}, {0x1002, 14}, {0x100B, 23},
                 {0x2001, 24}, {0x3001, 25}, {0x3002, 26}, {0x3003, 27}, {12, 29},     {0x4001, 29}};
    for (const Case& c : cases) EXPECT_EQ(RomDialogErrorStringId(c.code), c.id) << std::hex << c.code;
    // The texts are compared exactly as they stand, spelling and line breaks included. Entry 28 is
    // expected to be empty.
    EXPECT_STREQ(WinLoadString(27), "Buffer passed to CD too small to accomodate string");
    EXPECT_STREQ(WinLoadString(3), "Failure initializing CD.  Possibly\n\r do to insufficient memory.");
    EXPECT_STREQ(WinLoadString(28), "");
    for (int id = 33; id <= 43; id++) EXPECT_STRNE(WinLoadString(id), "") << id;
}

TEST_F(AppFixture, DialogFailuresShowTheirTextAndCancelShowsNothing) {
    // RomOpenDialog is called here without WinMain, so the test has to create the window that owns
    // the dialog and the error box.
    MakeMainWindow();
    headless_window.dialog_script.push_back({false, "", 0});
    headless_window.dialog_script.push_back({false, "", 0x3003});
    // Cancel and failure both return -1; they differ only in the error code. Code 0 shows no box,
    // while 0x3003 selects string 27.
    EXPECT_EQ(RomOpenDialog(main_hwnd), -1);
    EXPECT_TRUE(headless.boxes.empty());
    EXPECT_EQ(RomOpenDialog(main_hwnd), -1);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, "Buffer passed to CD too small to accomodate string");
    EXPECT_EQ(headless.boxes[0].owner, main_hwnd);
}

TEST_F(AppFixture, TheExtensionDecidesBetweenArchiveAndImage) {
    MakeMainWindow();
    // A dot in a directory name only: not an archive; the loader refuses it.
    headless_window.dialog_script.push_back({true, "/tmp/OLD.DIR/GAME", 0});
    // The last dot is in OLD.DIR, so the path counts as an image and goes to the loader, whose
    // refusal ends the program; the trap turns that exit into ExitCalled. The path has already
    // been stored by then, as the next check shows.
    EXPECT_THROW(RomOpenDialog(main_hwnd), ExitCalled);  // refused before any allocation
    EXPECT_EQ(std::string(rom_path), "/tmp/OLD.DIR/GAME");
    // Any case of .zip is an archive.
    HeadlessReset();
    // An archive that cannot be opened is reported and returns -1, so unlike the refused image it
    // leaves the program running. The box joins string 43 and the path. The reset above clears the
    // earlier box, so that exactly one is counted.
    headless_window.dialog_script.push_back({true, "/nonexistent/GAME.zip", 0});
    EXPECT_EQ(RomOpenDialog(main_hwnd), -1);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, std::string(WinLoadString(43)) + ": /nonexistent/GAME.zip");
}

}  // namespace
