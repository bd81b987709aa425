// Table disassembler handlers: jmp, jsr, bsr, tas and illegal, lea, pea and
// swap, the one-operand group, the immediate group and the two-operand forms
// with their register-mode alternatives (addx, subx, abcd, sbcd, cmpm, exg).
#include <cstdio>
#include <cstring>

#include "debugger/disasm_handlers.h"

// Turns jumps, calls, lea, pea and the one-operand, immediate and two-operand arithmetic and logic
// opcodes into text in disasm.text. DisasmOne has already fetched the opcode, so a handler decodes
// fields of disasm.opcode, has its operand formatted into disasm.ea_text and prints a literal
// padded so that operands start in column 8. Where a register mode in the operand field means
// another instruction, the handler passes control to the one that prints it. Fetches advance
// disasm.pc, so immediates and operand words must be consumed in instruction order.
#define TEXT_PRINT(...) std::snprintf(disasm.text, sizeof disasm.text, __VA_ARGS__)

namespace {

// Bits 11-9 are a register number in the two-operand forms but the operation number in the
// one-operand and immediate groups.
unsigned RegX() { return (disasm.opcode >> 9) & 7; }
unsigned RegY() { return disasm.opcode & 7; }
unsigned SizeField() { return (disasm.opcode >> 6) & 3; }   // 0 byte, 1 word, 2 long

// Six-character literals of the one-operand group, by bits 11-9 and size.
const char* UnaryLiteral() {
    static constexpr const char* kNames[8][3] = {
        {"negx.b", "negx  ", "negx.l"}, {"clr.b ", "clr   ", "clr.l "},
        {"neg.b ", "neg   ", "neg.l "}, {"not.b ", "not   ", "not.l "},
        {"??????", "??????", "??????"}, {"tst.b ", "tst   ", "tst.l "},
        {"??????", "??????", "??????"}, {"??????", "??????", "??????"}};
    unsigned size = SizeField();
    // Size 3 has no column of its own and falls back to entry 0, which keeps the index inside the
    // row.
    return kNames[RegX()][size < 3 ? size : 0];
}

// Five-character literals of the plain operations of lines 0 and 8-D, by size.
const char* SizedLiteral(const char* const (&names)[3], unsigned size) { return names[size < 3 ? size : 0]; }

constexpr const char* kOr[3] = {"or.b ", "or   ", "or.l "};
constexpr const char* kAnd[3] = {"and.b", "and  ", "and.l"};
constexpr const char* kSub[3] = {"sub.b", "sub  ", "sub.l"};
constexpr const char* kAdd[3] = {"add.b", "add  ", "add.l"};
constexpr const char* kEor[3] = {"eor.b", "eor  ", "eor.l"};
constexpr const char* kCmp[3] = {"cmp.b", "cmp  ", "cmp.l"};

// The literal table of a line 8-D opcode.
const char* const (&LineLiterals())[3] {
    switch (disasm.opcode >> 12) {
        case 0x8: return kOr;
        case 0x9: return kSub;
        case 0xB: {
            unsigned opmode = (disasm.opcode >> 6) & 7;
            // Line B holds both compares and eor. Opmodes 4-6 are eor, the others cmp or cmpa:
            // 0xB380 has opmode 6 and takes the kEor table.
            return (opmode >= 4 && opmode <= 6) ? kEor : kCmp;
        }
        case 0xC: return kAnd;
        default: return kAdd;
    }
}

constexpr char kEmptyName[] = "";

}  // namespace

void DisasmOpJmp() {
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("jmp     %s", disasm.ea_text);
}

void DisasmOpJsr() {
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("jsr     %s", disasm.ea_text);
}

void DisasmOpTas() {
    // 0x4AFC is the tas encoding with an immediate operand. It is caught before DisasmFormatEA,
    // since the immediate formatter would fetch a word that belongs to the next instruction.
    if (disasm.opcode == 0x4AFC) {
        TEXT_PRINT("illegal");
        return;
    }
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("tas     %s", disasm.ea_text);
}

