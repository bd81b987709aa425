// Table disassembler handlers: addq and subq, moveq, move, ext and movem with
// the register-list writers, moves to and from sr and ccr, shifts and
// rotates, divide, multiply and chk, nbcd, and the control group
// 0x4E40-0x4E7F.
#include <cstdio>
#include <cstring>

#include "debugger/disasm_handlers.h"

// Decodes data movement, shifts, multiply and divide, and system control opcodes into disasm.text.
// A handler picks its mnemonic from opcode bits, fetches any extension words in stream order and
// combines them with the operand text in disasm.ea_text. That buffer holds one operand at a time,
// so a two-operand move has to save the first before formatting the second. Opcodes 0x4E40-0x4E7F
// go through a second lookup, because they share one slot of the main table.
#define TEXT_PRINT(...) std::snprintf(disasm.text, sizeof disasm.text, __VA_ARGS__)

namespace {

unsigned RegX() { return (disasm.opcode >> 9) & 7; }
unsigned RegY() { return disasm.opcode & 7; }
unsigned SizeField() { return (disasm.opcode >> 6) & 3; }

// Writes the registers named by the mask, bit 0 first, with the register of
// each bit given by `names`; separators between them, none at the end.
void RegListByNames(uint16_t mask, char* out, const char* const (&names)[16]) {
    char* p = out;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(mask & (1u << bit))) continue;
        // The slash goes before each register except the first, so none is left at the end. Mask
        // 0x4009 has bits 0, 3 and 14 and gives d0/d3/a6 with the normal names.
        if (p != out) *p++ = '/';
        *p++ = names[bit][0];
        *p++ = names[bit][1];
    }
    *p = 0;   // at most 16 * 3 - 1 characters and the terminator
}

constexpr const char* kNormalNames[16] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                          "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
// With a predecrement destination the mask is reversed, so bit 0 stands for a7 and bit 15 for d0.
// Mask 0x0003 therefore lists a7/a6.
constexpr const char* kPredecNames[16] = {"a7", "a6", "a5", "a4", "a3", "a2", "a1", "a0",
                                          "d7", "d6", "d5", "d4", "d3", "d2", "d1", "d0"};

}  // namespace

void DisasmRegList(uint16_t mask, char* out) { RegListByNames(mask, out, kNormalNames); }

void DisasmRegListPredec(uint16_t mask, char* out) { RegListByNames(mask, out, kPredecNames); }

const char* DisasmControlRegName(uint16_t ext) {
    // The low 12 bits of the extension word select the control register; the upper four name the
    // general register and are ignored here.
    switch (ext & 0xFFF) {
        case 0x000: return "sfc";
        case 0x001: return "dfc";
        case 0x800: return "usp";
        case 0x801: return "vbr";
        default: return "???";
    }
}

void DisasmOpQuick() {
    static constexpr const char* kAdd[3] = {"add.b", "add  ", "add.l"};
    static constexpr const char* kSub[3] = {"sub.b", "sub  ", "sub.l"};
    DisasmFormatEA(disasm.opcode);
    // The three-bit field holds 1 to 7, and 0 stands for 8: 0x5188 prints sub.l with #8,a0.
    unsigned data = RegX() ? RegX() : 8;
    unsigned size = SizeField();
    const char* literal = ((disasm.opcode & 0x0100) ? kSub : kAdd)[size < 3 ? size : 0];
    TEXT_PRINT("%s   #%u,%s", literal, data, disasm.ea_text);
}

void DisasmOpMoveq() { TEXT_PRINT("moveq   #$%02X,d%u", disasm.opcode & 0xFFu, RegX()); }

void DisasmOpMove() {
    const char* literal;
    switch (disasm.opcode >> 12) {
        case 0x1: literal = "move.b"; break;
        case 0x2: literal = "move.l"; break;
        default: literal = "move  "; break;
    }
    DisasmFormatEA(disasm.opcode);
    char source[kDisasmEATextSize];
    // The next DisasmFormatEA call overwrites disasm.ea_text, so the source text is copied out
    // first. The source is also formatted first because its extension words come first.
    std::memcpy(source, disasm.ea_text, sizeof source);
    // The destination has its register in bits 11-9 and its mode in bits 8-6, the reverse of the
    // source field. This rebuilds the usual mode-then-register order: 0x2080 gives 0x10, which is
    // (a0).
    DisasmFormatEA(((disasm.opcode >> 3) & 0x38) | ((disasm.opcode >> 9) & 7));
    TEXT_PRINT("%s  %s,%s", literal, source, disasm.ea_text);
}

