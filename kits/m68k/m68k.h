// The 68000 kit: an interpreter of the Motorola 68000 instruction set over a
// CPUContext record and the memory lists the system supplies.
//
// The kit holds exactly one live context, `m68k_context`. Every operation acts
// on it; the system copies its own records in and out around each operation.
#pragma once
#include <cstdint>

#include "include/m68k_context.h"

// Exec results besides an instruction address.
constexpr uint32_t kM68kBudgetSpent = 0x80000000u;  // budget used up (or slice released)
constexpr uint32_t kM68kNoFetch = 0x80000001u;      // the PC lies in no fetch range
constexpr uint32_t kM68kHalted = 0xFFFFFFFFu;       // the processor is halted

// M68kInterrupt vector arguments besides 0-255.
constexpr int kM68kAutovector = -1;  // vector 24 + level
constexpr int kM68kSpurious = -2;    // vector 24

extern CPUContext m68k_context;

// Builds the opcode dispatch table and forgets every list look-up table.
int M68kInit();
// Copy a record into / out of the live context.
void M68kSetContext(const CPUContext* context);
void M68kGetContext(CPUContext* context);
// 0 on success; 1 when refused (inside Exec, no supervisor fetch list) or when
// the vectors at 0 and 4 cannot be fetched (then halted); 0xFFFFFFFF when the
// new PC is odd (then halted).
uint32_t M68kReset();
// Runs the live context for `budget` cycles; see the kM68k* results, or the
// 24-bit address of a RESET instruction when the context has no reset handler.
uint32_t M68kExec(int budget);
// 0 queued, 1 level already pending, 2 bad argument.
int M68kInterrupt(int level, int vector);
uint32_t M68kTakeCycles();
uint32_t M68kReadCycles();
uint32_t M68kReadPC();
// The word at a 24-bit address through the supervisor fetch list of the live
// context, or 0xFFFFFFFF when it cannot be fetched.
uint32_t M68kFetchWord(uint32_t address);
void M68kReleaseSlice();
void M68kFlushInterrupts();
