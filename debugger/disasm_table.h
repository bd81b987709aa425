// The table disassembler: turns the 68000 instruction at an address of the
// emulated address space into one line of lower-case assembly text.
//
// Dispatch is two table lookups. `disasm.op_table` holds the operand
// formatters (entries 0-63, by the effective-address field), the handlers of
// the opcodes 0x4E40-0x4E7F (entries 64-127) and the instruction handlers
// (entries 128-1151, by opcode >> 6). No handler or formatter takes an
// argument or returns a value: everything travels through the module state.
//
// To disassemble one instruction: point `disasm.pc` at it, set
// `disasm.fetched` to 0, read `disasm.opcode` with DisasmFetchWord and call
// entry 128 + (opcode >> 6). The text is then in `disasm.text` and
// `disasm.pc` is at the next instruction.
#pragma once
#include <array>
#include <cstdint>

using DisasmHandler = void (*)();

constexpr int kDisasmTableSize = 1152;
constexpr int kDisasmGroup4E4xBase = 64;
constexpr int kDisasmHandlerBase = 128;
constexpr int kDisasmTextSize = 80;
// Holds the longest operand text, "*** UNKNOWN EA MODE ***" (23 characters).
constexpr int kDisasmEATextSize = 24;
// Holds the longest register list, all sixteen registers (47 characters).
constexpr int kDisasmRegListSize = 48;

extern const std::array<DisasmHandler, kDisasmTableSize> kDisasmOpTable;
extern const std::array<uint8_t, 1024> kDisasmSizeTable;
extern const std::array<const char*, 16> kDisasmUpperCcNames;

struct DisasmModule {
    const std::array<DisasmHandler, kDisasmTableSize>& op_table;
    const std::array<uint8_t, 1024>& size_table;   // 1 byte, 2 word, 4 long, 0 no size
    uint16_t opcode;                  // first word of the instruction
    uint32_t pc;                      // address of the next word to fetch
    char text[kDisasmTextSize];       // the instruction's text
    char ea_text[kDisasmEATextSize];  // the last formatted operand
    int32_t fetched;                  // bytes fetched for the current instruction

    // State of the upper-case disassembler (its own; it shares nothing above).
    const std::array<const char*, 16>& upper_cc_names;
    char upper_ea_bufs[2][80];
    uint32_t upper_ea_toggle;
};

extern DisasmModule disasm;

// The word at disasm.pc through the 68000 kit's fetch list (0xFFFF where
// nothing can be fetched); advances disasm.pc by 2 and disasm.fetched by 2.
uint16_t DisasmFetchWord();
// Two words, the first as the high half; advances by 4.
uint32_t DisasmFetchLong();
// Returns 0; kept for completeness, no table holds it.
int DisasmNop();

// Calls the operand formatter of an effective-address field (bits 5-0).
inline void DisasmFormatEA(unsigned field) { disasm.op_table[field & 0x3F](); }

// Disassembles the instruction at disasm.pc (the caller's steps above).
void DisasmOne();
