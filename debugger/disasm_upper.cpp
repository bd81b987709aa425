// The upper-case disassembler: a switch-driven decode over the caller's
// instruction words.
#include "debugger/disasm_upper.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debugger/disasm_table.h"

// Decodes one instruction from the caller's words by switching on the opcode's top four bits and
// handing it to a decoder for that group. The decoder takes extension words through a Decode,
// whose cursor moves on with each word taken, so operands must be fetched in the order they lie in
// memory even where they are printed in another. Once it returns, the cursor's distance from the
// opcode gives the instruction length, and the hex column is built from that. Operand texts lie in
// two alternating buffers of the shared `disasm` module, so no more than two can be held at once
// and decodes must not overlap.
constinit const std::array<const char*, 16> kDisasmUpperCcNames = {
    "T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ", "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

namespace {

constexpr int kEABufSize = sizeof disasm.upper_ea_bufs[0];

// Brief extension word of modes 6 and 7/3: "(disp,base,Xn.s)".
void BriefText(char* out, uint16_t w, const char* base_name, int base_reg) {
    // The low byte is a signed displacement, printed as sign and magnitude: 0xFE has bit 7 set and
    // becomes -0x2 (256 - 254). With base A3, the word 0x88FE gives "(-0x2,A3,A0.L)".
    unsigned byte = w & 0xFF;
    char kind = (w & 0x8000) ? 'A' : 'D';
    unsigned index = (w >> 12) & 7;
    char size = (w & 0x0800) ? 'L' : 'W';
    char base[4];
    // A negative base_reg means that the base has no number, as with "PC". Either form fills at
    // most two characters of `base` plus the terminator for register numbers 0-7.
    if (base_reg >= 0) std::snprintf(base, sizeof base, "%s%d", base_name, base_reg);
    else std::snprintf(base, sizeof base, "%s", base_name);
    if (byte & 0x80) std::snprintf(out, kEABufSize, "(-0x%X,%s,%c%u.%c)", 256 - byte, base, kind, index, size);
    else std::snprintf(out, kEABufSize, "(0x%X,%s,%c%u.%c)", byte, base, kind, index, size);
}

// Writes the runs of one bank: bit b of `bits` (0-7) names register b.
char* WriteRuns(char* p, bool* first, unsigned bits, char bank) {
    // Each pass skips a clear bit or consumes a whole run, so 0x4F gives "D0-D3/D6". `first`
    // belongs to the caller and is carried from the data bank into the address bank, which puts
    // the slash between the two banks as well. The text is not terminated here.
    int reg = 0;
    while (reg < 8) {
        if (!(bits & (1u << reg))) {
            ++reg;
            continue;
        }
        // `last` grows to the final set bit of the run; a run of one register prints without a
        // dash, a run of two as "D0-D1".
        int last = reg;
        while (last + 1 < 8 && (bits & (1u << (last + 1)))) ++last;
        if (!*first) *p++ = '/';
        *first = false;
        *p++ = bank;
        *p++ = static_cast<char>('0' + reg);
        if (last > reg) {
            *p++ = '-';
            *p++ = bank;
            *p++ = static_cast<char>('0' + last);
        }
        reg = last + 1;
    }
    return p;
}

// The longest result is three runs in each bank, such as "D0-D1/D3-D4/D6-D7": 17 characters twice,
// a slash and the terminator, 36 in all.
char* WriteList(char* dst, unsigned data_bits, unsigned addr_bits) {
    bool first = true;
    char* p = WriteRuns(dst, &first, data_bits, 'D');
    p = WriteRuns(p, &first, addr_bits, 'A');
    // With both banks empty not even a terminator is written, so the caller must pass a buffer
    // that already holds a terminated string.
    if (p != dst) *p = 0;
    return p;
}

// Mirrors the low eight bits, bit 0 to bit 7 and so on: 0xFE becomes 0x7F.
unsigned Reverse8(unsigned v) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) r |= 0x80u >> i;
    return r;
}

