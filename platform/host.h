// The host layer: the services of the desktop that the emulator uses, behind
// one interface. Two backends implement it: the headless one (tests,
// benchmarks, the headless runner), which records what would be shown and can
// be scripted, and the desktop one (GTK 3 windows and boxes, SDL 2 sound).
//
// The interface is a table of function pointers; HostUseBackend() selects the
// backend. Later components extend HostBackend with their own entries; a
// backend leaves an entry null when it has nothing to do for it.
#pragma once
#include <cstdint>
#include <string>

struct HostInstance;
struct HostWindow;

// Message box buttons and results (only OK boxes are used).
constexpr int kHostBoxOk = 1;

// A console input event, as a console read returns it.
struct HostConsoleEvent {
    enum Kind { kNone, kKey, kMouse, kFocus, kOther } kind = kNone;
    bool key_down = false;
    int key = 0;          // HostKey code (arrows) or 0
    char character = 0;   // the key's character, 0 when it has none
};

enum HostKey : int {
    kHostKeyNone = 0,
    kHostKeyLeft = 0x25,
    kHostKeyUp = 0x26,
    kHostKeyRight = 0x27,
    kHostKeyDown = 0x28,
};

struct HostBackend {
    const char* name;
    // Shows a modal box with an OK button; returns kHostBoxOk.
    int (*message_box)(HostWindow* owner, const char* text, const char* caption);
    // Reads one console input event; false when no console (nothing read).
    bool (*console_read)(HostConsoleEvent* event);
};

// The backend in force (the headless one until another is chosen).
extern const HostBackend* host;
void HostUseBackend(const HostBackend* backend);

extern const HostBackend host_headless;
extern const HostBackend host_desktop;

int HostMessageBox(HostWindow* owner, const char* text, const char* caption);
bool HostConsoleRead(HostConsoleEvent* event);

// Ends the process with the given status through the exit hook (std::exit
// unless a test replaced it; a replacement must not return).
using HostExitHook = void (*)(int status);
extern HostExitHook host_exit_hook;
[[noreturn]] void HostExit(int status);
