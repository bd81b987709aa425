// The presentation: display objects and surfaces through the host layer's
// windows concern, the conversion of each rendered frame from colour indices
// into host pixels, and the blit to the main window or the full screen.
#include "frontend/video_output.h"
#include <cstring>
#include "include/config.h"
#include "platform/host.h"
#include "video/palette.h"
#include "video/render.h"
#include "video/vdp.h"

// Turns each rendered frame of colour indices into host pixels on an offscreen surface and blits
// that surface to the window or the full screen. VideoInit points pc_vram at the renderer's frame
// and builds the display object, the two surfaces, the clipper and the detected depth, with the
// display state kept in this one record. VideoPresent, installed as the present hook, then works
// in a fixed order: lock, palette update, conversion, unlock, blit. A surface that could not be
// made leaves its pointer null, and later steps test those pointers instead of a separate ready
// flag.
VideoState video = {nullptr, nullptr, nullptr, 0, 0, 0, 0, 4, 32, {0, 0, 0, 0}, nullptr, 0, 0};

// How often a failing background lock is tried before the frame is given
// up (a lost surface fails every lock).
constexpr int kVideoLockAttempts = 16;
// How often the depth-detecting lock waits for a busy blitter.
constexpr int kVideoDepthLockAttempts = 1000;

static const HostWindowOps& Ops() { return HostWindowOpsInUse(); }

