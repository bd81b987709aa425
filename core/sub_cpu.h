// The Sega CD's sub 68000. It runs the sub program out of PRG-RAM on the same
// 68000 kit as the main CPU: its state lives in `subcpu`, and every operation
// copies that record into the kit's live context and back.
//
// The sub CPU runs a slice only while the main CPU neither holds its bus nor
// holds it in reset (main gate-array byte 0x01 bits 1 and 0). A sub reset the
// main CPU asked for is made at the next slice or interrupt request.
#pragma once
#include <cstdint>

#include "include/m68k_context.h"

extern CPUContext subcpu;
// Where SubCPUInterrupt keeps the live context while it works on `subcpu`.
extern CPUContext cpu_scratch;
// The core number handed to SubCPUInit (always 0; nonzero ends the process).
extern int subcpu_disabled;
// Per-slice execution and interrupt request by kind (3-7), set by SubCPUInit;
// null before the first Sega CD start.
extern int (*subcpu_exec)(int cycles);
extern int (*subcpu_interrupt)(int kind);

// The sub memory lists: PRG-RAM 0x000000-0x07FFFF direct; word RAM fetched
// directly at 0x080000-0x0BFFFF, data at 0x080000-0x0DFFFF through the sub
// bus handlers; gate-array registers at 0xFE0000-0xFFFFFF.
extern FetchRange subcpu_fetch_map[3];
extern MemoryRange subcpu_read_byte_map[4];
extern MemoryRange subcpu_read_word_map[4];
extern MemoryRange subcpu_write_byte_map[4];
extern MemoryRange subcpu_write_word_map[4];

// Builds `subcpu` over the current PRG-RAM and word RAM and resets it from
// the PRG-RAM vectors at 0 and 4; a failure ends the process with status 1.
void SubCPUInit(int core);
// One slice: nothing while the bus is held or the sub CPU is held in reset;
// a RESET instruction (or a patched BIOS entry) is stepped over and the rest
// of the slice is run.
int SubCPUExec(int cycles);
// Requests a sub interrupt (autovectored): kind 3 level 1, 4 level 2 (only
// while sub byte 0x33 bit 2 enables it), 5 level 4, 6 level 5, 7 level 6. Safe from
// inside the main CPU's execution: the live context is saved and restored.
int SubCPUInterrupt(int kind);
// Resets the sub CPU (refused by the kit inside an execution) and patches the
// BIOS entries.
void SubCPUReset();

// Register accessors for the BIOS-call handler; they act on the record.
uint32_t SubCPUGetPC();
void SubCPUSetPC(uint32_t value);
uint32_t SubCPUGetSR();
void SubCPUSetSR(uint16_t value);
uint32_t SubCPUGetAReg(int n);
void SubCPUSetAReg(int n, uint32_t value);
uint32_t SubCPUGetDReg(int n);
void SubCPUSetDReg(int n, uint32_t value);
