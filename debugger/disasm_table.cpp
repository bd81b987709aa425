// The table disassembler's tables, module state, word fetch and operand
// formatters.
#include "debugger/disasm_table.h"

#include <cstdio>

#include "debugger/disasm_handlers.h"
#include "kits/m68k/m68k.h"

// ---------------------------------------------------------------------------
// Word fetch: through the kit's fetch path, so the text shows what the live
// 68000 would fetch; an address it cannot fetch reads 0xFFFF.

static uint16_t DisasmReadWord(uint32_t address) {
    // The mask keeps the low 16 bits of the kit's result, so a result with all bits set becomes
    // 0xFFFF.
    return static_cast<uint16_t>(M68kFetchWord(address) & 0xFFFF);
}

uint16_t DisasmFetchWord() {
    // The word is read before disasm.pc moves. A caller that saves disasm.pc first therefore has
    // the address of the word itself, which PC-relative targets are counted from.
    uint16_t w = DisasmReadWord(disasm.pc);
    disasm.pc += 2;
    disasm.fetched += 2;
    return w;
}

uint32_t DisasmFetchLong() {
    // Words are stored high half first. The result and the state afterwards are the same as after
    // two DisasmFetchWord calls.
    uint32_t high = DisasmReadWord(disasm.pc);
    uint32_t low = DisasmReadWord(disasm.pc + 2);
    disasm.pc += 4;
    disasm.fetched += 4;
    return (high << 16) | low;
}

int DisasmNop() { return 0; }

void DisasmOne() {
    // The count is cleared before the opcode fetch, so afterwards it holds the bytes consumed by
    // the whole instruction, opcode included.
    disasm.fetched = 0;
    disasm.opcode = DisasmFetchWord();
    // The upper ten bits pick one of 1024 handlers. By now disasm.pc points just past the opcode,
    // which the branch handlers rely on.
    disasm.op_table[kDisasmHandlerBase + (disasm.opcode >> 6)]();
}

// ---------------------------------------------------------------------------
// Operand formatters. Each prints the register number of its own entry.

#define EA_PRINT(...) std::snprintf(disasm.ea_text, sizeof disasm.ea_text, __VA_ARGS__)

template <int N> void DisasmEADataReg() { EA_PRINT("d%d", N); }
template <int N> void DisasmEAAddrReg() { EA_PRINT("a%d", N); }
template <int N> void DisasmEAIndirect() { EA_PRINT("(a%d)", N); }
template <int N> void DisasmEAPostInc() { EA_PRINT("(a%d)+", N); }
template <int N> void DisasmEAPreDec() { EA_PRINT("-(a%d)", N); }

template <int N> void DisasmEADisp16() {
    // The sign is extended into 32 bits, so the magnitude of 0x8000 can be printed without
    // overflow.
    int32_t d = static_cast<int16_t>(DisasmFetchWord());
    if (d < 0) EA_PRINT("-$%04X(a%d)", static_cast<unsigned>(-d), N);
    else EA_PRINT("+$%04X(a%d)", static_cast<unsigned>(d), N);
}

template <int N> void DisasmEAIndex8() {
    // The extension word packs the register kind in bit 15, its number in bits 14-12, a long index
    // flag in bit 11 and a signed displacement in the low byte. For a0, 0x18FE prints
    // -$02(a0,d1.l).
    uint16_t w = DisasmFetchWord();
    char kind = (w & 0x8000) ? 'a' : 'd';
    int index = (w >> 12) & 7;
    char size = (w & 0x0800) ? 'l' : 'w';
    int32_t d = static_cast<int8_t>(w & 0xFF);
    if (d < 0) EA_PRINT("-$%02X(a%d,%c%d.%c)", static_cast<unsigned>(-d), N, kind, index, size);
    else EA_PRINT("+$%02X(a%d,%c%d.%c)", static_cast<unsigned>(d), N, kind, index, size);
}

void DisasmEAAbsShort() { EA_PRINT("($%04X)", static_cast<unsigned>(DisasmFetchWord())); }

void DisasmEAAbsLong() {
    // Two separate statements fix the fetch order, high word first; as operands of a single
    // expression the calls could run in either order.
    uint32_t high = DisasmFetchWord();
    uint32_t low = DisasmFetchWord();
    // Six digits are a minimum width, so an address above $FFFFFF prints with all its digits.
    EA_PRINT("($%06X)", static_cast<unsigned>((high << 16) | low));
}

void DisasmEAPCDisp16() {
    // The displacement counts from the address of its own extension word, hence the copy before
    // the fetch. A word of 0xFFFE at $1002 gives $1000.
    uint32_t base = disasm.pc;
    uint32_t target = base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(DisasmFetchWord())));
    EA_PRINT("$%06X(pc)", static_cast<unsigned>(target));
}

