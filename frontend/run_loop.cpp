// The run loop and the keyboard pad.
#include "frontend/run_loop.h"
#include <cstdio>
#include "core/genesis.h"
#include "core/io.h"
#include "frontend/app.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "frontend/video_output.h"
#include "include/config.h"
#include "platform/window.h"
#include "segacd/segacd.h"
#include "sound/dsound.h"
#include "sound/sound.h"
#include "video/tile_draw.h"
#include "video/vdp.h"

RunLoopState run_loop;
// RomRun points these three at the chosen machine's functions at the start of each run; they are
// null until the first one.
void (*machine_init)() = nullptr;
void (*machine_frame)() = nullptr;
void (*machine_shutdown)() = nullptr;

// The console's frame period in microseconds (60 frames a second).
constexpr uint64_t kFramePeriodUs = 1000000 / 60;
// Falling behind by more than this restarts the pacing from now.
constexpr uint64_t kPaceSlackUs = 100000;
// The longest wait for the sound stream before the frame goes on anyway.
constexpr uint32_t kSoundWaitMs = 200;

// Builds both bytes with a 1 for each key that is up. With nothing pressed the word is 0x3F7F;
// holding only A clears bit 4 of the upper byte and gives 0x2F7F. The directions appear in both
// bytes.
uint32_t RunPadWord(bool (*key_down)(int)) {
    auto up = [key_down](int key) -> uint32_t { return key_down(key) ? 0u : 1u; };
    uint32_t low = 0x40 | up(kVkD) << 5 | up(kVkS) << 4 | up(kVkRight) << 3 | up(kVkLeft) << 2 |
                   up(kVkDown) << 1 | up(kVkUp);
    uint32_t high = up(kVkReturn) << 5 | up(kVkA) << 4 | up(kVkRight) << 3 | up(kVkLeft) << 2 |
                    up(kVkDown) << 1 | up(kVkUp);
    return high << 8 | low;
}

// System 3, which the loader sets for 32X images, falls through to null like any unknown value.
const MachineDescriptor* RunMachineFor(int system) {
    if (system == 1) return &genesis_machine;
    if (system == 2) return &segacd_machine;
    return nullptr;
}

void RunFormatTitle(char* buffer, size_t size, uint32_t fps, int frame_skip, int offset_x, int offset_y) {
    std::snprintf(buffer, size, "%s %03d FPS FS:%u (%u:%u)", kProgramTitle, static_cast<int>(fps),
                  static_cast<unsigned>(frame_skip), static_cast<unsigned>(offset_x), static_cast<unsigned>(offset_y));
}

void RunPace() {
    const HostWindowOps& ops = HostWindowOpsInUse();
    if (config.sound_enabled && dsound.object) {
        // Sound on: the stream's play position paces the frames; the
        // segment to be written next must not be the one playing.
        uint32_t start = ops.clock_ms();
        while (DSoundPollSegment() == 0 && ops.clock_ms() - start < kSoundWaitMs) ops.sleep_ms(1);
        // Clears the timed schedule, so that pacing starts afresh if sound is switched off during
        // the run.
        run_loop.next_frame_us = 0;
        return;
    }
    uint64_t now = static_cast<uint64_t>(ops.clock_ms()) * 1000;
    // The schedule restarts on the first frame, after a delay of more than 100 ms, or when the
    // clock has jumped back. Otherwise a long pause would be followed by a burst of unpaced
    // frames.
    if (run_loop.next_frame_us == 0 || now > run_loop.next_frame_us + kPaceSlackUs ||
        run_loop.next_frame_us > now + kPaceSlackUs)
        run_loop.next_frame_us = now;
    // The due time advances by a fixed 16666 microseconds, not from the present, so rounding
    // errors do not add up. Starting at 5000000, the first frame is due at 5016666 and sleeps 16
    // ms; the lost 666 microseconds count towards the next wait.
    run_loop.next_frame_us += kFramePeriodUs;
    if (run_loop.next_frame_us > now) {
        uint64_t wait_ms = (run_loop.next_frame_us - now) / 1000;
        if (wait_ms > 0) ops.sleep_ms(static_cast<uint32_t>(wait_ms));
    }
}

