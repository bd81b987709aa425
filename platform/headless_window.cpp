// Headless windows backend: windows, menus, dialogs and the display are
// recorded; the message queue, key state, clock and dialog answers come from
// scripts that tests fill.
#include "platform/headless_window.h"
#include <cstring>
#include "platform/headless.h"

HeadlessWindowState headless_window;

struct HostDisplay {
    bool fullscreen;
};

void HeadlessWindowReset() {
    // The state holds plain pointers, so the windows must be deleted before the assignment drops
    // the list. Handles obtained earlier are dangling after this.
    for (HeadlessWindow* window : headless_window.windows) delete window;
    headless_window = HeadlessWindowState{};
}

// A HostWindow handle is the address of the HeadlessWindow itself, cast both ways; a null handle
// stays null, which the functions below test for.
HeadlessWindow* HeadlessWindowOf(HostWindow* window) { return reinterpret_cast<HeadlessWindow*>(window); }

// Searches from the newest backwards and skips splash windows. A destroyed main window still
// counts, so a test can inspect it after the program has closed it.
HeadlessWindow* HeadlessLatestMain() {
    for (auto it = headless_window.windows.rbegin(); it != headless_window.windows.rend(); ++it)
        if (!(*it)->splash) return *it;
    return nullptr;
}

void HeadlessPost(HostMsgKind kind, int value, HostWindow* window) {
    headless_window.queue.push_back({kind, window, value});
}

static HostWindow* AsHandle(HeadlessWindow* window) { return reinterpret_cast<HostWindow*>(window); }

static HostWindow* HwCreateSplash(int screen_width, int screen_height) {
    auto* window = new HeadlessWindow{};
    // Windows leave the list only at a reset, so the list size plus one gives unique serials: 1
    // for the first, 2 for the next.
    window->serial = static_cast<int>(headless_window.windows.size()) + 1;
    window->splash = true;
    window->width = screen_width;
    window->height = screen_height;
    window->rect = {0, 0, screen_width, screen_height};
    headless_window.windows.push_back(window);
    // A new splash window gets a paint message at once, so the program's message loop has a reason
    // to draw it; main windows get none.
    HeadlessPost(HostMsgKind::kPaint, 0, AsHandle(window));
    return AsHandle(window);
}

static HostWindow* HwCreateMain(bool fullscreen, const char* title, int width, int height) {
    auto* window = new HeadlessWindow{};
    window->serial = static_cast<int>(headless_window.windows.size()) + 1;
    window->fullscreen = fullscreen;
    window->width = width;
    window->height = height;
    // The default position of a new window.
    int x = fullscreen ? 0 : 100;
    // A windowed 640 x 480 main window gets the rectangle 100, 50, 740, 530; a fullscreen one
    // starts at 0, 0. No border is added to the size.
    int y = fullscreen ? 0 : 50;
    window->rect = {x, y, x + width, y + height};
    window->title = title ? title : "";
    headless_window.windows.push_back(window);
    return AsHandle(window);
}

static void HwDestroy(HostWindow* handle) {
    // Only marks the window. The object stays in the list, so its recordings and its handle remain
    // usable until the reset.
    if (HeadlessWindow* window = HeadlessWindowOf(handle)) window->destroyed = true;
}

static void HwSetTitle(HostWindow* handle, const char* title) {
    if (HeadlessWindow* window = HeadlessWindowOf(handle)) {
        window->title = title ? title : "";
        // Counts calls even when the text is unchanged; the title given at creation is not
        // counted.
        window->title_sets++;
    }
}

static void HwDrawImage(HostWindow* handle, const uint8_t*, int width, int height, HostRect dst) {
    if (HeadlessWindow* window = HeadlessWindowOf(handle)) {
        window->images_drawn++;
        // Only the last draw's rectangle and size are kept, and the pixels are ignored.
        window->image_dst = dst;
        window->image_width = width;
        window->image_height = height;
    }
}

static void HwMenuCheck(HostWindow* handle, int id, bool checked) {
    if (HeadlessWindow* window = HeadlessWindowOf(handle)) window->checks[id] = checked;
}

static bool HwGetWindowRect(HostWindow* handle, HostRect* rect) {
    HeadlessWindow* window = HeadlessWindowOf(handle);
    if (!window) return false;
    *rect = window->rect;
    return true;
}