void DisasmOpMovemStore() {
    bool is_long = (disasm.opcode & 0x40) != 0;
    unsigned mode = (disasm.opcode >> 3) & 7;
    // Mode 0 is ext, which has no mask word, so it must return before the fetch below.
    if (mode == 0) {
        TEXT_PRINT(is_long ? "ext.l   d%u" : "ext     d%u", RegY());
        return;
    }
    char list[kDisasmRegListSize];
    // The register mask directly follows the opcode and must be taken before the operand's own
    // extension words.
    uint16_t mask = DisasmFetchWord();
    if (mode == 4) {
        DisasmRegListPredec(mask, list);
        TEXT_PRINT(is_long ? "movem.l %s,-(a%u)" : "movem   %s,-(a%u)", list, RegY());
        return;
    }
    DisasmFormatEA(disasm.opcode);
    DisasmRegList(mask, list);
    TEXT_PRINT(is_long ? "movem.l %s,%s" : "movem   %s,%s", list, disasm.ea_text);
}

void DisasmOpMovemLoad() {
    bool is_long = (disasm.opcode & 0x40) != 0;
    char list[kDisasmRegListSize];
    // The mask comes before the operand words here too, although the operand prints first. Loads
    // always use the normal bit order.
    uint16_t mask = DisasmFetchWord();
    DisasmFormatEA(disasm.opcode);
    DisasmRegList(mask, list);
    TEXT_PRINT(is_long ? "movem.l %s,%s" : "movem   %s,%s", disasm.ea_text, list);
}

void DisasmOpMoveSR() {
    DisasmFormatEA(disasm.opcode);
    // The table sends only values 0 to 3 of bits 11-9 here, so the default case is 3, the move to
    // sr.
    switch (RegX()) {
        case 0: TEXT_PRINT("move    sr,%s", disasm.ea_text); break;
        case 1: TEXT_PRINT("move.b  ccr,%s", disasm.ea_text); break;
        case 2: TEXT_PRINT("move.b  %s,ccr", disasm.ea_text); break;
        default: TEXT_PRINT("move    %s,sr", disasm.ea_text); break;
    }
}

void DisasmOpShiftReg() {
    static constexpr const char* kRight[3] = {"r.b", "r  ", "r.l"};
    static constexpr const char* kLeft[3] = {"l.b", "l  ", "l.l"};
    unsigned size = SizeField();
    // The literal holds only the direction letter and size; the prefix for the kind of shift is
    // added in the switch below.
    const char* literal = ((disasm.opcode & 0x0100) ? kLeft : kRight)[size < 3 ? size : 0];
    char count[16];
    // Bit 5 set takes the count from a data register. Otherwise bits 11-9 are the count itself,
    // with 0 meaning 8. The buffer holds both operands, not just the count.
    if (disasm.opcode & 0x20) {
        std::snprintf(count, sizeof count, "d%u,d%u", RegX(), RegY());
    } else {
        std::snprintf(count, sizeof count, "#$%02X,d%u", RegX() ? RegX() : 8u, RegY());
    }
    // Bits 4-3 select the kind. 0xE348 has kind 1, left, word and count 1, so it prints lsl with
    // #$01,d0.
    switch ((disasm.opcode >> 3) & 3) {
        case 0: TEXT_PRINT("as%s   %s", literal, count); break;
        case 1: TEXT_PRINT("ls%s   %s", literal, count); break;
        case 2: TEXT_PRINT("rox%s  %s", literal, count); break;
        default: TEXT_PRINT("ro%s   %s", literal, count); break;
    }
}

