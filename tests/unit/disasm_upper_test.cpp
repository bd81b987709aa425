// The upper-case disassembler: text, length and hex column of every family,
// the operand forms, the register lists and the alternating operand buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/disasm_table.h"
#include "debugger/disasm_upper.h"

namespace {

// One row of the tables below. The length is in bytes and includes the opcode word, so it equals
// twice the number of words; the hex column is not stored but derived from words and length by
// HexColumn.
struct UpperCase {
    uint32_t address;
    std::vector<uint16_t> words;   // exactly the instruction's words
    const char* text;
    int length;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as UpperCase. A failing row then shows its address and words in hex instead of a dump
// of the object's bytes.
void PrintTo(const UpperCase& c, std::ostream* os) {
    *os << std::hex << "at 0x" << c.address << " words";
    for (uint16_t w : c.words) *os << " 0x" << w;
}

// Builds the expected column without help from the disassembler. Up to five words of six
// characters with four blanks between them take 34 characters, and padding to 35 leaves at least
// one blank before whatever follows. The caller must supply at least length / 2 words.
std::string HexColumn(const std::vector<uint16_t>& words, int length) {
    std::string s;
    // Holds the longest piece exactly: a blank, 0x, four digits and the terminator are 8 bytes.
    char buf[8];
    for (int i = 0; i < length / 2; ++i) {
        std::snprintf(buf, sizeof buf, "%s0x%04X", i ? " " : "", words[i]);
        s += buf;
    }
    s.resize(35, ' ');
    return s;
}

class DisasmUpper : public ::testing::TestWithParam<UpperCase> {};

TEST_P(DisasmUpper, TextLengthAndHexColumn) {
    const UpperCase& c = GetParam();
    // The array holds only the instruction's own words, so a read past them
    // is caught by the address sanitizer.
    std::vector<uint16_t> words = c.words;
    char hex[kDisasmUpperHexSize];
    char text[kDisasmUpperTextSize];
    // Filled beforehand so that the check for an empty string at the end proves the call wrote a
    // terminator here.
    char extra[4] = "xyz";
    int32_t length = DisasmUpperInstruction(c.address, words.data(), hex, text, extra);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(length, c.length);
    // Uses the length from the table rather than the returned one, so a wrong result cannot make
    // HexColumn index past the row's words.
    EXPECT_EQ(std::string(hex), HexColumn(c.words, c.length));
    EXPECT_STREQ(extra, "");
}

// Branch text gives the distance from the instruction itself, while the encoded displacement
// counts from the word after the opcode, so the two differ by 2. 0x6080 at 0x12340 holds -128:
// -128 + 2 = -126 gives *-0x7E and the target 0x122C2. Distances above zero take a plus sign; zero
// is shown as -0x0, as for 0x60FE. Operands start after nine characters, and two-letter conditions
// keep a blank before the size, as in "ST .B".
INSTANTIATE_TEST_SUITE_P(
    FrameAndBranches, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x4E71}, "NOP", 2},
        UpperCase{0x1000, {0x203C, 0x1234, 0x5678}, "MOVE.L   #0x12345678,D0", 6},
        UpperCase{0x1000, {0x60FE}, "BRA.S    *-0x0 [0x1000]", 2},
        UpperCase{0x1000, {0x6002}, "BRA.S    *+0x4 [0x1004]", 2},
        UpperCase{0x1000, {0x6000, 0x0000}, "BRA      *+0x2 [0x1002]", 4},
        UpperCase{0x12340, {0x6080}, "BRA.S    *-0x7E [0x122C2]", 2},
        UpperCase{0x1000, {0x6600, 0xFFF0}, "BNE      *-0xE [0xFF2]", 4},
        UpperCase{0x1000, {0x6110}, "BSR.S    *+0x12 [0x1012]", 2},
        UpperCase{0x1000, {0x6100, 0x0100}, "BSR      *+0x102 [0x1102]", 4},
        // A displacement of -1 lands one byte ahead: shown as that distance.
        UpperCase{0x1000, {0x60FF}, "BRA.S    *+0x1 [0x1001]", 2},
        UpperCase{0x1000, {0x6700, 0x0010}, "BEQ      *+0x12 [0x1012]", 4},
        UpperCase{0x1000, {0x67FE}, "BEQ.S    *-0x0 [0x1000]", 2},
        UpperCase{0x1000, {0x6F02}, "BLE.S    *+0x4 [0x1004]", 2},
        UpperCase{0x1000, {0x51C8, 0x0000}, "DBF      D0,*+0x2 [0x1002]", 4},
        UpperCase{0x1000, {0x51C8, 0xFFFE}, "DBF      D0,*-0x0 [0x1000]", 4},
        UpperCase{0x1000, {0x50C8, 0x0004}, "DBT      D0,*+0x6 [0x1006]", 4},
        UpperCase{0x1000, {0x5FC9, 0x0004}, "DBLE     D1,*+0x6 [0x1006]", 4},
        UpperCase{0x1000, {0x50C0}, "ST .B    D0", 2},
        UpperCase{0x1000, {0x51D0}, "SF .B    (A0)", 2},
        UpperCase{0x1000, {0x56C0}, "SNE.B    D0", 2}));

