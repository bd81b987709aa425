// Table disassembler: addq and subq, moveq, move, ext and movem with the
// register lists, moves of sr and ccr, shifts and rotates, divide, multiply,
// chk, nbcd and the control group.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/disasm_handlers.h"
#include "disasm_fixture.h"

namespace {

// Separate from the plain TEST cases at the end of the file, which call the helper functions
// directly instead of decoding an instruction.
class DisasmMoveControl : public ::testing::TestWithParam<DisasmCase> {};

TEST_P(DisasmMoveControl, Text) { ExpectDisasm(GetParam()); }

// In the quick forms a count field of 0 stands for 8, as in 0x5000, and moveq prints its byte
// unsigned, $FF for -1. For move, the source's extension words come before the destination's:
// 0x23F9 reads 0x00010002, then 0x00FF0004, which makes ten bytes.
INSTANTIATE_TEST_SUITE_P(
    QuickAndMove, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0x5000}, "add.b   #8,d0", 2},
        DisasmCase{0x1000, {0x5148}, "sub     #8,a0", 2},
        DisasmCase{0x1000, {0x5290}, "add.l   #1,(a0)", 2},
        DisasmCase{0x1000, {0x5F81}, "sub.l   #7,d1", 2},
        DisasmCase{0x1000, {0x5B38, 0x0400}, "sub.b   #5,($0400)", 4},
        DisasmCase{0x1000, {0x70FF}, "moveq   #$FF,d0", 2},
        DisasmCase{0x1000, {0x7E01}, "moveq   #$01,d7", 2},
        DisasmCase{0x1000, {0x3E3C, 0x1234}, "move    #$1234,d7", 4},
        DisasmCase{0x1000, {0x23C8, 0x00FF, 0x0000}, "move.l  a0,($FF0000)", 6},
        DisasmCase{0x1000, {0x1010}, "move.b  (a0),d0", 2},
        DisasmCase{0x1000, {0x2040}, "move.l  d0,a0", 2},
        DisasmCase{0x1000, {0x1E3C, 0x12FF}, "move.b  #$FF,d7", 4},
        DisasmCase{0x1000, {0x203C, 0x1234, 0x5678}, "move.l  #$12345678,d0", 6},
        DisasmCase{0x1000, {0x13FC, 0x0012, 0x00FF, 0x0000}, "move.b  #$12,($FF0000)", 8},
        DisasmCase{0x1000, {0x31E8, 0x0004, 0x8000}, "move    +$0004(a0),($8000)", 6},
        DisasmCase{0x1000, {0x2F39, 0x0000, 0x0100}, "move.l  ($000100),-(a7)", 6},
        DisasmCase{0x1000, {0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004}, "move.l  ($010002),($FF0004)", 10},
        DisasmCase{0x1000, {0x3D7A, 0x0010, 0xFFFE}, "move    $001012(pc),-$0002(a6)", 6}));

// The mask word follows the opcode directly, ahead of any address words. For -(An) as destination
// the mask is reversed, with bit 0 for a7 and bit 15 for d0, and the list runs from bit 0 up:
// 0xC001 gives a7/d1/d0. Otherwise bit 0 is d0, so 0x0101 gives d0/a0. An empty mask leaves the
// list empty but keeps the comma.
INSTANTIATE_TEST_SUITE_P(
    ExtAndMovem, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0x4880}, "ext     d0", 2},
        DisasmCase{0x1000, {0x48C7}, "ext.l   d7", 2},
        DisasmCase{0x1000, {0x48E7, 0xFFFE}, "movem.l a6/a5/a4/a3/a2/a1/a0/d7/d6/d5/d4/d3/d2/d1/d0,-(a7)", 4},
        DisasmCase{0x1000, {0x48A7, 0xC001}, "movem   a7/d1/d0,-(a7)", 4},
        DisasmCase{0x1000, {0x4CDF, 0x7FFF}, "movem.l (a7)+,d0/d1/d2/d3/d4/d5/d6/d7/a0/a1/a2/a3/a4/a5/a6", 4},
        DisasmCase{0x1000, {0x48D0, 0x0101}, "movem.l d0/a0,(a0)", 4},
        DisasmCase{0x1000, {0x4890, 0xC000}, "movem   a6/a7,(a0)", 4},
        DisasmCase{0x1000, {0x48A7, 0x0000}, "movem   ,-(a7)", 4},
        DisasmCase{0x1000, {0x4C90, 0x0000}, "movem   (a0),", 4},
        DisasmCase{0x1000, {0x4CA0, 0x0003}, "movem   -(a0),d0/d1", 4},
        DisasmCase{0x1000, {0x4CB9, 0x0081, 0x00FF, 0x0000}, "movem   ($FF0000),d0/d7", 8},
        DisasmCase{0x1000, {0x48F9, 0xFFFF, 0x00FF, 0x0000},
                   "movem.l d0/d1/d2/d3/d4/d5/d6/d7/a0/a1/a2/a3/a4/a5/a6/a7,($FF0000)", 8},
        // The longest line of all: 79 characters.
        DisasmCase{0x1000, {0x48FD, 0xFFFF},
                   "movem.l d0/d1/d2/d3/d4/d5/d6/d7/a0/a1/a2/a3/a4/a5/a6/a7,*** UNKNOWN EA MODE ***", 4}));