void DisasmOpShiftMem() {
    static constexpr const char* kNames[8] = {"asr ", "asl ", "lsr ", "lsl ", "roxr", "roxl", "ror ", "rol "};
    DisasmFormatEA(disasm.opcode);
    // Bits 10-9 are the kind and bit 8 the direction, so right and left alternate in the array:
    // 0xE7D0 has index 7, rol.
    TEXT_PRINT("%s    %s", kNames[(disasm.opcode >> 8) & 7], disasm.ea_text);
}

void DisasmOpEAReg() {
    DisasmFormatEA(disasm.opcode);
    const char* name;
    switch (disasm.opcode & 0xF1C0) {
        case 0x80C0: name = "divu"; break;
        case 0x81C0: name = "divs"; break;
        case 0xC0C0: name = "mulu"; break;
        case 0xC1C0: name = "muls"; break;
        default: name = "chk "; break;
    }
    TEXT_PRINT("%s    %s,d%u", name, disasm.ea_text, RegX());
}

void DisasmOpNbcd() {
    DisasmFormatEA(disasm.opcode);
    TEXT_PRINT("nbcd.b  %s", disasm.ea_text);
}

// These 64 opcodes agree in their upper ten bits, so the low six choose the handler: 0x4E75 uses
// entry 0x35, DisasmOpFixed, which prints rts.
void DisasmOpGroup4E4x() { disasm.op_table[kDisasmGroup4E4xBase + (disasm.opcode & 0x3F)](); }

void DisasmOpTrap() { TEXT_PRINT("trap    #%u", disasm.opcode & 0xFu); }

// A signed word printed as a sign and its magnitude.
static void SignedWord(char* sign, unsigned* magnitude) {
    // Widening to 32 bits before the negation lets 0x8000 come out as minus $8000.
    int32_t d = static_cast<int16_t>(DisasmFetchWord());
    *sign = d < 0 ? '-' : '+';
    *magnitude = static_cast<unsigned>(d < 0 ? -d : d);
}

void DisasmOpLink() {
    char sign;
    unsigned magnitude;
    SignedWord(&sign, &magnitude);
    TEXT_PRINT("link    a%u,%c#$%04X", RegY(), sign, magnitude);
}

void DisasmOpUnlk() { TEXT_PRINT("unlk    a%u", RegY()); }

void DisasmOpMoveUSP() {
    // Bit 3 set reads usp into the address register; clear writes it.
    if (disasm.opcode & 8) TEXT_PRINT("move.l  usp,a%u", RegY());
    else TEXT_PRINT("move.l  a%u,usp", RegY());
}

void DisasmOpFixed() {
    switch (disasm.opcode & 0x3F) {
        case 0x30: TEXT_PRINT("reset"); break;
        case 0x31: TEXT_PRINT("nop"); break;
        case 0x33: TEXT_PRINT("rte"); break;
        case 0x35: TEXT_PRINT("rts"); break;
        case 0x36: TEXT_PRINT("trapv"); break;
        // Among the values that Group4E4xOf routes here, only 0x37 is left for the default.
        default: TEXT_PRINT("rtr"); break;
    }
}

void DisasmOpStop() { TEXT_PRINT("stop    #$%04X", static_cast<unsigned>(DisasmFetchWord())); }

void DisasmOpRtd() {
    char sign;
    unsigned magnitude;
    SignedWord(&sign, &magnitude);
    TEXT_PRINT("rtd     %c#$%04X", sign, magnitude);
}

void DisasmOpMovecFrom() {
    uint16_t ext = DisasmFetchWord();
    // Bit 15 of the extension word picks an address or data register and bits 14-12 its number:
    // 0x8801 means usp's neighbour vbr with a0.
    TEXT_PRINT("movec   %s,%c%u", DisasmControlRegName(ext), (ext & 0x8000) ? 'a' : 'd', (ext >> 12) & 7u);
}

void DisasmOpMovecTo() {
    uint16_t ext = DisasmFetchWord();
    TEXT_PRINT("movec   %c%u,%s", (ext & 0x8000) ? 'a' : 'd', (ext >> 12) & 7u, DisasmControlRegName(ext));
}