static int HwScreenWidth() { return headless_window.screen_width; }
static int HwScreenHeight() { return headless_window.screen_height; }

static void HwPostQuit() {
    headless_window.quit_posted++;
    HeadlessPost(HostMsgKind::kQuit, 0);
}

static bool HwPeek(HostMsg* message) {
    // The hook runs only when the queue is empty, and may push messages; hence the second test of
    // the queue, which delivers such a message in the same call.
    if (headless_window.queue.empty() && headless_window.on_empty_peek) headless_window.on_empty_peek();
    if (headless_window.queue.empty()) return false;
    *message = headless_window.queue.front();
    headless_window.queue.pop_front();
    return true;
}

static void HwWait() {
    headless_window.waits++;
    // Gives the hook the same chance as a peek does. A message is left in the queue here, for the
    // next peek to fetch.
    if (headless_window.queue.empty() && headless_window.on_empty_peek) headless_window.on_empty_peek();
    if (headless_window.queue.empty()) {
        // Nothing will ever arrive: end the loop instead of blocking a test.
        headless_window.empty_waits++;
        HeadlessPost(HostMsgKind::kQuit, 0);
    }
}

// The range test comes first and guards the 256-entry array against other key codes.
static bool HwKeyDown(int key) { return key >= 0 && key < 256 && headless_window.keys[key]; }

static uint32_t HwClock() {
    uint32_t now = headless_window.clock;
    // The step is added after the value is taken: with the clock at 100 and a step of 16, reads
    // give 100, 116, 132. A step lets loops that wait for time to pass come to an end.
    headless_window.clock += headless_window.clock_step;
    return now;
}

// Does not really sleep: it moves the scripted clock forward, so a later clock read sees the time
// as passed and tests run at full speed.
static void HwSleep(uint32_t ms) {
    headless_window.sleeps++;
    headless_window.slept_ms += ms;
    headless_window.clock += ms;
}

static bool HwOpenFile(HostWindow* owner, const char* title, const HostFileFilter* filters,
                       int filter_count, char* buffer, size_t size, uint32_t* error) {
    HeadlessDialogCall call{owner, title ? title : "", {}, size};
    for (int i = 0; i < filter_count; i++) call.filters.emplace_back(filters[i].name, filters[i].patterns);
    // Recorded before the script is consulted, so a call that ends as a cancel is recorded too.
    headless_window.dialog_calls.push_back(call);
    *error = 0;
    // An empty script acts as a cancel: false with error 0. Otherwise each call uses up one
    // answer, including those that fail.
    if (headless_window.dialog_script.empty()) return false;
    HeadlessDialogAnswer answer = headless_window.dialog_script.front();
    headless_window.dialog_script.pop_front();
    if (!answer.chosen) {
        *error = answer.error;
        return false;
    }
    // The terminator needs room as well: a path of 259 characters fits a size of 260, one of 260
    // does not. The buffer is not touched on failure.
    if (answer.path.size() + 1 > size) {
        *error = 0x3003;  // the buffer is too small for the name
        return false;
    }
    std::memcpy(buffer, answer.path.c_str(), answer.path.size() + 1);
    return true;
}

static HostDisplay* HwDisplayCreate(int32_t* result) {
    // A failed create leaves displays_alive alone, so a test can expect the count to return to 0
    // once each created display is released.
    if (headless_window.fail_create) {
        *result = kDisplayGenericFailure;
        return nullptr;
    }
    *result = kDisplayOk;
    headless_window.displays_alive++;
    return new HostDisplay{false};
}

static int32_t HwDisplayCooperate(HostDisplay* display, HostWindow*, bool fullscreen) {
    headless_window.cooperate_calls++;
    // The request is recorded before the failure switch is tested, so a test sees what was asked
    // for even when it is refused; the display's own flag changes only on success.
    headless_window.last_cooperate_fullscreen = fullscreen;
    if (headless_window.fail_cooperate) return kDisplayGenericFailure;
    display->fullscreen = fullscreen;
    return kDisplayOk;
}

static int32_t HwDisplaySetMode(HostDisplay*, int width, int height, int bits) {
    headless_window.display_modes.push_back({width, height, bits});
    return kDisplayOk;
}