// The branch operand "*+0xD [0xT]" for displacement d at address a.
void BranchText(char* out, size_t size, uint32_t a, int32_t d) {
    // Displacements count from the word after the opcode, hence the 2, while the printed distance
    // counts from the opcode itself. At 0x1000 a displacement of 6 gives "*+0x8 [0x1008]", and -4
    // gives "*-0x2 [0xFFE]". The unsigned sum wraps at 32 bits.
    uint32_t target = a + 2 + static_cast<uint32_t>(d);
    // A displacement of -1 lands one byte ahead of the instruction: print
    // that distance forward rather than a negative "backward" one.
    if (d >= -1) std::snprintf(out, size, "*+0x%X [0x%X]", static_cast<unsigned>(d + 2), static_cast<unsigned>(target));
    else std::snprintf(out, size, "*-0x%X [0x%X]", static_cast<unsigned>(-(d + 2)), static_cast<unsigned>(target));
}

const char* ControlName(uint16_t ext) {
    // The register number is in the low 12 bits; the upper four select the general register and
    // are decoded by the caller.
    switch (ext & 0xFFF) {
        case 0x000: return "SFC";
        case 0x001: return "DFC";
        case 0x800: return "USP";
        case 0x801: return "VBR";
        default: return "???";
    }
}

// One decode in progress.
struct Decode {
    // `cursor` points at the next unread word and starts just after the opcode. There is no end
    // check, so `words` must hold every extension word the opcode calls for.
    uint32_t address;
    const uint16_t* words;
    const uint16_t* cursor;
    char* text;

    uint16_t Word() { return *cursor++; }
    // The high half comes first in the instruction stream. The two reads are separate statements
    // so that their order is fixed.
    uint32_t Long() {
        uint32_t high = *cursor++;
        return (high << 16) | *cursor++;
    }
    const char* EA(unsigned ea, int32_t size) {
        int32_t ext = 0;
        // The address of the word before the cursor, as DisasmUpperEA expects. Directly after the
        // opcode it is `address`; after one immediate or mask word it is address + 2, which keeps
        // PC-relative targets right.
        uint32_t base = address + static_cast<uint32_t>((cursor - words - 1) * 2);
        char* t = DisasmUpperEA(ea, cursor, size, &ext, base);
        // Steps over the operand's extension words, so that the next operand is read from its own
        // words and the length comes out right.
        cursor += ext / 2;
        return t;
    }
    // Mnemonic with its suffix, filled to 9 characters, then the operands.
    void Print(const char* mnemonic, const char* suffix, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void Bare(const char* mnemonic) { std::snprintf(text, kDisasmUpperTextSize, "%s", mnemonic); }
    void Unrecognized() {
        // Drops any extension words already taken, so an unrecognized opcode counts as 2 bytes and
        // the hex column shows that one word.
        cursor = words + 1;
        Bare("UNRECOGNIZED");
    }
};

void Decode::Print(const char* mnemonic, const char* suffix, const char* fmt, ...) {
    char head[16];
    std::snprintf(head, sizeof head, "%s%s", mnemonic, suffix);
    // `n` is the column where the operands start, 9 for the mnemonics used here. Operands that do
    // not fit in the rest of the buffer are cut off, still terminated.
    int n = std::snprintf(text, kDisasmUpperTextSize, "%-9s", head);
    if (n < 0 || n >= kDisasmUpperTextSize) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text + n, kDisasmUpperTextSize - n, fmt, args);
    va_end(args);
}

// Both tables are indexed by the usual two-bit size field. The decoders deal with the value 3
// before they index, since it selects other instructions.
constexpr const char* kSizeSuffix[4] = {".B", ".W", ".L", ".?"};
constexpr int32_t kSizeBytes[4] = {1, 2, 4, 4};