void DisasmEAPCIndex8() {
    // As in DisasmEAPCDisp16, the base is the address of the extension word. The printed target
    // leaves out the index register, whose value is not part of the instruction.
    uint32_t base = disasm.pc;
    uint16_t w = DisasmFetchWord();
    uint32_t target = base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(w & 0xFF)));
    EA_PRINT("$%06X(pc,%c%d)", static_cast<unsigned>(target), (w & 0x8000) ? 'a' : 'd', (w >> 12) & 7);
}

void DisasmEAImmediate() {
    // The size comes from the opcode being decoded and not from the operand field, so this works
    // only while disasm.opcode still holds the current instruction.
    unsigned s = disasm.size_table[disasm.opcode >> 6];
    // The dynamic bit operations have no size entry, but their immediate
    // operand (btst Dn,#n) is one word with the byte in its low half.
    if ((disasm.opcode & 0xF100) == 0x0100) s = 1;
    if (s == 1) {
        // A byte immediate occupies a full word; fetching the whole word keeps disasm.pc on the
        // next extension word or instruction.
        EA_PRINT("#$%02X", static_cast<unsigned>(DisasmFetchWord() & 0xFF));
    } else if (s == 2) {
        EA_PRINT("#$%04X", static_cast<unsigned>(DisasmFetchWord()));
    } else {
        uint32_t high = DisasmFetchWord();
        uint32_t low = DisasmFetchWord();
        EA_PRINT("#$%08X", static_cast<unsigned>((high << 16) | low));
    }
}

void DisasmEAUnknown() { EA_PRINT("*** UNKNOWN EA MODE ***"); }

#undef EA_PRINT

// ---------------------------------------------------------------------------
// The handler table, built at compile time.