static void HwDisplayRestoreMode(HostDisplay*) { headless_window.restore_mode_calls++; }

static void HwDisplayRelease(HostDisplay* display) {
    headless_window.displays_alive--;
    delete display;
}

static HostSurface* HwSurfaceCreate(HostDisplay*, int width, int height, bool primary, int32_t* result) {
    // The two switches are separate, so a test can let the primary surface succeed and fail only
    // the background one.
    if ((primary && headless_window.fail_primary) || (!primary && headless_window.fail_background)) {
        *result = kDisplayOutOfMemory;
        return nullptr;
    }
    // Depth and green mask come from the state, not from a mode set earlier, so a test chooses the
    // pixel format the program will find.
    HostSurface* surface = HostSurfaceAllocate(width, height, headless_window.display_bits,
                                               headless_window.display_green_mask, primary);
    if (!surface) {
        *result = kDisplayOutOfMemory;
        return nullptr;
    }
    // A background surface starts with stale contents, as video memory does.
    if (!primary) std::memset(surface->memory, 0xA5, surface->memory_size);
    // Counted only after allocation has succeeded; together with the decrement in the release,
    // this shows surfaces that were never released.
    headless_window.surfaces_alive++;
    *result = kDisplayOk;
    return surface;
}

static void HwSurfaceRelease(HostSurface* surface) {
    if (!surface) return;
    headless_window.surfaces_alive--;
    HostSurfaceFree(surface);
}

static int32_t HwSurfaceLock(HostSurface* surface, uint8_t** memory, int* pitch) {
    *memory = nullptr;
    *pitch = 0;
    // The primary has its own failure switch and touches neither lock_calls nor the scripted
    // failures, so depth detection cannot use up results meant for the background.
    if (surface->primary) {
        if (headless_window.fail_primary_lock) return kDisplaySurfaceLost;
    } else {
        headless_window.lock_calls++;
        if (headless_window.lock_always_fails) return kDisplaySurfaceLost;
        // Each failed lock takes one result from the front: with two entries queued, the third
        // background lock succeeds and lock_calls stands at 3.
        if (!headless_window.lock_failures.empty()) {
            int32_t result = headless_window.lock_failures.front();
            headless_window.lock_failures.pop_front();
            return result;
        }
    }
    // Set only on success; the failing paths above return with null memory, zero pitch and the
    // flag unchanged.
    surface->locked = true;
    *memory = surface->memory;
    *pitch = headless_window.lock_pitch ? headless_window.lock_pitch : surface->pitch;
    return kDisplayOk;
}

static int32_t HwSurfaceUnlock(HostSurface* surface) {
    surface->locked = false;
    return kDisplayOk;
}

static bool HwClipperAttach(HostDisplay*, HostSurface*, HostWindow*) {
    if (headless_window.fail_clipper) return false;
    headless_window.clippers++;
    return true;
}

// Copies the surface as it is now, so later drawing does not alter the record. Clearing
// keep_blit_pixels avoids the copy, and pixels then stays empty.
static int32_t HwBlit(HostDisplay*, HostSurface* surface, HostRect src, HostWindow* window, HostRect dst,
                      bool fullscreen) {
    HeadlessBlit blit{src, dst, fullscreen, window, {}, surface->bits_per_pixel};
    if (headless_window.keep_blit_pixels)
        blit.pixels.assign(surface->memory, surface->memory + surface->memory_size);
    headless_window.blits.push_back(std::move(blit));
    return kDisplayOk;
}

// The entries are positional and must follow the order of the members of HostWindowOps.
const HostWindowOps window_headless = {
    "headless",
    HwCreateSplash,
    HwCreateMain,
    HwDestroy,
    HwSetTitle,
    HwDrawImage,
    HwMenuCheck,
    HwGetWindowRect,
    HwScreenWidth,
    HwScreenHeight,
    HwPostQuit,
    HwPeek,
    HwWait,
    HwKeyDown,
    HwClock,
    HwSleep,
    HwOpenFile,
    HwDisplayCreate,
    HwDisplayCooperate,
    HwDisplaySetMode,
    HwDisplayRestoreMode,
    HwDisplayRelease,
    HwSurfaceCreate,
    HwSurfaceRelease,
    HwSurfaceLock,
    HwSurfaceUnlock,
    HwClipperAttach,
    HwBlit,
};