void DisasmOpLea() {
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("lea     %s,a%u", disasm.ea_text, RegX());
}

void DisasmOpPeaSwap() {
    DisasmFormatEA(disasm.opcode);
    // Modes 0 and 1 print as swap. Their register formatters fetch nothing, so formatting the
    // operand first leaves disasm.pc in place.
    if ((disasm.opcode & 0x30) == 0) TEXT_PRINT("swap    d%u", RegY());
    else TEXT_PRINT("pea     %s", disasm.ea_text);
}

void DisasmOpBsr() {
    // The base is the address just after the opcode, so it must be saved before a displacement
    // word is fetched.
    uint32_t base = disasm.pc;
    int32_t d = static_cast<int8_t>(disasm.opcode & 0xFF);
    // A zero byte means that the displacement is the next word. With 0x6100 0x0010 at $1000, base
    // is $1002 and the target $1012.
    if (d == 0) d = static_cast<int16_t>(DisasmFetchWord());
    uint32_t target = base + static_cast<uint32_t>(d);
    TEXT_PRINT("%s     ($%06X)", "bsr", static_cast<unsigned>(target));
}

void DisasmOpUnary() {
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("%s  %s", UnaryLiteral(), disasm.ea_text);
}

void DisasmOpImmediate() {
    unsigned operation = RegX();   // 0 ori, 1 andi, 2 subi, 3 addi, 5 eori, 6 cmpi
    unsigned size = SizeField();
    // Operations 4 and 7 have no literal here, because HandlerOf sends them to other handlers; a
    // null entry falls back to kOr.
    static constexpr const char* const* kLiterals[8] = {kOr, kAnd, kSub, kAdd, nullptr, kEor, kCmp, nullptr};
    const char* const* names = kLiterals[operation] ? kLiterals[operation] : kOr;
    const char* literal = names[size < 3 ? size : 0];

    uint32_t value;
    // The immediate stands before the operand's extension words, so it is fetched before
    // DisasmFormatEA runs. A byte immediate still takes a whole word, of which the low half
    // counts.
    if (size == 2) value = DisasmFetchLong();
    else if (size == 0) value = DisasmFetchWord() & 0xFF;
    else value = DisasmFetchWord();

    const char* destination;
    // Operand field 0x3C names a status register here, not an immediate, so the formatter must not
    // run and fetch more words. 0x003C selects ccr and 0x007C selects sr.
    if ((disasm.opcode & 0x3F) == 0x3C) {
        bool logical = operation == 0 || operation == 1 || operation == 5;
        if (logical && size == 0) destination = "ccr";
        else if (logical && size == 1) destination = "sr";
        else destination = kEmptyName;
    } else {
        DisasmFormatEA(disasm.opcode);
        destination = disasm.ea_text;
    }
    if (size == 0) TEXT_PRINT("%s   #$%02X,%s", literal, static_cast<unsigned>(value), destination);
    else if (size == 1) TEXT_PRINT("%s   #$%04X,%s", literal, static_cast<unsigned>(value), destination);
    else TEXT_PRINT("%s   #$%08X,%s", literal, static_cast<unsigned>(value), destination);
}

void DisasmOpEAToReg() {
    unsigned opmode = (disasm.opcode >> 6) & 7;
    DisasmFormatEA(disasm.opcode);
    // Opmodes 3 and 7 are the word and long forms with an address register as destination. 0x91C9
    // has opmode 7 and prints sub.l with a1,a0.
    if (opmode == 3 || opmode == 7) {
        // suba, cmpa, adda: the plain operation's literal, an address register.
        const char* literal = SizedLiteral(LineLiterals(), opmode == 3 ? 1 : 2);
        TEXT_PRINT("%s   %s,a%u", literal, disasm.ea_text, RegX());
        return;
    }
    TEXT_PRINT("%s   %s,d%u", SizedLiteral(LineLiterals(), opmode), disasm.ea_text, RegX());
}

