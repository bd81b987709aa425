// The main 68000: its context record and the operations the machine uses on
// it. Every operation copies `maincpu` into the 68000 kit's live context,
// acts, and copies the live context back, so between operations `maincpu`
// holds the processor's state - except inside a hold (MainCPUHold below),
// where the live context is the state until the release copies it out.
#pragma once
#include <cstdint>

#include "include/m68k_context.h"
#include "kits/m68k/m68k.h"

extern CPUContext maincpu;
extern int maincpu_core;   // the core number handed to MainCPUInit (always 0)

// Builds `maincpu` for the machine being started: memory lists by system
// type, ROM image to host word order (and into the bank mapper's copy when
// the mapper is on), reset from the vectors at 0 and 4.
void MainCPUInit(int core);
// Runs one slice of `cycles` cycles, starting from a zero cycle count.
int MainCPUExec(int cycles);
// Requests an interrupt by kind: 0 V-interrupt (level 6), 1 H-interrupt
// (level 4), 2 level 2; any other kind requests nothing. Autovectored.
int MainCPUInterrupt(int kind);
// The frame's hold on the processor. MainCPUHold copies `maincpu` in once;
// until MainCPURelease copies the live context back out, MainCPUExec and
// MainCPUInterrupt act on the live context without
// copies, so a run of operations costs one pair of copies in all. While held,
// nothing else may use the kit or read `maincpu`: the Genesis frame holds the
// processor around its 262 lines only, whose VDP, sound and render steps
// touch neither. Each does nothing when the hold is already in that state;
// MainCPUInit drops a hold left over from an interrupted run.
void MainCPUHold();
void MainCPURelease();
// MainCPUExec on the held processor, for the frame's own slices: one slice
// of `cycles` cycles from a zero cycle count, without the hold check.
inline void MainCPUExecHeld(int cycles) {
    M68kTakeCycles();
    M68kExec(cycles);
}
// Resets the processor from its vectors (result not reported).
void MainCPUReset();
// The RESET instruction's hook: does nothing, so RESET only costs its cycles.
void MainCPUResetHandler();

// PC read through the kit; leaves `maincpu` loaded as the live context.
uint32_t MainCPUGetPC();
// The setters write the record; the kit sees them at the next copy in.
void MainCPUSetPC(uint32_t value);
uint32_t MainCPUGetSR();
void MainCPUSetSR(uint16_t value);
uint32_t MainCPUGetAReg(int n);
void MainCPUSetAReg(int n, uint32_t value);
uint32_t MainCPUGetDReg(int n);
void MainCPUSetDReg(int n, uint32_t value);
// The kit's cycle count of whatever context is live, without a copy in.
uint32_t MainCPUReadCycles();
int MainCPUGetCore();
