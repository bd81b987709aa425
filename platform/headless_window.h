// The headless windows backend's recordings and scripts, for tests.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "platform/window.h"

struct HeadlessWindow {
    int serial;                 // 1, 2, ... in order of creation
    bool splash;
    bool fullscreen;
    bool destroyed;
    int width;
    int height;
    HostRect rect;              // outer rectangle in screen coordinates
    std::string title;
    int title_sets;             // how often the title was set
    std::map<int, bool> checks; // check marks set by the program, by command id
    int images_drawn;           // draw_image calls
    HostRect image_dst;         // rectangle of the last one
    int image_width;
    int image_height;
};

struct HeadlessDialogCall {
    HostWindow* owner;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;
    size_t buffer_size;
};

struct HeadlessDialogAnswer {
    bool chosen;                // true: the path is returned
    std::string path;
    uint32_t error;             // when not chosen: 0 cancel, else the error code
};

struct HeadlessBlit {
    HostRect src;
    HostRect dst;
    bool fullscreen;
    HostWindow* window;
    std::vector<uint8_t> pixels;  // copy of the background surface at the blit
    int bits_per_pixel;
};

struct HeadlessWindowState {
    std::vector<HeadlessWindow*> windows;    // all windows ever created (owned)
    std::deque<HostMsg> queue;               // the message queue
    // Called when a peek finds the queue empty (tests inject messages by
    // frame); may push onto the queue.
    std::function<void()> on_empty_peek;
    int quit_posted = 0;
    int waits = 0;                           // wait_message calls
    int empty_waits = 0;                     // waits that found nothing: a quit is queued so tests end
    std::array<bool, 256> keys{};            // key state by virtual key
    uint32_t clock = 0;                      // the millisecond clock
    uint32_t clock_step = 0;                 // added after every clock read
    uint64_t slept_ms = 0;                   // total of sleep_ms
    int sleeps = 0;
    int screen_width = 1024;
    int screen_height = 768;
    // File dialog.
    std::deque<HeadlessDialogAnswer> dialog_script;  // empty: the dialog is cancelled
    std::vector<HeadlessDialogCall> dialog_calls;
    // Display.
    int display_bits = 32;                   // bits the display reports (16 for 15 and 16)
    uint32_t display_green_mask = 0xFF00;
    bool fail_create = false;
    bool fail_cooperate = false;
    bool fail_primary = false;
    bool fail_background = false;
    bool fail_clipper = false;
    bool fail_primary_lock = false;          // the depth-detecting lock fails
    int lock_pitch = 0;                      // pitch the lock reports (0: the surface's own)
    std::deque<int32_t> lock_failures;       // results the background locks return before success
    bool lock_always_fails = false;          // every lock fails with kDisplaySurfaceLost
    int lock_calls = 0;
    int displays_alive = 0;
    int surfaces_alive = 0;
    int clippers = 0;
    int cooperate_calls = 0;
    bool last_cooperate_fullscreen = false;
    std::vector<std::array<int, 3>> display_modes;  // SetDisplayMode calls
    int restore_mode_calls = 0;
    std::vector<HeadlessBlit> blits;
    bool keep_blit_pixels = true;
};

extern HeadlessWindowState headless_window;

// Clears the recordings and scripts and frees the recorded windows.
void HeadlessWindowReset();
// The recording behind a window handle.
HeadlessWindow* HeadlessWindowOf(HostWindow* window);
// The latest main window created (null when none).
HeadlessWindow* HeadlessLatestMain();
// Queues a message (as the user's action would).
void HeadlessPost(HostMsgKind kind, int value, HostWindow* window = nullptr);