void DisasmOpRegToEA() {
    DisasmFormatEA(disasm.opcode);
    // Modes 0 and 1 are not memory destinations; these encodings belong to the BCD, extend and
    // exchange instructions.
    if ((disasm.opcode & 0x30) == 0) {
        unsigned line = disasm.opcode >> 12;
        unsigned size = SizeField();
        if (line == 0x8) {
            if (size == 0) DisasmOpExtendBcd();
            else DisasmOpNotRecognized();
        } else if (line == 0xC) {
            // In line C, size 0 is abcd and size 1 is exg between registers of one kind. Size 2
            // does not get here through the table, which gives it to DisasmOpAndLong.
            if (size == 0) DisasmOpExtendBcd();
            else DisasmOpExg();
        } else {
            DisasmOpExtendBcd();   // addx, subx
        }
        return;
    }
    TEXT_PRINT("%s   d%u,%s", SizedLiteral(LineLiterals(), SizeField()), RegX(), disasm.ea_text);
}

void DisasmOpEor() {
    DisasmFormatEA(disasm.opcode);
    // Only mode 1 turns into cmpm. Mode 0 stays eor, which may have a data register as
    // destination.
    if ((disasm.opcode & 0x38) == 8) {
        DisasmOpCmpm();
        return;
    }
    TEXT_PRINT("%s   d%u,%s", SizedLiteral(kEor, SizeField()), RegX(), disasm.ea_text);
}

void DisasmOpAndLong() {
    DisasmFormatEA(disasm.opcode);
    // Mode 1 in this slot exchanges a data register with an address register.
    if ((disasm.opcode & 0x38) == 8) {
        DisasmOpExgDataAddr();
        return;
    }
    TEXT_PRINT("%s   d%u,%s", "and.l", RegX(), disasm.ea_text);
}

void DisasmOpExtendBcd() {
    unsigned line = disasm.opcode >> 12;
    // Bit 3 chooses predecrement memory operands over data registers. The source is the low
    // register field and prints first: 0xD308 gives addx.b with -(a0),-(a1).
    bool memory = (disasm.opcode & 8) != 0;
    if (line == 0x8 || line == 0xC) {
        const char* literal = line == 0x8 ? "sbcd" : "abcd";
        if (memory) TEXT_PRINT("%s    -(a%u),-(a%u)", literal, RegY(), RegX());
        else TEXT_PRINT("%s    d%u,d%u", literal, RegY(), RegX());
        return;
    }
    static constexpr const char* kAddx[3] = {"addx.b", "addx  ", "addx.l"};
    static constexpr const char* kSubx[3] = {"subx.b", "subx  ", "subx.l"};
    unsigned size = SizeField();
    const char* literal = (line == 0xD ? kAddx : kSubx)[size < 3 ? size : 0];
    if (memory) TEXT_PRINT("%s  -(a%u),-(a%u)", literal, RegY(), RegX());
    else TEXT_PRINT("%s  d%u,d%u", literal, RegY(), RegX());
}

void DisasmOpCmpm() {
    TEXT_PRINT("%s   (a%u)+,(a%u)+", SizedLiteral(kCmp, SizeField()), RegY(), RegX());
}

void DisasmOpExg() {
    // One bit sets the kind of both registers. Unlike the extend forms, the register from bits
    // 11-9 prints first: 0xC141 gives d0,d1.
    char kind = (disasm.opcode & 8) ? 'a' : 'd';
    TEXT_PRINT("exg     %c%u,%c%u", kind, RegX(), kind, RegY());
}

void DisasmOpExgDataAddr() { TEXT_PRINT("exg     d%u,a%u", RegX(), RegY()); }

void DisasmOpNotRecognized() { TEXT_PRINT("*** NOT RECOGNIZED ***"); }
