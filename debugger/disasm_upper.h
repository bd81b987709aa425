// The upper-case disassembler: one 68000 or 68010 instruction, handed over as
// an array of words, becomes a line of upper-case text with explicit sizes,
// a hex column of the words it occupies and its length in bytes. It reads
// only the caller's words, never the emulated memory.
#pragma once
#include <cstdint>

// Buffer sizes the caller provides (each with its terminator).
constexpr int kDisasmUpperHexSize = 36;
constexpr int kDisasmUpperTextSize = 71;

// Disassembles the instruction at `words` (the opcode, then at most four
// extension words) of 68000 address `address`. Writes the hex column
// (35 characters) into hex_out, the text into text_out and the empty text
// into extra_out; returns the length in bytes (2 to 10).
int32_t DisasmUpperInstruction(uint32_t address, const uint16_t* words, char* hex_out, char* text_out,
                               char* extra_out);
// Text of one operand (mode in bits 5-3 of `ea`, register in bits 2-0) whose
// extension words start at `words`; size 1 byte, 2 word, other long (for the
// immediate mode); stores the extension bytes used (0, 2 or 4). `base` is the
// address of the word before the operand's first extension word. The text
// lies in one of two alternating buffers.
char* DisasmUpperEA(uint32_t ea, const uint16_t* words, int32_t size, int32_t* ext_bytes, uint32_t base);
// MOVEM register lists with ranges ("D0-D3/A6"), for the normal and the
// predecrement bit order; write nothing at all for a mask of 0. Return the
// end of what they wrote. `dst` needs 36 characters.
char* DisasmUpperRegList(char* dst, uint32_t mask);
char* DisasmUpperRegListPredec(char* dst, uint32_t mask);
