// The host layer's windows concern: the splash and main windows, the menu of
// resource 101, the message queue, the key state of the pad keys, the
// millisecond clock, the window title, the open-file dialog and the display
// (surfaces in the host's pixel format, blitted into the main window
// stretched or onto a full-screen display).
//
// Two backends implement the ops table: the headless one (recordings and
// scripts for tests) and the desktop one (GTK 3). HostWindowOpsInUse() picks
// the desktop table when `host == &host_desktop`.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/host.h"

// Virtual key codes (the desktop backend maps its keys onto these).
enum HostVirtualKey : int {
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkA = 0x41,
    kVkD = 0x44,
    kVkS = 0x53,
    kVkF1 = 0x70,
    kVkF2 = 0x71,
    kVkF8 = 0x77,
    kVkF9 = 0x78,
    kVkF11 = 0x7A,
    kVkF12 = 0x7B,
};

// Command ids of menu resource 101.
enum MenuCommand : int {
    kCmdLoadRom = 40001,
    kCmdFreeRom = 40002,
    kCmdExit = 40003,
    kCmdSystemGenesis = 40005,
    kCmdSystemSegaCD = 40006,
    kCmdSystemMaster = 40007,
    kCmdSystemSG1000 = 40008,
    kCmdSystem32x = 40009,
    kCmdSound = 40012,
    kCmdCDROM = 40013,
    kCmdAbout = 40014,
    kCmdZ80None = 40017,
    kCmdZ80Core = 40019,
    kCmdVideo = 65535,
};

// One entry of a menu: a popup when `children` is set, a separator when the
// label is null.
struct MenuItem {
    const char* label;      // with '&' before the mnemonic
    int id;                 // command id (0 for popups and separators)
    bool checked;           // state at start
    bool greyed;
    const MenuItem* children;
    int child_count;
};

extern const MenuItem menu_resource_101[];
extern const int menu_resource_101_count;
// Finds an item by command id in the tree; null when none.
const MenuItem* MenuFind(int id);

// A queued window message.
enum class HostMsgKind : int {
    kNone,
    kQuit,      // ends the message loops; posted again by the run loop
    kCommand,   // menu command: value = command id
    kKeyDown,   // value = virtual key
    kKeyUp,     // value = virtual key
    kChar,      // value = character
    kSysKeyUp,  // key released while Alt is held: value = virtual key
    kClose,     // the user asked to close the window
    kPaint,     // the window needs painting
};

struct HostMsg {
    HostMsgKind kind;
    HostWindow* window;  // the window it is for (null for the quit message)
    int value;
};

struct HostRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A display object (the counterpart of the display driver's object).
struct HostDisplay;

// A surface in the display's pixel format. The backend owns the memory.
struct HostSurface {
    int width;
    int height;
    int pitch;              // bytes per line as the backend laid it out
    int bits_per_pixel;     // 16 (for 15 and 16), 24, 32, or what the display has
    uint32_t green_mask;    // 0x3E0 for 5-5-5, 0x7E0 for 5-6-5
    bool primary;
    uint8_t* memory;
    size_t memory_size;
    bool locked;
};

// Result codes of the display calls (0 success).
constexpr int32_t kDisplayOk = 0;
constexpr int32_t kDisplayWasStillDrawing = static_cast<int32_t>(0x8876021C);
constexpr int32_t kDisplaySurfaceBusy = static_cast<int32_t>(0x887601AE);
constexpr int32_t kDisplaySurfaceLost = static_cast<int32_t>(0x887601C2);
constexpr int32_t kDisplayOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kDisplayInvalidObject = static_cast<int32_t>(0x88760082);
constexpr int32_t kDisplayInvalidParams = static_cast<int32_t>(0x80070057);
constexpr int32_t kDisplayGenericFailure = static_cast<int32_t>(0x80004005);

// Open-file dialog results.
struct HostFileFilter {
    const char* name;       // shown name
    const char* patterns;   // ';'-separated patterns, matched in any case
};

struct HostWindowOps {
    const char* name;
    // Windows.
    HostWindow* (*create_splash)(int screen_width, int screen_height);
    HostWindow* (*create_main)(bool fullscreen, const char* title, int width, int height);
    void (*destroy_window)(HostWindow* window);
    void (*set_title)(HostWindow* window, const char* title);
    // Paints an RGB image (3 bytes a pixel, red first) stretched to the
    // window rectangle dst (window coordinates); the rest stays black.
    void (*draw_image)(HostWindow* window, const uint8_t* rgb, int width, int height, HostRect dst);
    void (*menu_check)(HostWindow* window, int id, bool checked);
    bool (*get_window_rect)(HostWindow* window, HostRect* rect);
    int (*screen_width)();
    int (*screen_height)();
    // Messages.
    void (*post_quit)();
    bool (*peek_message)(HostMsg* message);  // takes one message, false when none
    void (*wait_message)();                  // blocks until a message is queued
    // Keys, clock.
    bool (*key_down)(int virtual_key);       // current state of a pad key
    uint32_t (*clock_ms)();
    void (*sleep_ms)(uint32_t milliseconds);
    // Open-file dialog: true with the path in buffer (cut to size); false
    // with *error 0 when cancelled, else a dialog error code.
    bool (*open_file)(HostWindow* owner, const char* title, const HostFileFilter* filters,
                      int filter_count, char* buffer, size_t size, uint32_t* error);
    // Display.
    HostDisplay* (*display_create)(int32_t* result);
    int32_t (*display_cooperate)(HostDisplay* display, HostWindow* window, bool fullscreen);
    int32_t (*display_set_mode)(HostDisplay* display, int width, int height, int bits);
    void (*display_restore_mode)(HostDisplay* display);
    void (*display_release)(HostDisplay* display);
    HostSurface* (*surface_create)(HostDisplay* display, int width, int height, bool primary,
                                   int32_t* result);
    void (*surface_release)(HostSurface* surface);
    int32_t (*surface_lock)(HostSurface* surface, uint8_t** memory, int* pitch);
    int32_t (*surface_unlock)(HostSurface* surface);
    bool (*clipper_attach)(HostDisplay* display, HostSurface* primary, HostWindow* window);
    // Copies src_rect of the surface to the screen: windowed, into the screen
    // rectangle dst (stretched, clipped to the window); full screen, to the
    // display's top left unscaled (dst ignored).
    int32_t (*blit)(HostDisplay* display, HostSurface* surface, HostRect src_rect,
                    HostWindow* window, HostRect dst, bool fullscreen);
};

extern const HostWindowOps window_headless;
extern const HostWindowOps window_desktop;

// The ops table for the backend in force.
const HostWindowOps& HostWindowOpsInUse();

// Splits a ';'-separated pattern list and matches a file name against it,
// without regard to case ("*" matches any run, "?" one character).
bool HostPatternMatch(const char* patterns, const char* file_name);
// Shared surface helpers for the backends: fills a surface record and its
// memory for the given format.
HostSurface* HostSurfaceAllocate(int width, int height, int bits_per_pixel, uint32_t green_mask,
                                 bool primary);
void HostSurfaceFree(HostSurface* surface);
