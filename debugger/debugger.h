// The console debugger: an interactive command loop for one 68000. It works
// on the 68000 kit's live context `m68k_context` while the processor's
// record is copied in: it shows the registers, steps or runs the processor,
// raises interrupts, moves the PC, dumps memory and lists code.
#pragma once
#include <cstdint>

constexpr int kDebugPrintBufSize = 400;
constexpr int kDebugLineSize = 80;

struct DebugState {
    char print_buf[kDebugPrintBufSize];   // DebugPrintf's formatting buffer
    uint32_t dump_addr;                   // address of the next memory dump
    // Most steps "b" takes before it gives up on an address the program
    // does not reach.
    uint32_t break_limit;
    // Test hook: when set, receives every text the debugger hands to the
    // console writer (the writer itself shows it or not, unchanged).
    void (*output_hook)(const char* text);
};

extern DebugState debug;

// The command loop for CPU number `cpu`. `step` (or null: one kit
// instruction) steps the processor; `hardware_dump` (or null) serves "h".
// Returns -1 after "q", 0 after "s" alone, n after "s n".
int DebugCommandLoop(int cpu, int unused1, int unused2, void (*step)(), void (*hardware_dump)());
int DebugReadLine(char* buffer, int length);
int DebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Lists `count` instructions from disasm.pc.
void DebugDisassemble(int count);
// Dumps 128 bytes from the 16-byte row that holds debug.dump_addr.
void DebugDumpMemory();
// Prints the registers and lists the instruction at the PC.
void DebugShowRegisters();

// Entries: copy the processor's record into the kit, run the loop, copy
// the live context back out.
void MainCPUDebug();
void SubCPUDebug();