// The ccr forms print .b and show the low byte of an immediate, although it occupies a whole word;
// the sr forms are word sized and have no suffix.
INSTANTIATE_TEST_SUITE_P(
    StatusRegister, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0x40C0}, "move    sr,d0", 2},
        DisasmCase{0x1000, {0x42D0}, "move.b  ccr,(a0)", 2},
        DisasmCase{0x1000, {0x44C1}, "move.b  d1,ccr", 2},
        DisasmCase{0x1000, {0x44FC, 0x0012}, "move.b  #$12,ccr", 4},
        DisasmCase{0x1000, {0x46FC, 0x2700}, "move    #$2700,sr", 4},
        DisasmCase{0x1000, {0x46DF}, "move    (a7)+,sr", 2}));

// In the register forms bit 8 set means left, and bit 5 says whether bits 9 to 11 are a data
// register or a count, where 0 stands for 8: 0xE000 shifts by 8, 0xE028 by d0. Size 3 selects the
// memory form, which prints no count and takes its kind from bits 9 and 10. Bit 11 must be clear
// there, so 0xEFC0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Shifts, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0xE000}, "asr.b   #$08,d0", 2},
        DisasmCase{0x1000, {0xE348}, "lsl     #$01,d0", 2},
        DisasmCase{0x1000, {0xE028}, "lsr.b   d0,d0", 2},
        DisasmCase{0x1000, {0xE5B8}, "rol.l   d2,d0", 2},
        DisasmCase{0x1000, {0xE092}, "roxr.l  #$08,d2", 2},
        DisasmCase{0x1000, {0xE751}, "roxl    #$03,d1", 2},
        DisasmCase{0x1000, {0xEE5F}, "ror     #$07,d7", 2},
        DisasmCase{0x1000, {0xE1A1}, "asl.l   d0,d1", 2},
        DisasmCase{0x1000, {0xE0D0}, "asr     (a0)", 2},
        DisasmCase{0x1000, {0xE1D0}, "asl     (a0)", 2},
        DisasmCase{0x1000, {0xE2D8}, "lsr     (a0)+", 2},
        DisasmCase{0x1000, {0xE3E0}, "lsl     -(a0)", 2},
        DisasmCase{0x1000, {0xE4D0}, "roxr    (a0)", 2},
        DisasmCase{0x1000, {0xE5D0}, "roxl    (a0)", 2},
        DisasmCase{0x1000, {0xE6D0}, "ror     (a0)", 2},
        DisasmCase{0x1000, {0xE7F9, 0x00FF, 0x0000}, "rol     ($FF0000)", 6},
        DisasmCase{0x1000, {0xEFC0}, "unrecognized", 2}));

// Mode 3 in bits 6 to 8 is the unsigned operation and mode 7 the signed one: 0x80C1 is divu,
// 0x83C0 divs. The operand is a word, so an immediate takes one extension word.
INSTANTIATE_TEST_SUITE_P(
    DivideMultiplyCheck, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0x80C1}, "divu    d1,d0", 2},
        DisasmCase{0x1000, {0x83C0}, "divs    d0,d1", 2},
        DisasmCase{0x1000, {0xC0FC, 0x0010}, "mulu    #$0010,d0", 4},
        DisasmCase{0x1000, {0xC1C0}, "muls    d0,d0", 2},
        DisasmCase{0x1000, {0x4380}, "chk     d0,d1", 2},
        DisasmCase{0x1000, {0x41BC, 0x0100}, "chk     #$0100,d0", 4},
        DisasmCase{0x1000, {0x4810}, "nbcd.b  (a0)", 2}));