// The address in brackets is resolved from the position of the displacement word. MOVE.W has it at
// 0x1002, so 0x10 gives 0x1012; BTST and CMPI.W have an immediate word first, so the same 0x10 at
// 0x1004 gives 0x1014. Indexed forms show no resolved address, because it depends on a register's
// value. In the index word 0xF8FF the top bit selects an address register, the next three give 7,
// bit 11 selects .L and the low byte is -1. A byte immediate prints its low byte but still takes a
// whole word.
INSTANTIATE_TEST_SUITE_P(
    Operands, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x4A68, 0x8000}, "TST.W    (-0x8000,A0)", 4},
        UpperCase{0x1000, {0x4A68, 0x0010}, "TST.W    (0x10,A0)", 4},
        UpperCase{0x1000, {0x4A73, 0x1234}, "TST.W    (0x34,A3,D1.W)", 4},
        UpperCase{0x1000, {0x4A73, 0xF8FF}, "TST.W    (-0x1,A3,A7.L)", 4},
        UpperCase{0x1000, {0x4A33, 0x8765}, "TST.B    (0x65,A3,A0.W)", 4},
        UpperCase{0x1000, {0x4A7B, 0x1234}, "TST.W    (0x34,PC,D1.W)", 4},
        UpperCase{0x1000, {0x4A7B, 0xF8FF}, "TST.W    (-0x1,PC,A7.L)", 4},
        UpperCase{0x1000, {0x4A7A, 0xFFFC}, "TST.W    (-0x4,PC) [0xFFE]", 4},
        UpperCase{0x1000, {0x4A7A, 0x0010}, "TST.W    (0x10,PC) [0x1012]", 4},
        UpperCase{0x1000, {0x4A78, 0x8000}, "TST.W    0x8000", 4},
        UpperCase{0x1000, {0x4A79, 0x00FF, 0x0000}, "TST.W    0xFF0000", 6},
        UpperCase{0x1000, {0x4A3C, 0x1234}, "TST.B    #0x34", 4},
        UpperCase{0x1000, {0x4A7C, 0x1234}, "TST.W    #0x1234", 4},
        UpperCase{0x1000, {0x4ABC, 0x0001, 0x8000}, "TST.L    #0x18000", 6},
        UpperCase{0x1000, {0x103D}, "MOVE.B   <?},D0", 2},
        UpperCase{0x1000, {0x083A, 0x0003, 0x0010}, "BTST     #0x3,(0x10,PC) [0x1014]", 6},
        UpperCase{0x1000, {0x0C7A, 0x1234, 0x0010}, "CMPI.W   #0x1234,(0x10,PC) [0x1014]", 6},
        UpperCase{0x1000, {0x303A, 0x0010}, "MOVE.W   (0x10,PC) [0x1012],D0", 4}));

