// The Genesis machine: its descriptor and the 262-line frame scheduler.
#pragma once
#include <cstdint>

#include "include/machine.h"

// 1 ends the run at the end of the current pass of the run loop; cleared by
// the machine start.
extern int run_quit;

// Frame constants: 262 lines, 0-223 visible. The main 68000 runs 40 + 448
// cycles on a visible line and 488 on a blank one; the Z80 runs 511 a line
// and 32 more after its interrupt.
constexpr int kGenesisLines = 262;
constexpr int kGenesisVisibleLines = 224;
constexpr int kGenesisMainFirstSlice = 40;
constexpr int kGenesisMainSecondSlice = 448;
constexpr int kGenesisMainBlankSlice = 488;
constexpr int kGenesisZ80Slice = 511;
constexpr int kGenesisZ80AfterInterrupt = 32;
constexpr int kGenesisMainCyclesPerFrame = kGenesisLines * kGenesisMainBlankSlice;      // 127856
constexpr int kGenesisZ80CyclesPerFrame =
    kGenesisLines * kGenesisZ80Slice + kGenesisZ80AfterInterrupt;                      // 133914

// Starts the machine: Z80 bus to the 68000, mapper copy, work RAM, Z80,
// main 68000, VDP. Every failure ends the process through an error box.
void GenesisInit();
// Emulates one frame.
void GenesisFrame();
// Stops the machine and frees its memories.
void GenesisShutdown();
// The per-line render hook of skipped frames: does nothing.
void RenderLineSkip(int line);

extern const MachineDescriptor genesis_machine;
