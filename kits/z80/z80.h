// The Z80 kit: an interpreter of the full Zilog Z80 instruction set
// (documented and undocumented opcodes, flag bits 3 and 5, MEMPTR, the Q
// latch, R, IFF1/IFF2, interrupt modes, HALT) over one live context.
//
// Memory: data reads and writes go through the context's memory lists; the
// first entry whose range holds the address serves it (a null handler means
// a direct access at host + (address - low)). Instruction fetches, stack
// pushes and pops and the mode-2 vector read are done directly at
// base + address below kZ80KitDirectLimit (the 8 KB that base points at);
// at that limit and above they go through the memory lists as well, so no
// access ever leaves the memory the system handed over. A data address no
// entry covers is accessed at base + address below the limit, and reads
// 0xFF / ignores writes above it. Where the first entry is plain memory from
// address 0, or is the machine's own Z80MemRead / Z80MemWrite (whose RAM
// below 0x2000 is the memory at base), the kit accesses those bytes itself
// without calling anything; the result is the same.
//
// Ports: a port is looked up in the port lists by its number (the low 8 bits
// of the 16-bit I/O address); the handler receives the whole 16-bit address
// (the upper byte is what the instruction puts on A8-A15). A port no entry
// covers reads 0xFF and ignores writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include "z80_context.h"

constexpr uint32_t kZ80KitDirectLimit = 0x2000;
constexpr uint32_t kZ80KitExecDone = 0x80000000u;

// A register pair; the host is little-endian, so `b.l` is the low byte.
union Z80Pair {
    uint16_t w;
    struct {
        uint8_t l;
        uint8_t h;
    } b;
};

// The registers and interrupt state of the live Z80.
struct Z80KitRegs {
    // Looked at together (one aligned 64-bit word) between instructions
    // that may have set them and after calls to handlers: any of them sends
    // the slice loop through its slow path.
    uint8_t halted;                      // 1 after HALT until an interrupt or a reset
    uint8_t int_pending;                 // a maskable interrupt waits to be taken
    uint8_t reset_hit;                   // Z80KitReset was called while running
    uint8_t ei;                          // 1: the last instruction was EI (interrupts wait one more)
    uint8_t p;                           // 1: the last instruction was LD A,I or LD A,R
    uint8_t fill[3];                     // always 0
    Z80Pair af, bc, de, hl;
    Z80Pair ix, iy, sp, pc;
    Z80Pair wz;                          // MEMPTR
    Z80Pair af_alt, bc_alt, de_alt, hl_alt;
    uint8_t i;
    uint8_t r;                           // M1 counter: its bits 0-6 are R's (read R with Z80KitGetR)
    uint8_t r7;                          // bit 7 of R, as last written
    uint8_t im;                          // interrupt mode 0, 1 or 2
    uint8_t iff1;
    uint8_t iff2;
    uint8_t q;                           // flags produced by the last instruction, 0 if it set none
    uint8_t int_bus;                     // its bus byte
    uint8_t running;                     // 1 while Z80KitExec executes
    int32_t cycles_left;                 // budget left in the current slice (negative: overrun)
    uint32_t instructions;               // instructions executed by Z80KitExec (wraps)
};
static_assert(sizeof(Z80KitRegs) <= sizeof(Z80Context::kit_state),
              "the kit's registers travel in the context's kit state");
static_assert(offsetof(Z80KitRegs, halted) == 0 && offsetof(Z80KitRegs, fill) == 5,
              "halted, int_pending, reset_hit, ei, p and fill form one 64-bit word");

// The single live context.
struct Z80KitLive {
    Z80Context context;                  // lists and base as handed over
    alignas(8) Z80KitRegs regs;          // the live registers (kit state of the context)
    // When a list's first entry is a handler over the whole address space,
    // every access goes straight to it (the list walk would always end there).
    Z80MemReadHandler whole_read;
    const Z80MemoryRange* whole_read_entry;
    Z80MemWriteHandler whole_write;
    const Z80MemoryRange* whole_write_entry;
    // Plain memory that the kit reads and writes itself: data addresses
    // below read_plain_end / write_plain_end (0: none) are bytes of
    // read_plain / write_plain.
    const uint8_t* read_plain;
    uint32_t read_plain_end;
    uint8_t* write_plain;
    uint32_t write_plain_end;
    // The context is the machine's own (Z80 glue): its RAM at base, its
    // memory and port handlers over the whole ranges. The slice loop then
    // calls those handlers directly.
    bool machine;
};

extern Z80KitLive z80_kit;

// Nothing to set up; kept for the system's start sequence.
void Z80KitInit();
// Copies the record into the live context (its kit state included).
void Z80KitSetContext(const Z80Context* context);
// Resets the live Z80. Safe from inside a memory or port handler: the
// instruction in progress completes, the reset is applied again after it and
// the slice ends.
void Z80KitReset();
// Runs for `budget` cycles (an instruction that crosses the end is finished
// and its excess is taken from the next slice). Returns kZ80KitExecDone.
uint32_t Z80KitExec(int budget);
// Maskable interrupt with a bus byte: ends a HALT; taken at once when
// interrupts are enabled (and not held by a preceding EI), otherwise left
// pending until they are.
uint32_t Z80KitInterrupt(int bus_byte);
// The R register: bit 7 as last written, bits 0-6 counting M1 cycles.
uint8_t Z80KitGetR();
void Z80KitSetR(uint8_t value);
// Executes exactly one instruction (or one HALT cycle of 4 T-states) and
// returns its T-states; takes no pending interrupt.
int Z80KitStep();
// Takes a pending interrupt now if interrupts allow it; returns the T-states
// spent (0 if none was taken).
int Z80KitTakeInterrupt();