// Immediate words come before the extension words of the destination: in the ORI.L row 0x12345678
// is read first and 0xFF0000 second, 2 + 4 + 4 = 10 bytes. CCR forms print the low byte of their
// word and SR forms all of it. For MOVES, bit 11 of the second word gives the direction: 0x0800
// has it set and writes D0 to memory, while 0xF000 has it clear and loads A7. Size bits of 11 that
// match no other instruction give UNRECOGNIZED with length 2.
INSTANTIATE_TEST_SUITE_P(
    LineZero, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x003C, 0x12FF}, "ORI      #0xFF,CCR", 4},
        UpperCase{0x1000, {0x007C, 0x2700}, "ORI      #0x2700,SR", 4},
        UpperCase{0x1000, {0x023C, 0x00FE}, "ANDI     #0xFE,CCR", 4},
        UpperCase{0x1000, {0x0A7C, 0x0700}, "EORI     #0x700,SR", 4},
        UpperCase{0x1000, {0x0C3C, 0x1234, 0x5678}, "CMPI.B   #0x34,#0x78", 6},
        UpperCase{0x1000, {0x0400, 0x0001}, "SUBI.B   #0x1,D0", 4},
        UpperCase{0x1000, {0x0650, 0x8000}, "ADDI.W   #0x8000,(A0)", 4},
        UpperCase{0x1000, {0x00B9, 0x1234, 0x5678, 0x00FF, 0x0000}, "ORI.L    #0x12345678,0xFF0000", 10},
        UpperCase{0x1000, {0x0CBC, 0x0000, 0x0001, 0x0000, 0x0002}, "CMPI.L   #0x1,#0x2", 10},
        UpperCase{0x1000, {0x00C0}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x0EC0}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x0310}, "BTST     D1,(A0)", 2},
        UpperCase{0x1000, {0x0350}, "BCHG     D1,(A0)", 2},
        UpperCase{0x1000, {0x0390}, "BCLR     D1,(A0)", 2},
        UpperCase{0x1000, {0x03D0}, "BSET     D1,(A0)", 2},
        UpperCase{0x1000, {0x08D1, 0x0107}, "BSET     #0x7,(A1)", 4},
        UpperCase{0x1000, {0x0108, 0x8000}, "MOVEP.W  (0x8000,A0),D0", 4},
        UpperCase{0x1000, {0x0148, 0x0010}, "MOVEP.L  (0x10,A0),D0", 4},
        UpperCase{0x1000, {0x0388, 0x0004}, "MOVEP.W  D1,(0x4,A0)", 4},
        UpperCase{0x1000, {0x03C9, 0x0004}, "MOVEP.L  D1,(0x4,A1)", 4},
        UpperCase{0x1000, {0x0E50, 0x0800}, "MOVES.W  D0,(A0)", 4},
        UpperCase{0x1000, {0x0E50, 0xF000}, "MOVES.W  (A0),A7", 4},
        UpperCase{0x1000, {0x0E28, 0x9800, 0x0004}, "MOVES.B  A1,(0x4,A0)", 6},
        UpperCase{0x1000, {0x0EB9, 0x3000, 0x00FF, 0x0000}, "MOVES.L  0xFF0000,D3", 8}));

// The destination has its register in bits 9-11 and its mode in bits 6-8, the reverse of the
// source, and its extension words follow the source's. Destination mode 1 turns the text into
// MOVEA, which has no byte size, so 0x1040 is rejected. 0x35C0 asks for a destination relative to
// the PC, which cannot be written. Two long absolute operands give the 10-byte maximum.
INSTANTIATE_TEST_SUITE_P(
    Moves, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x33FC, 0x1234, 0x5678, 0x9ABC}, "MOVE.W   #0x1234,0x56789ABC", 8},
        UpperCase{0x1000, {0x1E3C, 0x12FF}, "MOVE.B   #0xFF,D7", 4},
        UpperCase{0x1000, {0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004}, "MOVE.L   0x10002,0xFF0004", 10},
        UpperCase{0x1000, {0x23FC, 0x1234, 0x5678, 0x00FF, 0x0000}, "MOVE.L   #0x12345678,0xFF0000", 10},
        UpperCase{0x1000, {0x2040}, "MOVEA.L  D0,A0", 2},
        UpperCase{0x1000, {0x3240}, "MOVEA.W  D0,A1", 2},
        UpperCase{0x1000, {0x1040}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x35C0}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x31C0, 0x8000}, "MOVE.W   D0,0x8000", 4}));