INSTANTIATE_TEST_SUITE_P(
    ControlGroup, DisasmMoveControl,
    ::testing::Values(
        DisasmCase{0x1000, {0x4E40}, "trap    #0", 2},
        DisasmCase{0x1000, {0x4E4F}, "trap    #15", 2},
        DisasmCase{0x1000, {0x4E56, 0xFFF0}, "link    a6,-#$0010", 4},
        DisasmCase{0x1000, {0x4E56, 0x8000}, "link    a6,-#$8000", 4},
        DisasmCase{0x1000, {0x4E56, 0x0000}, "link    a6,+#$0000", 4},
        DisasmCase{0x1000, {0x4E5E}, "unlk    a6", 2},
        DisasmCase{0x1000, {0x4E63}, "move.l  a3,usp", 2},
        DisasmCase{0x1000, {0x4E6C}, "move.l  usp,a4", 2},
        DisasmCase{0x1000, {0x4E70}, "reset", 2},
        DisasmCase{0x1000, {0x4E71}, "nop", 2},
        DisasmCase{0x1000, {0x4E72, 0x2700}, "stop    #$2700", 4},
        DisasmCase{0x1000, {0x4E73}, "rte", 2},
        DisasmCase{0x1000, {0x4E74, 0x0008}, "rtd     +#$0008", 4},
        DisasmCase{0x1000, {0x4E74, 0xFFFE}, "rtd     -#$0002", 4},
        DisasmCase{0x1000, {0x4E75}, "rts", 2},
        DisasmCase{0x1000, {0x4E76}, "trapv", 2},
        DisasmCase{0x1000, {0x4E77}, "rtr", 2},
        DisasmCase{0x1000, {0x4E7A, 0x8801}, "movec   vbr,a0", 4},
        DisasmCase{0x1000, {0x4E7B, 0x1000}, "movec   d1,sfc", 4},
        DisasmCase{0x1000, {0x4E7B, 0x0001}, "movec   d0,dfc", 4},
        DisasmCase{0x1000, {0x4E7A, 0x7800}, "movec   usp,d7", 4},
        DisasmCase{0x1000, {0x4E7A, 0x0802}, "movec   ???,d0", 4},
        DisasmCase{0x1000, {0x4E7E}, "unrecognized", 2}));

// Both writers get the same mask, and bit n means register n for one and 15 - n for the other.
// 0x1234 has bits 2, 4, 5, 9 and 12, so the reversed list starts with register 13, a5, and ends
// with register 3, d3.
TEST(DisasmRegList, WritersAndTheirBounds) {
    struct Case {
        uint16_t mask;
        const char* normal;
        const char* predec;
    } cases[] = {
        {0x0000, "", ""},
        {0x0001, "d0", "a7"},
        {0x8000, "a7", "d0"},
        {0x0180, "d7/a0", "a0/d7"},
        {0x1234, "d2/d4/d5/a1/a4", "a5/a3/a2/d6/d3"},
    };
    for (const Case& c : cases) {
        char out[kDisasmRegListSize];
        // The fill makes a missing terminator visible, above all for the empty mask, where the
        // terminator is all the writer has to store.
        std::memset(out, 'x', sizeof out);
        DisasmRegList(c.mask, out);
        EXPECT_STREQ(out, c.normal) << c.mask;
        std::memset(out, 'x', sizeof out);
        DisasmRegListPredec(c.mask, out);
        EXPECT_STREQ(out, c.predec) << c.mask;
    }
    // All sixteen registers fill the buffer exactly.
    char out[kDisasmRegListSize + 1];
    // Sixteen two-character names and fifteen slashes make 47 characters plus the terminator; a
    // write one byte too far would overwrite this guard.
    out[kDisasmRegListSize] = 'z';
    DisasmRegList(0xFFFF, out);
    EXPECT_EQ(std::strlen(out), 47u);
    EXPECT_EQ(out[kDisasmRegListSize], 'z');
}

TEST(DisasmControlRegName, ByLowTwelveBits) {
    EXPECT_STREQ(DisasmControlRegName(0x0000), "sfc");
    EXPECT_STREQ(DisasmControlRegName(0xF001), "dfc");
    EXPECT_STREQ(DisasmControlRegName(0x0800), "usp");
    EXPECT_STREQ(DisasmControlRegName(0x8801), "vbr");
    EXPECT_STREQ(DisasmControlRegName(0x0002), "???");
    EXPECT_STREQ(DisasmControlRegName(0x0802), "???");
}

}  // namespace
