// Program start, the main loop and the main window procedure.
#include "frontend/app.h"
#include "core/genesis.h"
#include "core/main_cpu.h"
#include "frontend/messages.h"
#include "frontend/rom_dialog.h"
#include "frontend/run_loop.h"
#include "frontend/splash_image.h"
#include "frontend/video_output.h"
#include "include/config.h"
#include "segacd/segacd.h"
#include "sound/dsound.h"
#include "sound/sound.h"
#include "video/palette.h"

HostWindow* splash_hwnd = nullptr;
AppState app;

static const HostWindowOps& Ops() { return HostWindowOpsInUse(); }

// Does nothing but report success, and WinMain ignores the result, so window creation doesn't
// depend on it.
int WinRegisterClasses() { return 1; }

// Creates the splash and empties the message queue at once, because start-up pumps no messages
// again until WinMain enters its loop. A paint left in the queue would be taken there only after
// the splash window is gone.
void WinCreateSplash() {
    const HostWindowOps& ops = Ops();
    splash_hwnd = ops.create_splash(ops.screen_width(), ops.screen_height());
    HostMsg message;
    while (ops.peek_message(&message)) {
        if (message.kind == HostMsgKind::kQuit) break;  // ends the pumping, dropped
        WinDispatchMessage(message);
    }
}

// Clears the three outputs before checking the id, so a caller that gets 0 sees a null bitmap of
// size 0 by 0. The pixels belong to the splash image, and the caller only borrows them.
int WinLoadBitmap(int id, const uint8_t** bitmap, int* width, int* height) {
    *bitmap = nullptr;
    *width = 0;
    *height = 0;
    if (id != kSplashBitmap) return 0;
    *bitmap = SplashImagePixels();
    *width = kSplashWidth;
    *height = kSplashHeight;
    return 1;
}

// Answers only paint messages; everything else sent to the splash is ignored.
int WinProcSplash(const HostMsg& message) {
    if (message.kind != HostMsgKind::kPaint) return 0;
    const uint8_t* bitmap;
    int width, height;
    if (!WinLoadBitmap(kSplashBitmap, &bitmap, &width, &height)) return 0;
    const HostWindowOps& ops = Ops();
    int sw = ops.screen_width();
    int sh = ops.screen_height();
    // The image is stretched over the middle half of the screen in both directions. On a 1920 by
    // 1080 screen the rectangle runs from (480, 270) to (1440, 810).
    HostRect dst{sw / 4, sh / 4, sw / 4 + sw / 2, sh / 4 + sh / 2};
    ops.draw_image(message.window, bitmap, width, height, dst);
    return 0;
}

// Puts the program's check marks on the menu of the current main window.
static void WinApplyChecks() {
    // The check marks belong to a window's menu and are lost with it, so WinCreateMain calls this
    // for each new window. The marks come from `app`, which outlives the windows; only the Genesis
    // mark is fixed.
    const HostWindowOps& ops = Ops();
    ops.menu_check(main_hwnd, kCmdSystemGenesis, true);
    ops.menu_check(main_hwnd, kCmdSound, app.sound_checked);
    ops.menu_check(main_hwnd, kCmdZ80None, app.z80_none_checked);
    ops.menu_check(main_hwnd, kCmdZ80Core, app.z80_core_checked);
}

int WinCreateMain(int, int) {
    const HostWindowOps& ops = Ops();
    // Full screen takes the whole screen size, while a window uses the fixed main size. The handle
    // goes to the global main_hwnd, which the menu, title and message box calls read.
    if (video.fullscreen)
        main_hwnd = ops.create_main(true, kProgramTitle, ops.screen_width(), ops.screen_height());
    else
        main_hwnd = ops.create_main(false, kProgramTitle, kMainWidth, kMainHeight);
    WinApplyChecks();
    return 1;
}

void WinInitHook() {}
void WinExitHook() {}

// Switches mode by rebuilding the window. DirectDraw is released while the old window still exists
// and created again only once main_hwnd names the new one. The mode flag must flip between the
// two, because WinCreateMain reads it to choose the window's form and size.
void WinToggleFullscreen() {
    VideoReleaseDirectDraw();
    Ops().destroy_window(main_hwnd);
    main_hwnd = nullptr;
    video.fullscreen = 1 - video.fullscreen;
    WinCreateMain(0, 0);
    VideoCreateDirectDraw(0);
    // During a run the palette is updated again after the display has been rebuilt; with no run
    // active this step is skipped.
    if (run_loop.active) PaletteUpdate(1);
}

// RomOpenDialog returns only after the chosen ROM has finished running, so this call stays on the
// stack for the whole run. A Load Rom command during that run arrives here a second time through
// RomRun's message pump, takes the early return, and leaves the outer loop to open the next
// dialog.
static void WinLoadRom() {
    if (run_loop.active) {
        // No second run inside a run: the current run ends first, and the
        // dialog opens once it has (back in the command that started it).
        app.load_pending = 1;
        run_quit = 1;
        return;
    }
    do {
        // Cleared before the dialog opens, so that a request made during the coming run is still
        // set when the loop condition is tested.
        app.load_pending = 0;
        RomOpenDialog(main_hwnd);
        DSoundClear();
        // A quit taken during the run ends the program instead.
        if (run_loop.quit_seen) app.load_pending = 0;
    } while (app.load_pending);
}