// Several instructions here share their upper bits and are told apart by the mode field: 0x4840 is
// SWAP but 0x4850 is PEA, and 0x4880 is EXT where other modes mean MOVEM. 0x4AFC lies inside the
// TAS range and has to be picked out before it, while its neighbour 0x4AFB still decodes as TAS.
INSTANTIATE_TEST_SUITE_P(
    LineFour, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x4000}, "NEGX.B   D0", 2}, UpperCase{0x1000, {0x4250}, "CLR.W    (A0)", 2},
        UpperCase{0x1000, {0x4480}, "NEG.L    D0", 2}, UpperCase{0x1000, {0x4600}, "NOT.B    D0", 2},
        UpperCase{0x1000, {0x4A80}, "TST.L    D0", 2}, UpperCase{0x1000, {0x40C0}, "MOVE     SR,D0", 2},
        UpperCase{0x1000, {0x42C0}, "MOVE     CCR,D0", 2}, UpperCase{0x1000, {0x44C0}, "MOVE     D0,CCR", 2},
        UpperCase{0x1000, {0x46FC, 0x2700}, "MOVE     #0x2700,SR", 4},
        UpperCase{0x1000, {0x4380}, "CHK.W    D0,D1", 2}, UpperCase{0x1000, {0x43D0}, "LEA      (A0),A1", 2},
        UpperCase{0x1000, {0x4810}, "NBCD.B   (A0)", 2}, UpperCase{0x1000, {0x4840}, "SWAP     D0", 2},
        UpperCase{0x1000, {0x4848}, "PEA      A0", 2}, UpperCase{0x1000, {0x4850}, "PEA      (A0)", 2},
        UpperCase{0x1000, {0x4880}, "EXT.W    D0", 2}, UpperCase{0x1000, {0x48C1}, "EXT.L    D1", 2},
        UpperCase{0x1000, {0x4AFC}, "ILLEGAL", 2},
        UpperCase{0x1000, {0x4AFB, 0x1234}, "TAS.B    (0x34,PC,D1.W)", 4},
        UpperCase{0x1000, {0x4E90}, "JSR      (A0)", 2},
        UpperCase{0x1000, {0x4EF9, 0x0000, 0x0200}, "JMP      0x200", 6},
        UpperCase{0x1000, {0x4100}, "UNRECOGNIZED", 2}, UpperCase{0x1000, {0x4340}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x4C00}, "UNRECOGNIZED", 2}, UpperCase{0x1000, {0x4C40}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x4E00}, "UNRECOGNIZED", 2}));

// The same mask 0x1234 names different registers by mode. It has bits 2, 4, 5, 9 and 12 set:
// normally D2, D4, D5, A1 and A4, but with predecrement bit n stands for register 15 - n, which
// gives D3, D6, A2, A3 and A5. An empty mask leaves the comma in place. The mask word comes before
// the operand's words, so the last row counts from 0x1004, and 0x1004 - 0x8000 wraps to
// 0xFFFF9004.
INSTANTIATE_TEST_SUITE_P(
    Movem, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x48D0, 0x0000}, "MOVEM.L  ,(A0)", 4},
        UpperCase{0x1000, {0x4CD0, 0x0000}, "MOVEM.L  (A0),", 4},
        UpperCase{0x1000, {0x48E7, 0x1234}, "MOVEM.L  D3/D6/A2-A3/A5,-(A7)", 4},
        UpperCase{0x1000, {0x48D0, 0x1234}, "MOVEM.L  D2/D4-D5/A1/A4,(A0)", 4},
        UpperCase{0x1000, {0x48A7, 0x0003}, "MOVEM.W  A6-A7,-(A7)", 4},
        UpperCase{0x1000, {0x4C9F, 0x0003}, "MOVEM.W  (A7)+,D0-D1", 4},
        UpperCase{0x1000, {0x4CF9, 0xFFFF, 0x00FF, 0x0000}, "MOVEM.L  0xFF0000,D0-D7/A0-A7", 8},
        UpperCase{0x1000, {0x48FA, 0xDBDB, 0x8000},
                  "MOVEM.L  D0-D1/D3-D4/D6-D7/A0-A1/A3-A4/A6-A7,(-0x8000,PC) [0xFFFF9004]", 6}));

