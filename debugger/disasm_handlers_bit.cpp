// Table disassembler handlers: undefined opcodes, bit operations and movep,
// conditional branches, Scc and DBcc.
#include <cstdio>

#include "debugger/disasm_handlers.h"

// Decodes bit operations, movep, conditional branches, Scc and DBcc into disasm.text, with a
// fallback text for undefined opcodes. Each name comes from an array indexed by an opcode field,
// so the order of the entries is the instruction encoding. Branch targets are worked out from
// disasm.pc as it stands after the opcode, which is why it is saved before any displacement is
// fetched.
#define TEXT_PRINT(...) std::snprintf(disasm.text, sizeof disasm.text, __VA_ARGS__)

namespace {

constexpr const char* kBccNames[16] = {"bra", "bsr", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                       "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
constexpr const char* kSccNames[16] = {"st ", "sf ", "shi", "sls", "scc", "scs", "sne", "seq",
                                       "svc", "svs", "spl", "smi", "sge", "slt", "sgt", "sle"};
constexpr const char* kDbccNames[16] = {"dbt ", "dbra", "dbhi", "dbls", "dbcc", "dbcs", "dbne", "dbeq",
                                        "dbvc", "dbvs", "dbpl", "dbmi", "dbge", "dblt", "dbgt", "dble"};
constexpr const char* kBitNames[4] = {"btst", "bchg", "bclr", "bset"};

unsigned Condition() { return (disasm.opcode >> 8) & 0xF; }
unsigned RegX() { return (disasm.opcode >> 9) & 7; }
unsigned RegY() { return disasm.opcode & 7; }

}  // namespace

void DisasmOpUnrecognized() { TEXT_PRINT("unrecognized"); }

void DisasmOpBitReg() {
    uint16_t op = disasm.opcode;
    // Mode 1 is not an operand of the bit operations; it marks movep.
    if (((op >> 3) & 7) == 1) {
        // movep: the displacement is printed like a d16(An) operand.
        int32_t d = static_cast<int16_t>(DisasmFetchWord());
        // Since d is 32 bits wide, the lowest word value can be negated too: 0x8000 prints as
        // -$8000.
        if (d < 0) std::snprintf(disasm.ea_text, sizeof disasm.ea_text, "-$%04X(a%u)", static_cast<unsigned>(-d), RegY());
        else std::snprintf(disasm.ea_text, sizeof disasm.ea_text, "+$%04X(a%u)", static_cast<unsigned>(d), RegY());
        const char* size = (op & 0x40) ? ".l" : "  ";
        // Bit 7 set means register to memory, and bit 6 set means long: 0x01C8 is movep.l with d0
        // as the source.
        if (op & 0x80) TEXT_PRINT("movep%s d%u,%s", size, RegX(), disasm.ea_text);
        else TEXT_PRINT("movep%s %s,d%u", size, disasm.ea_text, RegX());
        return;
    }
    DisasmFormatEA(op);
    TEXT_PRINT("%s    d%u,%s", kBitNames[(op >> 6) & 3], RegX(), disasm.ea_text);
}

void DisasmOpBitImm() {
    // The bit number precedes the operand's extension words, so it is fetched first.
    unsigned bit = DisasmFetchWord() & 0xFF;
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("%s    #$%02X,%s", kBitNames[(disasm.opcode >> 6) & 3], bit, disasm.ea_text);
}

void DisasmOpBcc() {
    uint32_t base = disasm.pc;
    int32_t d = static_cast<int8_t>(disasm.opcode & 0xFF);
    // A zero byte calls for a word displacement. 0x60FE at $1000 needs none: base $1002 minus 2
    // gives $1000.
    if (d == 0) d = static_cast<int16_t>(DisasmFetchWord());
    uint32_t target = base + static_cast<uint32_t>(d);
    TEXT_PRINT("%s     ($%06X)", kBccNames[Condition()], static_cast<unsigned>(target));
}

void DisasmOpSccDbcc() {
    DisasmFormatEA(disasm.opcode);
    // Mode 1 is DBcc, whose displacement is a full word. 0x51C8 0xFFFC at $1000 has base $1002 and
    // prints dbra with d0 and target $000FFE.
    if (((disasm.opcode >> 3) & 7) == 1) {
        uint32_t base = disasm.pc;
        int32_t d = static_cast<int16_t>(DisasmFetchWord());
        uint32_t target = base + static_cast<uint32_t>(d);
        TEXT_PRINT("%s    d%u,($%06X)", kDbccNames[Condition()], RegY(), static_cast<unsigned>(target));
        return;
    }
    TEXT_PRINT("%s     %s", kSccNames[Condition()], disasm.ea_text);
}
