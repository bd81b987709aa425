// The run loop: runs one ROM from load to release, frame after frame,
// pumping the window messages itself and turning the keyboard into pad 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include "include/machine.h"

constexpr int kRunTitleSize = 52;
constexpr const char* kProgramTitle = "Tolvane .52";

struct RunLoopState {
    int active;                 // 1 while RomRun runs
    int quit_seen;              // 1 when the run ended on the quit message
    int paced;                  // 1: frames are paced to 60 per second (the desktop program)
    uint32_t frames;            // frames since the last rate computation
    uint32_t last_time;         // clock at the last rate computation
    uint32_t fps;               // rate shown in the title
    uint64_t next_frame_us;     // pacing: when the next frame is due (microseconds of the clock)
    char title[kRunTitleSize];  // the window title text
};

extern RunLoopState run_loop;
extern void (*machine_init)();
extern void (*machine_frame)();
extern void (*machine_shutdown)();

// Runs the file at path (in its on-disk case); returns 0 when the run ends,
// -1 when a run is already in progress (no second run inside a run).
int RomRun(const char* path);

// Pad word 1 from the key state: active low, TH-high byte in bits 7-0,
// TH-low byte in bits 15-8.
uint32_t RunPadWord(bool (*key_down)(int virtual_key));
// The descriptor for a system type; null for a system that cannot run.
const MachineDescriptor* RunMachineFor(int system);
// Formats the window title into a buffer of `size` bytes (cut, never overrun).
void RunFormatTitle(char* buffer, size_t size, uint32_t fps, int frame_skip, int offset_x, int offset_y);
// One frame's wait of the paced desktop loop.
void RunPace();