INSTANTIATE_TEST_SUITE_P(
    ControlGroup, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x4E4F}, "TRAP     #0xF", 2}, UpperCase{0x1000, {0x4E40}, "TRAP     #0x0", 2},
        UpperCase{0x1000, {0x4E50, 0xFFF8}, "LINK     A0,#0xFFF8", 4},
        UpperCase{0x1000, {0x4E5E}, "UNLK     A6", 2}, UpperCase{0x1000, {0x4E63}, "MOVE     A3,USP", 2},
        UpperCase{0x1000, {0x4E6C}, "MOVE     USP,A4", 2}, UpperCase{0x1000, {0x4E70}, "RESET", 2},
        UpperCase{0x1000, {0x4E72, 0x2700}, "STOP", 4}, UpperCase{0x1000, {0x4E73}, "RTE", 2},
        UpperCase{0x1000, {0x4E75}, "RTS", 2}, UpperCase{0x1000, {0x4E76}, "TRAPV", 2},
        UpperCase{0x1000, {0x4E77}, "RTR", 2},
        UpperCase{0x1000, {0x4E7A, 0x9801}, "MOVEC    VBR,A1", 4},
        UpperCase{0x1000, {0x4E7A, 0x0000}, "MOVEC    SFC,D0", 4},
        UpperCase{0x1000, {0x4E7B, 0x0002}, "MOVEC    D0,???", 4},
        UpperCase{0x1000, {0x4E7B, 0x7001}, "MOVEC    D7,DFC", 4},
        UpperCase{0x1000, {0x4E7B, 0x8800}, "MOVEC    A0,USP", 4},
        UpperCase{0x1000, {0x4E74}, "UNRECOGNIZED", 2}, UpperCase{0x1000, {0x4E78}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x4E7C}, "UNRECOGNIZED", 2}));