static void WinCommand(int id) {
    const HostWindowOps& ops = Ops();
    switch (id) {
        case kCmdLoadRom: WinLoadRom(); break;
        // Only asks for the end: RomRun tests the flag at the top of its loop, finishes the
        // current frame and then releases the ROM itself.
        case kCmdFreeRom: run_quit = 1; break;
        case kCmdExit: ops.post_quit(); break;
        case kCmdSound:
            // The setting is flipped first and the mark is copied from it, so menu and setting
            // agree from the first use on. Switching off also clears the sound buffer.
            config.sound_enabled = !config.sound_enabled;
            app.sound_checked = config.sound_enabled != 0;
            ops.menu_check(main_hwnd, kCmdSound, app.sound_checked);
            if (!config.sound_enabled) DSoundClear();
            break;
        case kCmdZ80None:
        case kCmdZ80Core:
            // The two Z80 items act as a radio pair: exactly one is marked after either command,
            // although neither is marked at program start.
            app.z80_none_checked = id == kCmdZ80None;
            app.z80_core_checked = id == kCmdZ80Core;
            ops.menu_check(main_hwnd, kCmdZ80None, app.z80_none_checked);
            ops.menu_check(main_hwnd, kCmdZ80Core, app.z80_core_checked);
            config.z80_enabled = 1;
            break;
        case kCmdAbout:
            app.about_shown++;
            HostMessageBox(nullptr,
                           "Tolvane .52\n\nAn emulator of the Sega Genesis / Mega Drive, with partial "
                           "Sega CD support.\n\nKeys: arrows, A, S, D and Enter play pad 1; Esc stops the "
                           "ROM; F2 grey picture; + and - frame skip; Alt+Enter full screen.\n\n"
                           "See the README that comes with the program to learn more.",
                           kProgramTitle);
            break;
        default: break;  // the System items, Video and CD-ROM do nothing
    }
}

static void WinKeyDown(int key) {
    switch (key) {
        case kVkTab:
            // The reset applies only while a machine is running; outside a run Tab does nothing.
            if (run_loop.active) MainCPUReset();
            break;
        case kVkEscape: run_quit = 1; break;
        case kVkF1:
            // Sega CD for the next run; during a Sega CD run also the NOP
            // patch of PRG-RAM (nothing is written while no run holds it).
            config.system = 2;
            SegaCDKeyPatch();
            break;
        case kVkF2:
            // Any nonzero value counts as on, so the result is always 0 or 1. All palette entries
            // are then marked dirty, since colours already converted would otherwise keep their
            // old look.
            config.grayscale = 1 - (config.grayscale != 0);
            PaletteMarkAllDirty();
            break;
        case kVkF8: video.blit_offset_x++; break;
        case kVkF9:
            // The offsets stop at 0 going down, but the F8 and F11 steps have no upper limit here.
            if (video.blit_offset_x > 0) video.blit_offset_x--;
            break;
        case kVkF11: video.blit_offset_y++; break;
        case kVkF12:
            if (video.blit_offset_y > 0) video.blit_offset_y--;
            break;
        default: break;
    }
}

static void WinChar(int character) {
    // Only the low 16 bits carry the character. '=' counts as '+', so on a US layout the key works
    // without Shift.
    switch (character & 0xFFFF) {
        case '+':
        case '=':
            // Keeps the frame skip within 0 to 20, the same range RomRun enforces when a run
            // starts.
            if (config.frame_skip < 20) config.frame_skip++;
            break;
        case '-':
            if (config.frame_skip > 0) config.frame_skip--;
            break;
        default: break;
    }
}

int WinProcMain(const HostMsg& message) {
    switch (message.kind) {
        // Closing only posts the quit message; the window stays until the program's shutdown, and
        // a ROM still running ends through RomRun's own handling of quit.
        case HostMsgKind::kClose: Ops().post_quit(); break;
        case HostMsgKind::kCommand: WinCommand(message.value); break;
        case HostMsgKind::kKeyDown: WinKeyDown(message.value); break;
        case HostMsgKind::kChar: WinChar(message.value); break;
        case HostMsgKind::kSysKeyUp:
            if (message.value == kVkReturn) WinToggleFullscreen();
            break;
        default: break;
    }
    return 0;
}

int WinDispatchMessage(const HostMsg& message) {
    // The null test matters: once the splash is gone splash_hwnd is null, and a message that
    // carries no window must go to the main procedure, not match the splash.
    if (splash_hwnd && message.window == splash_hwnd) return WinProcSplash(message);
    return WinProcMain(message);
}

int WinMain(HostInstance* instance, HostInstance*, const char*, int) {
    const HostWindowOps& ops = Ops();
    app_instance = instance;
    WinRegisterClasses();
    WinCreateSplash();
    ConfigSetDefaults();
    WinInitHook();
    // The main window must exist before DSoundInit, which is given its handle.
    WinCreateMain(0, 0);
    ConInit();
    DSoundInit(main_hwnd);
    SoundInit();
    // Holds the splash on screen for two seconds. Messages arriving meanwhile stay queued for the
    // main loop.
    ops.sleep_ms(2000);
    ops.destroy_window(splash_hwnd);
    // Must be cleared after the destroy, or WinDispatchMessage would go on comparing messages with
    // a dead handle.
    splash_hwnd = nullptr;
    // The main loop waits for each message instead of polling.
    while (true) {
        HostMsg message;
        if (!ops.peek_message(&message)) {
            ops.wait_message();
            continue;
        }
        // A quit taken during a run also arrives here, because RomRun posts it again before it
        // returns.
        if (message.kind == HostMsgKind::kQuit) break;
        WinDispatchMessage(message);
    }
    SoundShutdown();
    DSoundRelease();
    ConShutdown();
    WinExitHook();
    return 0;
}
