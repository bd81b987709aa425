// Test support for the front end: the headless backend with its windows
// concern reset, the process exit turned into an exception, a main window,
// and the program's globals restored afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "core/genesis.h"
#include "frontend/app.h"
#include "frontend/run_loop.h"
#include "frontend/video_output.h"
#include "include/config.h"
#include "platform/headless.h"
#include "platform/headless_window.h"
#include "tests/unit/exit_trap.h"

struct FrontendFixture : ::testing::Test {
    ExitTrap trap;
    VideoState saved_video = video;
    Config saved_config = config;
    int pass = 0;  // passes of the run loop seen so far (one peek each)
    std::function<void(int)> on_pass;

    void SetUp() override {
        HeadlessWindowReset();
        config = Config{};  // as at process start, then the program's defaults
        ConfigSetDefaults();
        video = VideoState{};
        video.blit_offset_x = 4;
        video.blit_offset_y = 32;
        run_loop = RunLoopState{};
        app = AppState{};
        run_quit = 0;
        splash_hwnd = nullptr;
        main_hwnd = nullptr;
        headless_window.clock_step = 1;
        headless_window.keep_blit_pixels = false;
        headless_window.on_empty_peek = [this] {
            pass++;
            if (on_pass) on_pass(pass);
        };
    }
    void TearDown() override {
        VideoReleaseDirectDraw();
        main_hwnd = nullptr;
        splash_hwnd = nullptr;
        HeadlessWindowReset();
        video = saved_video;
        config = saved_config;
        run_loop = RunLoopState{};
    }
    void MakeMainWindow() { main_hwnd = HostWindowOpsInUse().create_main(false, "Tolvane .52", 330, 267); }
    static std::string Rom(const char* name) { return std::string(TOLVANE_ROM_DIR) + "/" + name; }
    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};

// A fresh directory made the current one for the test's life.
struct ScratchDirectory {
    std::string path;
    std::string previous;
    ScratchDirectory() {
        char templ[] = "/tmp/tolvane-fe-XXXXXX";
        path = mkdtemp(templ);
        char* cwd = getcwd(nullptr, 0);
        previous = cwd;
        std::free(cwd);
        if (chdir(path.c_str()) != 0) std::abort();
    }
    ~ScratchDirectory() {
        if (chdir(previous.c_str()) != 0) std::abort();
        std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) std::perror("rm");
    }
};