static int BytesPerPixel(int bits_per_pixel) {
    switch (bits_per_pixel) {
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

void VideoInit(int) {
    pc_vram = render.frame;
    video.shown_no_background = 0;
    video.shown_no_picture = 0;
    VideoCreateDirectDraw(0);
}

void VideoShutdown() { VideoReleaseDirectDraw(); }

void VideoCreateDirectDraw(int) {
    // The hook is installed before anything can fail, so it is set even when no display object
    // comes out; VideoPresent then finds no background and returns a failure.
    video.present = VideoPresent;
    // Objects still standing (made by a toggle while no ROM ran) are
    // released before new ones are made.
    if (video.ddraw) VideoReleaseDirectDraw();
    int32_t result = kDisplayOk;
    video.ddraw = Ops().display_create(&result);
    video.last_result = result;
    if (!video.ddraw || result != kDisplayOk) {
        if (video.ddraw) Ops().display_release(video.ddraw);
        video.ddraw = nullptr;
        HostMessageBox(nullptr, "Error Creating DirectX Object", "Tolvane (1)");
        return;
    }
    result = Ops().display_cooperate(video.ddraw, main_hwnd, video.fullscreen != 0);
    video.last_result = result;
    if (result != kDisplayOk) {
        Ops().display_release(video.ddraw);
        video.ddraw = nullptr;
        HostMessageBox(nullptr, "Error Creating DirectX Object", "Tolvane (2)");
        return;
    }
    // The mode is switched before the surfaces are made, because VideoCreateSurfaces reads the
    // depth from the new primary.
    if (video.fullscreen) Ops().display_set_mode(video.ddraw, kVideoWidth, kVideoHeight, 16);
    VideoCreateSurfaces();
}

// Surfaces go before the display object they were created from, and each pointer is cleared so a
// second call does nothing. bits_per_pixel keeps its old value until VideoCreateSurfaces detects
// it again.
void VideoReleaseDirectDraw() {
    if (!video.ddraw) return;
    if (video.primary) {
        Ops().display_restore_mode(video.ddraw);
        Ops().surface_release(video.primary);
        video.primary = nullptr;
    }
    // A background made while the primary failed is released as well.
    if (video.background) {
        Ops().surface_release(video.background);
        video.background = nullptr;
    }
    video.clipper = 0;
    Ops().display_release(video.ddraw);
    video.ddraw = nullptr;
}

HostSurface* VideoCreateSurface(int width, int height, int, int primary) {
    if (!video.ddraw) return nullptr;
    int32_t result = kDisplayOk;
    HostSurface* surface = Ops().surface_create(video.ddraw, width, height, primary != 0, &result);
    video.last_result = result;
    if (result != kDisplayOk) {
        if (surface) Ops().surface_release(surface);
        return nullptr;
    }
    return surface;
}

// Returns 1 when all is set up, 0 after a message box. A surface that was made before a failure
// stays in the record, where VideoReleaseDirectDraw picks it up.
int VideoCreateSurfaces() {
    video.primary = VideoCreateSurface(kVideoWidth, kVideoHeight, 0, 1);
    video.background = VideoCreateSurface(kVideoWidth, kVideoHeight, 0, 0);
    if (!video.primary || !video.background) {
        HostMessageBox(nullptr, "Error Creating Surfaces", "Tolvane");
        return 0;
    }
    // Colour fill of the whole background with 0.
    std::memset(video.background->memory, 0, video.background->memory_size);
    if (!video.fullscreen) {
        if (!Ops().clipper_attach(video.ddraw, video.primary, main_hwnd)) {
            HostMessageBox(nullptr, "Error Creating Surfaces", "Tolvane");
            return 0;
        }
        video.clipper = 1;
    }
    // Depth detection through a lock of the primary surface.
    uint8_t* memory = nullptr;
    int pitch = 0;
    // Starting from the busy code makes the loop run at least once; any other result, good or bad,
    // ends it.
    int32_t result = kDisplayWasStillDrawing;
    for (int attempt = 0; attempt < kVideoDepthLockAttempts && result == kDisplayWasStillDrawing; attempt++)
        result = Ops().surface_lock(video.primary, &memory, &pitch);
    // A failed lock gives depth 0, with which frames are still locked and blitted but no pixels
    // converted.
    video.bits_per_pixel = result == kDisplayOk ? video.primary->bits_per_pixel : 0;
    if (result == kDisplayOk) Ops().surface_unlock(video.primary);
    // Green mask 0x3E0 covers bits 5 to 9, five bits of green, so a surface reporting 16 is really
    // 5-5-5; a 5-6-5 one has 0x7E0.
    if (video.bits_per_pixel == 16 && video.primary->green_mask == 0x3E0) video.bits_per_pixel = 15;
    return 1;
}

uint8_t* VideoLockBackground() {
    if (!video.background) {
        if (!video.shown_no_background) {
            video.shown_no_background = 1;
            HostMessageBox(nullptr, "NULL BACKGROUND?", "TOLVANE");
        }
        return nullptr;
    }
    for (int attempt = 0; attempt < kVideoLockAttempts; attempt++) {
        uint8_t* memory = nullptr;
        int pitch = 0;
        int32_t result = Ops().surface_lock(video.background, &memory, &pitch);
        video.last_result = result;
        if (result == kDisplayOk) return memory;
        // These three codes get one second try and then end the loop: with out of memory every
        // time, attempts 0 and 1 run and null is returned. Other failures use all 16 attempts.
        if (attempt > 0 && (result == kDisplayOutOfMemory || result == kDisplayInvalidObject ||
                            result == kDisplayInvalidParams))
            return nullptr;
    }
    return nullptr;
}

void VideoUnlockBackground() {
    if (video.background) video.last_result = Ops().surface_unlock(video.background);
}

void VideoConvertFrame(uint8_t* destination, const uint8_t* source, const uint32_t* colors,
                       int bits_per_pixel, bool wide) {
    int bytes = BytesPerPixel(bits_per_pixel);
    if (!bytes) return;
    const int stride = kVideoWidth * bytes;
    // Both widths fill 320 pixels: 32 + 256 + 32, or 320 alone. At 4 bytes a pixel the narrow
    // picture starts at byte 128, the right border at 1152, and the line ends at 1280.
    const int border = wide ? 0 : 32;
    const int width = wide ? 320 : 256;
    for (int y = 0; y < kVideoLines; y++) {
        uint8_t* out = destination + y * stride;
        const uint8_t* in = source + y * kVideoSourceStride;
        if (border) {
            // Cleared on every frame, since a wide frame converted earlier leaves its pixels in
            // these columns.
            std::memset(out, 0, border * bytes);
            std::memset(out + (border + width) * bytes, 0, border * bytes);
        }
        uint8_t* p = out + border * bytes;
        switch (bytes) {
            case 2:
                for (int x = 0; x < width; x++) {
                    uint32_t c = colors[in[x]];
                    p[2 * x] = static_cast<uint8_t>(c);
                    p[2 * x + 1] = static_cast<uint8_t>(c >> 8);
                }
                break;
            case 3:
                for (int x = 0; x < width; x++) {
                    uint32_t c = colors[in[x]];
                    p[3 * x] = static_cast<uint8_t>(c);
                    p[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                    p[3 * x + 2] = static_cast<uint8_t>(c >> 16);
                }
                break;
            default:
                for (int x = 0; x < width; x++) {
                    uint32_t c = colors[in[x]];
                    // Copies in host byte order; memcpy because the byte pointer need not be
                    // aligned for a 32-bit store.
                    std::memcpy(p + 4 * x, &c, 4);
                }
                break;
        }
    }
}

int32_t VideoPresent() {
    uint8_t* frame = pc_vram;
    uint8_t* memory = VideoLockBackground();
    if (!memory || !frame) {
        if (memory) VideoUnlockBackground();
        if (!video.shown_no_picture) {
            video.shown_no_picture = 1;
            HostMessageBox(main_hwnd, "NULL pc_vram OR video", "TOLVANE");
        }
        return kDisplayGenericFailure;
    }
    PaletteUpdate(1);
    // The lines go at the fixed stride 320 x bytes per pixel; a depth that
    // does not fit the surface (kept from an earlier display) writes nothing.
    size_t needed = static_cast<size_t>(kVideoWidth) * BytesPerPixel(video.bits_per_pixel) * kVideoLines;
    if (needed <= video.background->memory_size)
        VideoConvertFrame(memory, frame, palette.colors, video.bits_per_pixel, (vdp.regs[12] & 1) != 0);
    VideoUnlockBackground();
    return VideoBlit();
}

int32_t VideoBlit() {
    if (!video.primary || !video.ddraw || !video.background) return kDisplayOk;
    HostRect source{0, 0, kVideoWidth, kVideoLines};
    if (video.fullscreen)
        return Ops().blit(video.ddraw, video.background, source, main_hwnd, HostRect{0, 0, 0, 0}, true);
    if (!Ops().get_window_rect(main_hwnd, &video.window_rect)) return kDisplayInvalidParams;
    // The rectangle was just read afresh, so the offsets do not add up from frame to frame. Only
    // the top left corner moves: a window from 100,100 to 740,580 with offsets 4 and 32 gives a
    // target of 636 x 448 at 104,132.
    video.window_rect.top += video.blit_offset_y;
    video.window_rect.left += video.blit_offset_x;
    // Offsets that leave an empty rectangle show nothing.
    if (video.window_rect.left >= video.window_rect.right || video.window_rect.top >= video.window_rect.bottom)
        return kDisplayOk;
    return Ops().blit(video.ddraw, video.background, source, main_hwnd, video.window_rect, false);
}

static int video_stub_value;

void VideoInitStub(int value) {
    video_stub_value = value;
    VideoStubNop();
}

void VideoStubNop() {}

void VideoNop() {}