// A count field of 0 stands for 8 in ADDQ, SUBQ and the immediate shifts, so 0x5048 adds 8 and
// 0xE000 shifts by 8. Bit 5 of a register shift makes the field a register number instead, as in
// LSR.B D2,D1. Some codes are carved out of a wider family by mode: 0xB101 is EOR, but 0xB509,
// with mode 1, is CMPM. Shifts of a memory operand show neither size nor count.
INSTANTIATE_TEST_SUITE_P(
    QuickArithmeticShifts, DisasmUpper,
    ::testing::Values(
        UpperCase{0x1000, {0x5048}, "ADDQ.W   #8,A0", 2}, UpperCase{0x1000, {0x5F81}, "SUBQ.L   #7,D1", 2},
        UpperCase{0x1000, {0x70FF}, "MOVEQ    #-0x1,D0", 2}, UpperCase{0x1000, {0x7E7F}, "MOVEQ    #0x7F,D7", 2},
        UpperCase{0x1000, {0x7080}, "MOVEQ    #-0x80,D0", 2}, UpperCase{0x1000, {0x7300}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0x8041}, "OR.W     D1,D0", 2}, UpperCase{0x1000, {0x80C1}, "DIVU.W   D1,D0", 2},
        UpperCase{0x1000, {0x81FC, 0x0010}, "DIVS.W   #0x10,D0", 4},
        UpperCase{0x1000, {0x8150}, "OR.W     D0,(A0)", 2}, UpperCase{0x1000, {0x8141}, "OR.W     D0,D1", 2},
        UpperCase{0x1000, {0x8501}, "SBCD.B   D1,D2", 2}, UpperCase{0x1000, {0x8109}, "SBCD.B   -(A1),-(A0)", 2},
        UpperCase{0x1000, {0x90C8}, "SUBA.W   A0,A0", 2}, UpperCase{0x1000, {0x93C0}, "SUBA.L   D0,A1", 2},
        UpperCase{0x1000, {0x9101}, "SUBX.B   D1,D0", 2}, UpperCase{0x1000, {0x9189}, "SUBX.L   -(A1),-(A0)", 2},
        UpperCase{0x1000, {0xB010}, "CMP.B    (A0),D0", 2}, UpperCase{0x1000, {0xB2C0}, "CMPA.W   D0,A1", 2},
        UpperCase{0x1000, {0xB1C8}, "CMPA.L   A0,A0", 2}, UpperCase{0x1000, {0xB101}, "EOR.B    D0,D1", 2},
        UpperCase{0x1000, {0xB509}, "CMPM.B   (A1)+,(A2)+", 2},
        UpperCase{0x1000, {0xC0C0}, "MULU.W   D0,D0", 2}, UpperCase{0x1000, {0xC1C0}, "MULS.W   D0,D0", 2},
        UpperCase{0x1000, {0xC101}, "ABCD.B   D1,D0", 2}, UpperCase{0x1000, {0xC541}, "EXG      D2,D1", 2},
        UpperCase{0x1000, {0xC149}, "EXG      A0,A1", 2}, UpperCase{0x1000, {0xC589}, "EXG      D2,A1", 2},
        UpperCase{0x1000, {0xC181}, "AND.L    D0,D1", 2},
        UpperCase{0x1000, {0xD1FC, 0x0001, 0x0000}, "ADDA.L   #0x10000,A0", 6},
        UpperCase{0x1000, {0xD149}, "ADDX.W   -(A1),-(A0)", 2},
        UpperCase{0x1000, {0xE000}, "ASR.B    #8,D0", 2}, UpperCase{0x1000, {0xE429}, "LSR.B    D2,D1", 2},
        UpperCase{0x1000, {0xE5B8}, "ROL.L    D2,D0", 2}, UpperCase{0x1000, {0xE092}, "ROXR.L   #8,D2", 2},
        UpperCase{0x1000, {0xE2D0}, "LSR      (A0)", 2},
        UpperCase{0x1000, {0xE7F9, 0x00FF, 0x0000}, "ROL      0xFF0000", 6},
        UpperCase{0x1000, {0xE0FC, 0x1234, 0x5678}, "ASR      #0x12345678", 6},
        UpperCase{0x1000, {0xE8C0}, "UNRECOGNIZED", 2}, UpperCase{0x1000, {0xA000}, "UNRECOGNIZED", 2},
        UpperCase{0x1000, {0xFFFF}, "UNRECOGNIZED", 2}));

TEST(DisasmUpperEA, AlternatingBuffers) {
    uint16_t w = 0;
    // Starts at -1 so that the 0 expected at the end has to be written by the call.
    int32_t ext = -1;
    char* a = DisasmUpperEA(0x00, &w, 2, &ext, 0);
    char* b = DisasmUpperEA(0x09, &w, 2, &ext, 0);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "D0");
    EXPECT_STREQ(b, "A1");
    // Two results can be held at once, as one instruction with source and destination needs. This
    // third call reuses the first buffer, so the text behind a is now "(A2)"; a caller that needs
    // it longer must copy it.
    char* c = DisasmUpperEA(0x12, &w, 2, &ext, 0);
    EXPECT_EQ(c, a);
    EXPECT_STREQ(c, "(A2)");
    EXPECT_EQ(ext, 0);
}

// For an immediate the size decides the bytes used: sizes 1 and 2 both take one word, and size 4
// takes two, as does size 0. For absolute addresses the mode alone decides, so 0x38 uses 2 bytes
// even with size 4 and 0x39 uses 4 even with size 1. Bits above the low six are ignored: 0x1C |
// 0x40 still reads as (A4)+. An unassigned mode uses no extension bytes.
TEST(DisasmUpperEA, ExtensionBytesBySizeAndMode) {
    const uint16_t words[2] = {0x12FF, 0x3456};
    struct Case {
        uint32_t ea;
        int32_t size;
        const char* text;
        int32_t ext;
    } cases[] = {
        {0x3C, 1, "#0xFF", 2},       {0x3C, 2, "#0x12FF", 2}, {0x3C, 4, "#0x12FF3456", 4},
        {0x3C, 0, "#0x12FF3456", 4}, {0x38, 4, "0x12FF", 2},  {0x39, 1, "0x12FF3456", 4},
        {0x3D, 2, "<?}", 0},         {0x3F, 2, "<?}", 0},     {0x1C | 0x40, 2, "(A4)+", 0},
        {0x25, 2, "-(A5)", 0},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a call that leaves the count untouched cannot pass on the value
        // of the row before.
        int32_t ext = -1;
        EXPECT_STREQ(DisasmUpperEA(c.ea, words, c.size, &ext, 0x1000), c.text) << c.ea;
        EXPECT_EQ(ext, c.ext) << c.ea;
    }
}