namespace {

// Handlers take no arguments, so each register number needs its own instance of the template. The
// arrays below list them in register order, as BuildOpTable expects.
constexpr std::array<DisasmHandler, 8> kDataReg = {
    DisasmEADataReg<0>, DisasmEADataReg<1>, DisasmEADataReg<2>, DisasmEADataReg<3>,
    DisasmEADataReg<4>, DisasmEADataReg<5>, DisasmEADataReg<6>, DisasmEADataReg<7>};
constexpr std::array<DisasmHandler, 8> kAddrReg = {
    DisasmEAAddrReg<0>, DisasmEAAddrReg<1>, DisasmEAAddrReg<2>, DisasmEAAddrReg<3>,
    DisasmEAAddrReg<4>, DisasmEAAddrReg<5>, DisasmEAAddrReg<6>, DisasmEAAddrReg<7>};
constexpr std::array<DisasmHandler, 8> kIndirect = {
    DisasmEAIndirect<0>, DisasmEAIndirect<1>, DisasmEAIndirect<2>, DisasmEAIndirect<3>,
    DisasmEAIndirect<4>, DisasmEAIndirect<5>, DisasmEAIndirect<6>, DisasmEAIndirect<7>};
constexpr std::array<DisasmHandler, 8> kPostInc = {
    DisasmEAPostInc<0>, DisasmEAPostInc<1>, DisasmEAPostInc<2>, DisasmEAPostInc<3>,
    DisasmEAPostInc<4>, DisasmEAPostInc<5>, DisasmEAPostInc<6>, DisasmEAPostInc<7>};
constexpr std::array<DisasmHandler, 8> kPreDec = {
    DisasmEAPreDec<0>, DisasmEAPreDec<1>, DisasmEAPreDec<2>, DisasmEAPreDec<3>,
    DisasmEAPreDec<4>, DisasmEAPreDec<5>, DisasmEAPreDec<6>, DisasmEAPreDec<7>};
constexpr std::array<DisasmHandler, 8> kDisp16 = {
    DisasmEADisp16<0>, DisasmEADisp16<1>, DisasmEADisp16<2>, DisasmEADisp16<3>,
    DisasmEADisp16<4>, DisasmEADisp16<5>, DisasmEADisp16<6>, DisasmEADisp16<7>};
constexpr std::array<DisasmHandler, 8> kIndex8 = {
    DisasmEAIndex8<0>, DisasmEAIndex8<1>, DisasmEAIndex8<2>, DisasmEAIndex8<3>,
    DisasmEAIndex8<4>, DisasmEAIndex8<5>, DisasmEAIndex8<6>, DisasmEAIndex8<7>};
// In mode 7 the register field selects the addressing form instead of a register; values 5 to 7
// have none and show the unknown text.
constexpr std::array<DisasmHandler, 8> kMode7 = {
    DisasmEAAbsShort, DisasmEAAbsLong, DisasmEAPCDisp16, DisasmEAPCIndex8,
    DisasmEAImmediate, DisasmEAUnknown, DisasmEAUnknown, DisasmEAUnknown};

// The handler of the 64 opcodes that share `key` = opcode >> 6.
constexpr DisasmHandler HandlerOf(unsigned key) {
    unsigned line = key >> 6;
    unsigned x = (key >> 3) & 7;    // bits 11-9
    unsigned op = key & 7;          // bits 8-6
    switch (line) {
        case 0x0:
            // Bit 8 set means a bit number in a register, or movep, whatever x is. The tests after
            // it see only opcodes with bit 8 clear.
            if (op >= 4) return DisasmOpBitReg;
            // This must come before the op == 3 test, because op 3 is a valid bset with an
            // immediate bit number, such as 0x08C0.
            if (x == 4) return DisasmOpBitImm;
            if (x == 7 || op == 3) return DisasmOpUnrecognized;
            return DisasmOpImmediate;
        case 0x1: case 0x2: case 0x3:
            return DisasmOpMove;
        case 0x4:
            // In chk and lea, bits 11-9 are a register number, so both are settled before the
            // switch on x.
            if (op == 6) return DisasmOpEAReg;
            if (op == 7) return DisasmOpLea;
            if (op == 4 || op == 5) return DisasmOpUnrecognized;
            switch (x) {
                case 0: case 1: case 2: case 3:
                    return op == 3 ? DisasmOpMoveSR : DisasmOpUnary;
                case 4:
                    if (op == 0) return DisasmOpNbcd;
                    if (op == 1) return DisasmOpPeaSwap;
                    return DisasmOpMovemStore;
                case 5:
                    // Size 3 of the tst row is tas, and with it 0x4AFC, which DisasmOpTas prints
                    // as illegal.
                    return op == 3 ? DisasmOpTas : DisasmOpUnary;
                case 6:
                    return op >= 2 ? DisasmOpMovemLoad : DisasmOpUnrecognized;
                default:
                    if (op == 1) return DisasmOpGroup4E4x;
                    if (op == 2) return DisasmOpJsr;
                    if (op == 3) return DisasmOpJmp;
                    return DisasmOpUnrecognized;
            }
        case 0x5:
            // Size field 3 is not a size for addq and subq; it marks the condition forms.
            return (op == 3 || op == 7) ? DisasmOpSccDbcc : DisasmOpQuick;
        case 0x6:
            // The key shifted right by 2 is opcode bits 15-8, so the masked value is the
            // condition. Condition 1 is bsr.
            return ((key >> 2) & 0xF) == 1 ? DisasmOpBsr : DisasmOpBcc;
        case 0x7:
            return (key & 4) ? DisasmOpUnrecognized : DisasmOpMoveq;
        case 0x8: case 0x9: case 0xB: case 0xC: case 0xD:
            if (op <= 2) return DisasmOpEAToReg;
            if (op == 3 || op == 7) {
                if (line == 0x8 || line == 0xC) return DisasmOpEAReg;
                return DisasmOpEAToReg;
            }
            if (line == 0xB) return DisasmOpEor;
            // Opmode 6 of line C is shared by and.l and the exchange of a data with an address
            // register, so it needs its own handler.
            if (line == 0xC && op == 6) return DisasmOpAndLong;
            return DisasmOpRegToEA;
        case 0xE:
            if (op != 3 && op != 7) return DisasmOpShiftReg;
            // Memory shifts have a size field of 3, with the kind in bits 10-9 and bit 11 clear.
            return x < 4 ? DisasmOpShiftMem : DisasmOpUnrecognized;
        default:
            return DisasmOpUnrecognized;
    }
}

constexpr DisasmHandler Group4E4xOf(unsigned low) {
    // The ranges are tested in ascending order, so each test relies on the ones before it: 0x4E5A
    // has low part 0x1A, passes the first two and is unlk.
    if (low < 0x10) return DisasmOpTrap;
    if (low < 0x18) return DisasmOpLink;
    if (low < 0x20) return DisasmOpUnlk;
    if (low < 0x30) return DisasmOpMoveUSP;
    switch (low) {
        case 0x30: case 0x31: case 0x33: case 0x35: case 0x36: case 0x37: return DisasmOpFixed;
        case 0x32: return DisasmOpStop;
        case 0x34: return DisasmOpRtd;
        case 0x3A: return DisasmOpMovecFrom;
        case 0x3B: return DisasmOpMovecTo;
        default: return DisasmOpUnrecognized;
    }
}

constexpr std::array<DisasmHandler, kDisasmTableSize> BuildOpTable() {
    std::array<DisasmHandler, kDisasmTableSize> t{};
    // The first 64 entries are operand formatters at mode times 8 plus register, so an operand
    // field is its own index. For example, 0x1A is mode 3, register 2, and gives (a2)+.
    for (unsigned r = 0; r < 8; ++r) {
        t[0x00 + r] = kDataReg[r];
        t[0x08 + r] = kAddrReg[r];
        t[0x10 + r] = kIndirect[r];
        t[0x18 + r] = kPostInc[r];
        t[0x20 + r] = kPreDec[r];
        t[0x28 + r] = kDisp16[r];
        t[0x30 + r] = kIndex8[r];
        t[0x38 + r] = kMode7[r];
    }
    for (unsigned i = 0; i < 64; ++i) t[kDisasmGroup4E4xBase + i] = Group4E4xOf(i);
    for (unsigned k = 0; k < 1024; ++k) t[kDisasmHandlerBase + k] = HandlerOf(k);
    return t;
}

// The operation size that the immediate formatter uses, by opcode >> 6.
constexpr uint8_t SizeOf(unsigned key) {
    unsigned line = key >> 6;
    unsigned x = (key >> 3) & 7;
    unsigned op = key & 7;
    // Rows are bits 11-9 and columns bits 8-6. 0x44FC, a move to ccr, has row 2 and column 3 and
    // reads a byte immediate; 0x46FC, a move to sr, has row 3 and reads a word.
    constexpr uint8_t kLine4[8][8] = {
        {1, 2, 4, 2, 0, 0, 2, 4},   // bits 11-9 = 0
        {1, 2, 4, 1, 0, 0, 2, 4},   // 1
        {1, 2, 4, 1, 0, 0, 2, 4},   // 2
        {1, 2, 4, 2, 0, 0, 2, 4},   // 3
        {1, 4, 2, 4, 0, 0, 2, 4},   // 4
        {1, 2, 4, 1, 0, 0, 2, 4},   // 5
        {0, 0, 2, 4, 0, 0, 2, 4},   // 6
        {0, 2, 0, 0, 0, 0, 2, 4},   // 7
    };
    // Indexed by opmode. Entry 7 is a word, which fits divs and muls; the address register forms
    // need a different value there.
    constexpr uint8_t kSized[8] = {1, 2, 4, 2, 1, 2, 4, 2};
    switch (line) {
        case 0x0: {
            // Bit operations with an immediate number get no size. DisasmOpBitImm fetches that
            // number itself.
            if (x == 4 || x == 7) return 0;
            constexpr uint8_t k[8] = {1, 2, 4, 0, 0, 0, 0, 0};
            return k[op];
        }
        // Move encodes its size in the line number, and not in ascending order: 1 is byte, 2 is
        // long and 3 is word.
        case 0x1: return 1;
        case 0x2: return 4;
        case 0x3: return 2;
        case 0x4: return kLine4[x][op];
        case 0x5: {
            constexpr uint8_t k[8] = {1, 2, 4, 0, 1, 2, 4, 0};
            return k[op];
        }
        case 0x7: return op < 4 ? 4 : 0;
        case 0x8: case 0xC: return kSized[op];
        // Opmode 7 is the long address register form here: 0xD1FC, adda.l with an immediate, must
        // take two words.
        case 0x9: case 0xB: case 0xD: return op == 7 ? 4 : kSized[op];
        case 0xE: {
            if (x < 4) return kSized[op];
            constexpr uint8_t k[8] = {1, 2, 4, 0, 1, 2, 4, 0};
            return k[op];
        }
        default: return 0;   // lines 6, A, F
    }
}

constexpr std::array<uint8_t, 1024> BuildSizeTable() {
    std::array<uint8_t, 1024> t{};
    for (unsigned k = 0; k < 1024; ++k) t[k] = SizeOf(k);
    return t;
}

}  // namespace

// constinit requires constant initialization, so both tables are complete before any dynamic
// initializer runs, and an index outside the array in BuildOpTable would stop the build.
constinit const std::array<DisasmHandler, kDisasmTableSize> kDisasmOpTable = BuildOpTable();
constinit const std::array<uint8_t, 1024> kDisasmSizeTable = BuildSizeTable();

// The initializers are positional and must follow the member order of DisasmModule. The handlers
// reach the tables and all decoding state through this one object, so one instruction is decoded
// at a time.
DisasmModule disasm = {kDisasmOpTable, kDisasmSizeTable, 0, 0, {}, {}, 0, kDisasmUpperCcNames, {}, 0};
