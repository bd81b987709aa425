// The picture's way to the host screen: the display objects, the 320 x 240
// background surface each rendered frame is converted into, the blit to the
// main window (stretched) or to the full-screen display, and the per-frame
// present hook that the machine frames call.
#pragma once
#include <cstdint>
#include "platform/window.h"

struct VideoState {
    HostDisplay* ddraw;         // display object, null when none
    HostSurface* primary;       // the screen
    HostSurface* background;    // 320 x 240 offscreen surface in the display's format
    int clipper;                // 1 while a clipper binds the primary to the main window
    int32_t last_result;        // result of the latest display call (0 success)
    int bits_per_pixel;         // host depth: 15, 16, 24, 32; anything else writes no pixels
    int fullscreen;             // 0 windowed, 1 full screen (Alt+Enter toggles)
    int blit_offset_x;          // added to the window rectangle's left edge (F8/F9), >= 0
    int blit_offset_y;          // added to its top edge (F11/F12), >= 0
    HostRect window_rect;       // destination of the windowed blit, refilled at each blit
    int32_t (*present)();       // per-frame present hook, set by VideoCreateDirectDraw
    // Failure boxes of the presentation are shown once per run, not on every
    // frame: these remember which were shown since the last VideoInit.
    int shown_no_background;
    int shown_no_picture;
};

extern VideoState video;

constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 240;
constexpr int kVideoLines = 224;
constexpr int kVideoSourceStride = 336;

void VideoInit(int unused);
void VideoShutdown();
void VideoCreateDirectDraw(int unused);
void VideoReleaseDirectDraw();
int VideoCreateSurfaces();
HostSurface* VideoCreateSurface(int width, int height, int system_memory, int primary);
uint8_t* VideoLockBackground();
void VideoUnlockBackground();
int32_t VideoPresent();
int32_t VideoBlit();
void VideoInitStub(int value);
void VideoStubNop();
void VideoNop();

// Converts 224 lines of colour indices (source lines 336 bytes apart) into
// host pixels at the fixed stride 320 x bytes per pixel; 40-cell lines take
// 320 pixels, 32-cell lines 256 centred between black borders. Other depths
// write nothing.
void VideoConvertFrame(uint8_t* destination, const uint8_t* source, const uint32_t* colors,
                       int bits_per_pixel, bool wide);
