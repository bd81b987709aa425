// The program's entry and its window layer: start-up (splash, settings,
// main window, sound), the message loop, and the main window's handling of
// menu commands, keys and the full-screen toggle.
#pragma once
#include <cstdint>
#include "platform/window.h"

extern HostWindow* splash_hwnd;

struct AppState {
    // Check marks the program set, kept across re-created windows.
    bool sound_checked;
    bool z80_none_checked;
    bool z80_core_checked;
    int load_pending;   // Load Rom asked for during a run: opened when that run has ended
    int about_shown;    // About boxes shown (for tests)
};

extern AppState app;

constexpr int kMainWidth = 330;
constexpr int kMainHeight = 267;
constexpr int kSplashBitmap = 102;

// Process entry; returns 0.
int WinMain(HostInstance* instance, HostInstance* previous, const char* command_line, int show);
int WinRegisterClasses();
void WinCreateSplash();
int WinCreateMain(int unused_a, int unused_b);
// The two window procedures, and the dispatch of a queued message to them.
int WinProcSplash(const HostMsg& message);
int WinProcMain(const HostMsg& message);
int WinDispatchMessage(const HostMsg& message);
// Loads a bitmap resource: the pixels (red, green, blue rows) and its size;
// 1 loaded, 0 not.
int WinLoadBitmap(int id, const uint8_t** bitmap, int* width, int* height);
void WinInitHook();
void WinExitHook();
// The full-screen toggle (Alt+Enter).
void WinToggleFullscreen();