void DecodeLine0(Decode& d, uint16_t op) {
    unsigned xr = (op >> 9) & 7, yr = op & 7, mode = (op >> 3) & 7, sz = (op >> 6) & 3, ea = op & 0x3F;
    // Bit 8 marks the forms that take a data register: MOVEP where the mode field is 1, otherwise
    // a bit operation with the bit number in that register.
    if (op & 0x0100) {
        if (mode == 1) {
            unsigned disp = d.Word();
            // For MOVEP the size field has two separate meanings: bit 0 selects long, bit 1 the
            // direction from register to memory.
            const char* suffix = (sz & 1) ? ".L" : ".W";
            if (sz & 2) d.Print("MOVEP", suffix, "D%u,(0x%X,A%u)", xr, disp, yr);
            else d.Print("MOVEP", suffix, "(0x%X,A%u),D%u", disp, yr, xr);
            return;
        }
        static constexpr const char* kBit[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        d.Print(kBit[sz], "", "D%u,%s", xr, d.EA(ea, 2));
        return;
    }
    if (xr == 4) {
        static constexpr const char* kBit[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        // The bit number's word precedes the operand's extension words, so it must be taken before
        // EA is called. Only its low byte is shown.
        unsigned bit = d.Word() & 0xFF;
        d.Print(kBit[sz], "", "#0x%X,%s", bit, d.EA(ea, 2));
        return;
    }
    // Must come after the bit operations, for which this field is the operation and 3 means BSET.
    if (sz == 3) {
        d.Unrecognized();
        return;
    }
    if (xr == 7) {   // moves
        // The extension word holds the register in bits 15-12 and the direction in bit 11: set
        // means from the register to memory. It is read before the operand's own words.
        uint16_t ext = d.Word();
        char kind = (ext & 0x8000) ? 'A' : 'D';
        unsigned reg = (ext >> 12) & 7;
        const char* operand = d.EA(ea, kSizeBytes[sz]);
        if (ext & 0x0800) d.Print("MOVES", kSizeSuffix[sz], "%c%u,%s", kind, reg, operand);
        else d.Print("MOVES", kSizeSuffix[sz], "%s,%c%u", operand, kind, reg);
        return;
    }
    // Slots 4 and 7 are blank because the bit operations and MOVES have already returned.
    static constexpr const char* kImm[8] = {"ORI", "ANDI", "SUBI", "ADDI", "", "EORI", "CMPI", ""};
    const char* name = kImm[xr];
    bool logical = xr == 0 || xr == 1 || xr == 5;
    // A byte immediate still occupies a whole word, whose high byte is then masked off; a long one
    // takes two words.
    uint32_t value = sz == 2 ? d.Long() : d.Word();
    if (sz == 0) value &= 0xFF;
    // For the logical operations the immediate operand field stands for the status register. It
    // must be caught before EA, which would take another word as an immediate. For example 0x027C
    // 0xF8FF is ANDI with "#0xF8FF,SR".
    if (logical && sz < 2 && ea == 0x3C) {
        d.Print(name, "", sz == 0 ? "#0x%X,CCR" : "#0x%X,SR", static_cast<unsigned>(value));
        return;
    }
    d.Print(name, kSizeSuffix[sz], "#0x%X,%s", static_cast<unsigned>(value), d.EA(ea, kSizeBytes[sz]));
}

void DecodeMove(Decode& d, uint16_t op) {
    unsigned line = op >> 12;
    unsigned dst_mode = (op >> 6) & 7, dst_reg = (op >> 9) & 7;
    // MOVE has its own size code in the top bits: 1 byte, 3 word, 2 long, unlike the two-bit field
    // elsewhere.
    int32_t size = line == 1 ? 1 : line == 3 ? 2 : 4;
    const char* suffix = line == 1 ? ".B" : line == 3 ? ".W" : ".L";
    // PC-relative and immediate operands cannot be destinations.
    if (dst_mode == 7 && dst_reg >= 2) return d.Unrecognized();
    if (dst_mode == 1) {
        if (line == 1) return d.Unrecognized();
        d.Print("MOVEA", suffix, "%s,A%u", d.EA(op & 0x3F, size), dst_reg);
        return;
    }
    // Source first, as its extension words come first. These are separate statements because the
    // evaluation order of call arguments is not fixed; both texts stay valid as each call uses the
    // other buffer.
    const char* src = d.EA(op & 0x3F, size);
    // The destination field has register and mode swapped, so it is put back into the usual order:
    // 0x23C0 has register 1 and mode 7, giving 0x39, an absolute long address.
    const char* dst = d.EA((dst_mode << 3) | dst_reg, size);
    d.Print("MOVE", suffix, "%s,%s", src, dst);
}

void DecodeGroup4E4x(Decode& d, uint16_t op) {
    unsigned low = op & 0x3F, yr = op & 7;
    if (low < 0x10) return d.Print("TRAP", "", "#0x%X", low & 0xFu);
    if (low < 0x18) {
        unsigned disp = d.Word();
        return d.Print("LINK", "", "A%u,#0x%X", yr, disp);
    }
    if (low < 0x20) return d.Print("UNLK", "", "A%u", yr);
    if (low < 0x28) return d.Print("MOVE", "", "A%u,USP", yr);
    if (low < 0x30) return d.Print("MOVE", "", "USP,A%u", yr);
    switch (low) {
        case 0x30: return d.Bare("RESET");
        case 0x31: return d.Bare("NOP");
        case 0x32:
            // Without this read the length would be 2 and the caller would take the immediate for
            // the next instruction.
            d.Word();   // the immediate is consumed, not shown
            return d.Bare("STOP");
        case 0x33: return d.Bare("RTE");
        case 0x35: return d.Bare("RTS");
        case 0x36: return d.Bare("TRAPV");
        case 0x37: return d.Bare("RTR");
        case 0x3A:
        case 0x3B: {
            uint16_t ext = d.Word();
            char kind = (ext & 0x8000) ? 'A' : 'D';
            unsigned reg = (ext >> 12) & 7;
            // Bit 0 of the opcode is the direction: 0x4E7A reads the control register, 0x4E7B
            // writes it.
            if (low == 0x3A) return d.Print("MOVEC", "", "%s,%c%u", ControlName(ext), kind, reg);
            return d.Print("MOVEC", "", "%c%u,%s", kind, reg, ControlName(ext));
        }
        default: return d.Unrecognized();
    }
}

void DecodeLine4(Decode& d, uint16_t op) {
    unsigned xr = (op >> 9) & 7, yr = op & 7, mode = (op >> 3) & 7, ea = op & 0x3F;
    unsigned key = op & 0xFFC0;
    unsigned sz = (op >> 6) & 3;
    // CHK and LEA carry a register in bits 11-9, so they are matched with those bits masked out,
    // before the remaining opcodes with bit 8 set are rejected.
    if ((op & 0xF1C0) == 0x4180) return d.Print("CHK", ".W", "%s,D%u", d.EA(ea, 2), xr);
    if ((op & 0xF1C0) == 0x41C0) return d.Print("LEA", "", "%s,A%u", d.EA(ea, 4), xr);
    if (op & 0x0100) return d.Unrecognized();
    // These keys fix all bits above the operand field and must be tried before the size-based
    // group below; otherwise SWAP, TAS or the moves from and to SR would be taken for members of
    // that group.
    switch (key) {
        case 0x40C0: return d.Print("MOVE", "", "SR,%s", d.EA(ea, 2));
        case 0x42C0: return d.Print("MOVE", "", "CCR,%s", d.EA(ea, 2));
        case 0x44C0: return d.Print("MOVE", "", "%s,CCR", d.EA(ea, 2));
        case 0x46C0: return d.Print("MOVE", "", "%s,SR", d.EA(ea, 2));
        case 0x4800: return d.Print("NBCD", ".B", "%s", d.EA(ea, 1));
        case 0x4840:
            // Mode 0 is no valid operand for PEA, and its encoding is SWAP; EXT shares the MOVEM
            // keys below in the same way.
            if (mode == 0) return d.Print("SWAP", "", "D%u", yr);
            return d.Print("PEA", "", "%s", d.EA(ea, 4));
        case 0x4880:
        case 0x48C0: {
            bool is_long = key == 0x48C0;
            if (mode == 0) return d.Print("EXT", is_long ? ".L" : ".W", "D%u", yr);
            char list[40] = "";
            uint16_t mask = d.Word();
            // The predecrement mode stores the mask in reverse bit order. The mask word lies
            // before the operand's extension words and is therefore read first.
            if (mode == 4) DisasmUpperRegListPredec(list, mask);
            else DisasmUpperRegList(list, mask);
            return d.Print("MOVEM", is_long ? ".L" : ".W", "%s,%s", list, d.EA(ea, is_long ? 4 : 2));
        }
        case 0x4AC0:
            // ILLEGAL is the TAS encoding with an immediate operand, so it must be tested first.
            if (op == 0x4AFC) return d.Bare("ILLEGAL");
            return d.Print("TAS", ".B", "%s", d.EA(ea, 1));
        case 0x4C80:
        case 0x4CC0: {
            bool is_long = key == 0x4CC0;
            char list[40] = "";
            // Read before the operand although the list is printed after it, because the mask
            // directly follows the opcode.
            uint16_t mask = d.Word();
            DisasmUpperRegList(list, mask);
            return d.Print("MOVEM", is_long ? ".L" : ".W", "%s,%s", d.EA(ea, is_long ? 4 : 2), list);
        }
        case 0x4E40: return DecodeGroup4E4x(d, op);
        case 0x4E80: return d.Print("JSR", "", "%s", d.EA(ea, 4));
        case 0x4EC0: return d.Print("JMP", "", "%s", d.EA(ea, 4));
        default: break;
    }
    if (sz == 3) return d.Unrecognized();
    switch (xr) {
        case 0: return d.Print("NEGX", kSizeSuffix[sz], "%s", d.EA(ea, kSizeBytes[sz]));
        case 1: return d.Print("CLR", kSizeSuffix[sz], "%s", d.EA(ea, kSizeBytes[sz]));
        case 2: return d.Print("NEG", kSizeSuffix[sz], "%s", d.EA(ea, kSizeBytes[sz]));
        case 3: return d.Print("NOT", kSizeSuffix[sz], "%s", d.EA(ea, kSizeBytes[sz]));
        case 5: return d.Print("TST", kSizeSuffix[sz], "%s", d.EA(ea, kSizeBytes[sz]));
        default: return d.Unrecognized();   // 0x4C00, 0x4C40, 0x4E00
    }
}

void DecodeLine5(Decode& d, uint16_t op) {
    unsigned xr = (op >> 9) & 7, yr = op & 7, mode = (op >> 3) & 7, sz = (op >> 6) & 3, ea = op & 0x3F;
    const char* cc = disasm.upper_cc_names[(op >> 8) & 0xF];
    // Size 3 turns the quick arithmetic into the condition instructions: DBcc where the mode is 1,
    // Scc for the other modes.
    if (sz == 3) {
        if (mode == 1) {
            int32_t disp = static_cast<int16_t>(d.Word());
            char branch[40];
            BranchText(branch, sizeof branch, d.address, disp);
            char name[8];
            std::snprintf(name, sizeof name, "DB%s", cc);
            return d.Print(name, "", "D%u,%s", yr, branch);
        }
        char name[8];
        std::snprintf(name, sizeof name, "S%s", cc);
        return d.Print(name, ".B", "%s", d.EA(ea, 1));
    }
    // A data field of 0 encodes 8, so the range is 1 to 8.
    unsigned data = xr ? xr : 8;
    d.Print((op & 0x0100) ? "SUBQ" : "ADDQ", kSizeSuffix[sz], "#%u,%s", data, d.EA(ea, kSizeBytes[sz]));
}

void DecodeLine6(Decode& d, uint16_t op) {
    unsigned cc = (op >> 8) & 0xF;
    char name[8];
    if (cc == 0) std::snprintf(name, sizeof name, "BRA");
    else if (cc == 1) std::snprintf(name, sizeof name, "BSR");
    else std::snprintf(name, sizeof name, "B%s", disasm.upper_cc_names[cc]);
    int32_t disp = static_cast<int8_t>(op & 0xFF);
    // An 8-bit displacement of 0 means that a 16-bit one follows. The form is recorded before
    // `disp` is replaced, as the word may itself be 0. 0x6000 0x0010 at 0x1000 gives "*+0x12
    // [0x1012]".
    bool is_short = disp != 0;
    if (!is_short) disp = static_cast<int16_t>(d.Word());
    char branch[40];
    BranchText(branch, sizeof branch, d.address, disp);
    d.Print(name, is_short ? ".S" : "", "%s", branch);
}

void DecodeLine7(Decode& d, uint16_t op) {
    if (op & 0x0100) return d.Unrecognized();
    unsigned byte = op & 0xFF, xr = (op >> 9) & 7;
    // The byte is signed data, shown as sign and magnitude: 0x70FF gives "#-0x1,D0".
    if (byte & 0x80) d.Print("MOVEQ", "", "#-0x%X,D%u", 256 - byte, xr);
    else d.Print("MOVEQ", "", "#0x%X,D%u", byte, xr);
}

// Lines 8, 9, B, C and D.
void DecodeTwoOperand(Decode& d, uint16_t op) {
    unsigned line = op >> 12;
    unsigned xr = (op >> 9) & 7, yr = op & 7, mode = (op >> 3) & 7, ea = op & 0x3F;
    // Opmodes 0-2 operate into the data register, 3 and 7 are the address-register or multiply and
    // divide forms, and 4-6 operate from the data register into the operand, with sizes byte, word
    // and long.
    unsigned opmode = (op >> 6) & 7;
    const char* plain = line == 0x8 ? "OR" : line == 0x9 ? "SUB" : line == 0xB ? "CMP" : line == 0xC ? "AND" : "ADD";
    if (opmode <= 2) return d.Print(plain, kSizeSuffix[opmode], "%s,D%u", d.EA(ea, kSizeBytes[opmode]), xr);
    if (opmode == 3 || opmode == 7) {
        bool is_long = opmode == 7;
        switch (line) {
            case 0x8: return d.Print(is_long ? "DIVS" : "DIVU", ".W", "%s,D%u", d.EA(ea, 2), xr);
            case 0xC: return d.Print(is_long ? "MULS" : "MULU", ".W", "%s,D%u", d.EA(ea, 2), xr);
            default: {
                const char* name = line == 0x9 ? "SUBA" : line == 0xB ? "CMPA" : "ADDA";
                return d.Print(name, is_long ? ".L" : ".W", "%s,A%u", d.EA(ea, is_long ? 4 : 2), xr);
            }
        }
    }
    unsigned sz = opmode - 4;
    const char* suffix = kSizeSuffix[sz];
    if (line == 0xB) {
        if (mode == 1) return d.Print("CMPM", suffix, "(A%u)+,(A%u)+", yr, xr);
        return d.Print("EOR", suffix, "D%u,%s", xr, d.EA(ea, kSizeBytes[sz]));
    }
    // Register operands make no sense as the memory destination of these opmodes, so modes 0 and 1
    // encode the extended, decimal and exchange instructions instead.
    if (mode <= 1) {
        bool memory = mode == 1;
        const char* extend = nullptr;
        if (line == 0x9) extend = "SUBX";
        else if (line == 0xD) extend = "ADDX";
        else if (line == 0x8 && sz == 0) extend = "SBCD";
        else if (line == 0xC && sz == 0) extend = "ABCD";
        if (extend) {
            if (memory) return d.Print(extend, suffix, "-(A%u),-(A%u)", yr, xr);
            return d.Print(extend, suffix, "D%u,D%u", yr, xr);
        }
        // EXG uses the word code for two registers of the same kind and the long code with mode 1
        // for a data and an address register. Here the register of bits 11-9 is printed first, the
        // reverse of the extended forms above.
        if (line == 0xC && sz == 1) {
            if (memory) return d.Print("EXG", "", "A%u,A%u", xr, yr);
            return d.Print("EXG", "", "D%u,D%u", xr, yr);
        }
        if (line == 0xC && sz == 2 && memory) return d.Print("EXG", "", "D%u,A%u", xr, yr);
    }
    d.Print(plain, suffix, "D%u,%s", xr, d.EA(ea, kSizeBytes[sz]));
}

void DecodeLineE(Decode& d, uint16_t op) {
    unsigned xr = (op >> 9) & 7, yr = op & 7, sz = (op >> 6) & 3, ea = op & 0x3F;
    static constexpr const char* kType[4] = {"AS", "LS", "ROX", "RO"};
    // Size 3 is the memory shift, which has no count. Its type and direction sit together in bits
    // 10-8, whereas the register form keeps the type in bits 4-3.
    if (sz == 3) {
        if (op & 0x0800) return d.Unrecognized();
        static constexpr const char* kMem[8] = {"ASR", "ASL", "LSR", "LSL", "ROXR", "ROXL", "ROR", "ROL"};
        return d.Print(kMem[(op >> 8) & 7], "", "%s", d.EA(ea, 4));
    }
    char name[8];
    std::snprintf(name, sizeof name, "%s%c", kType[(op >> 3) & 3], (op & 0x0100) ? 'L' : 'R');
    // Bit 5 says that bits 11-9 name a count register; otherwise they are the count itself, with 0
    // for 8. 0xE188 gives "LSL.L" with "#8,D0".
    if (op & 0x20) return d.Print(name, kSizeSuffix[sz], "D%u,D%u", xr, yr);
    d.Print(name, kSizeSuffix[sz], "#%u,D%u", xr ? xr : 8, yr);
}

}  // namespace

char* DisasmUpperEA(uint32_t ea, const uint16_t* words, int32_t size, int32_t* ext_bytes, uint32_t base) {
    // The returned text survives one further call and is overwritten by the second. Masking the
    // toggle keeps the index at 0 or 1.
    char* out = disasm.upper_ea_bufs[disasm.upper_ea_toggle & 1];
    disasm.upper_ea_toggle = (disasm.upper_ea_toggle & 1) ^ 1;
    unsigned mode = (ea >> 3) & 7, n = ea & 7;
    int32_t used = 0;
    switch (mode) {
        case 0: std::snprintf(out, kEABufSize, "D%u", n); break;
        case 1: std::snprintf(out, kEABufSize, "A%u", n); break;
        case 2: std::snprintf(out, kEABufSize, "(A%u)", n); break;
        case 3: std::snprintf(out, kEABufSize, "(A%u)+", n); break;
        case 4: std::snprintf(out, kEABufSize, "-(A%u)", n); break;
        case 5: {
            unsigned w = words[0];
            // Bit 15 makes the displacement negative: 0xFFF8 prints as -0x8 (0x10000 - 0xFFF8).
            if (w & 0x8000) std::snprintf(out, kEABufSize, "(-0x%X,A%u)", 0x10000 - w, n);
            else std::snprintf(out, kEABufSize, "(0x%X,A%u)", w, n);
            used = 2;
            break;
        }
        case 6:
            BriefText(out, words[0], "A", static_cast<int>(n));
            used = 2;
            break;
        default:
            switch (n) {
                case 0:
                    std::snprintf(out, kEABufSize, "0x%X", static_cast<unsigned>(words[0]));
                    used = 2;
                    break;
                case 1:
                    std::snprintf(out, kEABufSize, "0x%X", (static_cast<unsigned>(words[0]) << 16) | words[1]);
                    used = 4;
                    break;
                case 2: {
                    unsigned w = words[0];
                    // base + 2 is the address of the extension word itself, from which the 68000
                    // counts the displacement. With base 0x1000, the word 0x0010 gives "(0x10,PC)
                    // [0x1012]".
                    uint32_t target = base + 2 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
                    if (w & 0x8000) std::snprintf(out, kEABufSize, "(-0x%X,PC) [0x%X]", 0x10000 - w, static_cast<unsigned>(target));
                    else std::snprintf(out, kEABufSize, "(0x%X,PC) [0x%X]", w, static_cast<unsigned>(target));
                    used = 2;
                    break;
                }
                case 3:
                    BriefText(out, words[0], "PC", -1);
                    used = 2;
                    break;
                case 4:
                    // A byte immediate takes a full word, so `used` is 2 for byte and word alike;
                    // any other size reads two words.
                    if (size == 1) {
                        std::snprintf(out, kEABufSize, "#0x%X", words[0] & 0xFFu);
                        used = 2;
                    } else if (size == 2) {
                        std::snprintf(out, kEABufSize, "#0x%X", static_cast<unsigned>(words[0]));
                        used = 2;
                    } else {
                        std::snprintf(out, kEABufSize, "#0x%X", (static_cast<unsigned>(words[0]) << 16) | words[1]);
                        used = 4;
                    }
                    break;
                default: std::snprintf(out, kEABufSize, "<?}"); break;
            }
    }
    // A caller that does not need the count may pass null.
    if (ext_bytes) *ext_bytes = used;
    return out;
}

// In the normal order bit 0 is D0 and bit 8 is A0, so the two bytes of the mask are the banks as
// they stand.
char* DisasmUpperRegList(char* dst, uint32_t mask) { return WriteList(dst, mask & 0xFF, (mask >> 8) & 0xFF); }

char* DisasmUpperRegListPredec(char* dst, uint32_t mask) {
    // Bit 15 is D0 down to bit 8 D7, bit 7 A0 down to bit 0 A7.
    return WriteList(dst, Reverse8((mask >> 8) & 0xFF), Reverse8(mask & 0xFF));
}

int32_t DisasmUpperInstruction(uint32_t address, const uint16_t* words, char* hex_out, char* text_out,
                               char* extra_out) {
    extra_out[0] = 0;
    Decode d{address, words, words + 1, text_out};
    text_out[0] = 0;
    uint16_t op = words[0];
    switch (op >> 12) {
        case 0x0: DecodeLine0(d, op); break;
        case 0x1: case 0x2: case 0x3: DecodeMove(d, op); break;
        case 0x4: DecodeLine4(d, op); break;
        case 0x5: DecodeLine5(d, op); break;
        case 0x6: DecodeLine6(d, op); break;
        case 0x7: DecodeLine7(d, op); break;
        case 0x8: case 0x9: case 0xB: case 0xC: case 0xD: DecodeTwoOperand(d, op); break;
        case 0xE: DecodeLineE(d, op); break;
        default: d.Unrecognized(); break;
    }
    int32_t length = static_cast<int32_t>((d.cursor - words) * 2);
    // Five words are the most an instruction takes, as in a long MOVE between two absolute long
    // addresses. At six characters each with spaces between, they fill 34 columns; the padding
    // brings every length to 35, so that text printed behind the column lines up.
    if (length == 2 || length == 4 || length == 6 || length == 8 || length == 10) {
        int n = 0;
        for (int i = 0; i < length / 2; ++i) {
            n += std::snprintf(hex_out + n, kDisasmUpperHexSize - n, "%s0x%02X%02X", i ? " " : "",
                               static_cast<unsigned>(words[i] >> 8), static_cast<unsigned>(words[i] & 0xFF));
        }
        while (n < 35) hex_out[n++] = ' ';
        hex_out[35] = 0;
    } else {
        std::snprintf(hex_out, kDisasmUpperHexSize, "<UNKNOWN LENGTH: %u> ", static_cast<unsigned>(length));
    }
    return length;
}