// Neighbouring registers join into a run, but a run never crosses from D7 to A0: 0x0180 gives
// D7/A0 although its two bits are adjacent.
TEST(DisasmUpperRegList, RunsAndTheTwoBitOrders) {
    struct Case {
        uint32_t mask;
        const char* text;
    } cases[] = {
        {0x1234, "D2/D4-D5/A1/A4"},
        {0xFFFF, "D0-D7/A0-A7"},
        {0x0180, "D7/A0"},
        {0x0018, "D3-D4"},
        {0xDBDB, "D0-D1/D3-D4/D6-D7/A0-A1/A3-A4/A6-A7"},
        {0x10001, "D0"},   // only the low 16 bits count
    };
    for (const Case& c : cases) {
        // The longest list has six two-register runs of five characters and five slashes, 35
        // characters and a terminator, so 40 bytes are enough.
        char out[40];
        char* end = DisasmUpperRegList(out, c.mask);
        EXPECT_STREQ(out, c.text);
        // The returned pointer stands on the terminator, so a caller can append the rest of the
        // line there.
        EXPECT_EQ(end, out + std::strlen(c.text));
    }
    // The predecrement order names the same set for the bit-reversed mask.
    for (uint32_t mask = 0; mask < 0x10000; mask += 0x0101 * 3 + 7) {
        // Bit b moves to bit 15 - b: 0x0001 becomes 0x8000. Both functions must then print the
        // same registers in the same order, D0 first.
        uint32_t reversed = 0;
        for (int b = 0; b < 16; ++b)
            if (mask & (1u << b)) reversed |= 0x8000u >> b;
        // Both buffers start as empty strings because the first mask is 0, for which neither
        // function writes anything and the comparison would read uninitialized memory.
        char normal[40] = "";
        char predec[40] = "";
        DisasmUpperRegList(normal, mask);
        DisasmUpperRegListPredec(predec, reversed);
        EXPECT_STREQ(normal, predec) << mask;
    }
    char out[4] = "xyz";
    EXPECT_EQ(DisasmUpperRegList(out, 0), out);
    // Bit 16 lies outside the mask, so 0x10000 counts as an empty list, just like 0.
    EXPECT_EQ(DisasmUpperRegListPredec(out, 0x10000), out);
    EXPECT_STREQ(out, "xyz");   // nothing written, not even a terminator
}

// Every opcode, followed by four words, gives text inside its buffer, a hex
// column of 35 characters and an even length of 2 to 10.
TEST(DisasmUpper, EveryOpcodeBounded) {
    // The opcode slot is overwritten in each round. The four words behind it cover the longest
    // instruction, 2 + 8 = 10 bytes, so a valid length never reads past the array.
    uint16_t words[5] = {0, 0xFFFF, 0x8000, 0x7FFF, 0x0001};
    char hex[kDisasmUpperHexSize];
    char text[kDisasmUpperTextSize];
    // One byte is enough only as long as the call stores nothing here but a terminator.
    char extra[1];
    for (uint32_t op = 0; op < 0x10000; ++op) {
        words[0] = static_cast<uint16_t>(op);
        int32_t length = DisasmUpperInstruction(0xFFFFF0, words, hex, text, extra);
        ASSERT_TRUE(length >= 2 && length <= 10 && length % 2 == 0) << op;
        ASSERT_EQ(std::strlen(hex), 35u) << op;
        ASSERT_GT(std::strlen(text), 0u) << op;
        // The last Movem row reaches exactly this limit: 9 characters of mnemonic column, 35 of
        // register list, a comma, 12 of operand and 13 of resolved address.
        ASSERT_LE(std::strlen(text), 70u) << op;
    }
}

}  // namespace