int RomRun(const char* path) {
    // Refused before anything is loaded, since RomLoad would replace rom_data under the running
    // machine.
    if (run_loop.active) return -1;
    const HostWindowOps& ops = HostWindowOpsInUse();
    // Must come before the machine is chosen: with config.system at 0, the loader sets the type
    // from the image.
    RomLoad(path);
    const MachineDescriptor* machine = RunMachineFor(config.system);
    if (!machine) MsgInternalError("Unknown system type (config.system = %d)\n", config.system);
    MsgDebug(config.system == 1 ? "System: Genesis, " : "System: CD, ");
    machine_init = machine->init;
    machine_frame = machine->frame;
    machine_shutdown = machine->shutdown;
    if (config.frame_skip < 0) {
        config.frame_skip = 0;
        config.frame_skip_count = 0;
    } else if (config.frame_skip > 20) {
        config.frame_skip = 20;
        config.frame_skip_count = 20;
    }
    run_loop.active = 1;
    // The run counts as ended however it is left (a failure ends the
    // process, or a test's exit hook unwinds through here).
    struct ActiveGuard {
        ~ActiveGuard() { run_loop.active = 0; }
    } active_guard;
    run_loop.quit_seen = 0;
    run_loop.frames = 0;
    // Starting from 0 makes the first measurement span the clock's whole value, normally over a
    // second, so the first frame usually just starts a fresh measuring period.
    run_loop.last_time = 0;
    run_loop.fps = 0;
    run_loop.next_frame_us = 0;
    machine_init();
    VideoInit(0);
    RenderSetTileSource(vdp.vram, vdp.regs);
    while (run_quit == 0) {
        HostMsg message;
        // At most one message is handled per frame, so a long queue is worked off over several
        // frames.
        if (ops.peek_message(&message)) {
            if (message.kind == HostMsgKind::kQuit) {
                // The peek has removed the quit from the queue. It is posted again so that
                // WinMain's loop receives it once the run has unwound.
                ops.post_quit();
                run_loop.quit_seen = 1;
                run_quit = 1;
            } else {
                WinDispatchMessage(message);
            }
        }
        pad_state[0] = RunPadWord(ops.key_down);
        // Pad 2 always reads as all bits set, meaning nothing is pressed.
        pad_state[1] = 0xFFFF;
        machine_frame();
        SoundUpdateFrame();
        run_loop.frames++;
        uint32_t now = ops.clock_ms();
        uint32_t elapsed = now - run_loop.last_time;
        if (elapsed > 1000) {
            // 61 frames in 1010 ms give 61000 / 1010 = 60. The rate refreshes about once a second
            // and holds its value in between.
            run_loop.fps = run_loop.frames * 1000 / elapsed;
            run_loop.last_time = ops.clock_ms();
            run_loop.frames = 0;
        }
        RunFormatTitle(run_loop.title, sizeof run_loop.title, run_loop.fps, config.frame_skip, video.blit_offset_x,
                       video.blit_offset_y);
        ops.set_title(main_hwnd, run_loop.title);
        // Counts down and reloads below zero. With a frame skip of 2 the counter runs 2, 1, 0, 2,
        // a cycle of three frames; with 0 it stays at 0.
        if (--config.frame_skip_count < 0) config.frame_skip_count = config.frame_skip;
        // No wait once a quit is requested, so the run ends without a last delay.
        if (run_loop.paced && run_quit == 0) RunPace();
    }
    VideoShutdown();
    // The machine shuts down before RomFree, so the image is still in memory while it does.
    machine_shutdown();
    RomFree();
    return 0;
}
