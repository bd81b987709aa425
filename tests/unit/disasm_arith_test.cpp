// Table disassembler: jmp, jsr, bsr, tas and illegal, lea, pea and swap, the
// one-operand group, the immediate group and the two-operand forms.
#include <gtest/gtest.h>

#include "disasm_fixture.h"

namespace {

// The fixture holds no state: ExpectDisasm() builds a new machine for each case, so the order of
// the cases does not matter.
class DisasmArith : public ::testing::TestWithParam<DisasmCase> {};

// The text must match in full, including the padding that starts the operands at the ninth
// character, and the length and cursor must cover the extension words too.
TEST_P(DisasmArith, Text) { ExpectDisasm(GetParam()); }

// 0x4AFC has the bit pattern of a tas with an immediate operand, so illegal has to win over it.
// PC-relative operands print their target, counted from the extension word: 0x1002 + 0x10 =
// 0x1012. Absolute short addresses have four digits, long ones at least six. For 0x484F swap takes
// its register from the low three bits. The last case branches below zero and keeps all 32 bits: 2
// - 0x10 is 0xFFFFFFF2.
INSTANTIATE_TEST_SUITE_P(
    OperandOnly, DisasmArith,
    ::testing::Values(
        DisasmCase{0x1000, {0x4AFC}, "illegal", 2},
        DisasmCase{0x1000, {0x4AFB, 0x1010}, "tas     $001012(pc,d1)", 4},
        DisasmCase{0x1000, {0x4AD0}, "tas     (a0)", 2},
        DisasmCase{0x1000, {0x4EF9, 0x0000, 0x0200}, "jmp     ($000200)", 6},
        DisasmCase{0x1000, {0x4E90}, "jsr     (a0)", 2},
        DisasmCase{0x1000, {0x4EBA, 0x0010}, "jsr     $001012(pc)", 4},
        DisasmCase{0x1000, {0x41F9, 0x00FF, 0x0000}, "lea     ($FF0000),a0", 6},
        DisasmCase{0x1000, {0x43E8, 0x0004}, "lea     +$0004(a0),a1", 4},
        DisasmCase{0x1000, {0x4840}, "swap    d0", 2},
        DisasmCase{0x1000, {0x4847}, "swap    d7", 2},
        DisasmCase{0x1000, {0x484F}, "swap    d7", 2},
        DisasmCase{0x1000, {0x4850}, "pea     (a0)", 2},
        DisasmCase{0x1000, {0x4878, 0x0400}, "pea     ($0400)", 4},
        DisasmCase{0x1000, {0x6100, 0x0010}, "bsr     ($001012)", 4},
        DisasmCase{0x1000, {0x61FF}, "bsr     ($001001)", 2},
        DisasmCase{0x1000, {0x6110}, "bsr     ($001012)", 2},
        DisasmCase{0x0000, {0x6100, 0xFFF0}, "bsr     ($FFFFFFF2)", 4}));

// Bits 6 and 7 hold the size: 0 prints .b, 1 is a word and prints no suffix, 2 prints .l. Thus
// 0x4000, 0x4050 and 0x4098 are one operation, negx, in three sizes. The high byte picks the
// operation.
INSTANTIATE_TEST_SUITE_P(
    OneOperand, DisasmArith,
    ::testing::Values(
        DisasmCase{0x1000, {0x4000}, "negx.b  d0", 2}, DisasmCase{0x1000, {0x4050}, "negx    (a0)", 2},
        DisasmCase{0x1000, {0x4098}, "negx.l  (a0)+", 2}, DisasmCase{0x1000, {0x4201}, "clr.b   d1", 2},
        DisasmCase{0x1000, {0x4240}, "clr     d0", 2}, DisasmCase{0x1000, {0x42A7}, "clr.l   -(a7)", 2},
        DisasmCase{0x1000, {0x4400}, "neg.b   d0", 2}, DisasmCase{0x1000, {0x4440}, "neg     d0", 2},
        DisasmCase{0x1000, {0x4480}, "neg.l   d0", 2}, DisasmCase{0x1000, {0x4610}, "not.b   (a0)", 2},
        DisasmCase{0x1000, {0x4640}, "not     d0", 2}, DisasmCase{0x1000, {0x4680}, "not.l   d0", 2},
        DisasmCase{0x1000, {0x4A00}, "tst.b   d0", 2}, DisasmCase{0x1000, {0x4A80}, "tst.l   d0", 2}));

// With or, and and eor, the operand code for an immediate destination means ccr in byte size and
// sr in word size. The add, sub and cmp cases and the long or have no such register, and their
// text ends after the comma. A byte immediate is the low half of a full word, so 0x12FF prints
// #$FF. The immediate comes before the destination's own words: 0x0CB9 takes 2 + 4 + 4 = 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Immediate, DisasmArith,
    ::testing::Values(
        DisasmCase{0x1000, {0x003C, 0x12FF}, "or.b    #$FF,ccr", 4},
        DisasmCase{0x1000, {0x007C, 0x2700}, "or      #$2700,sr", 4},
        DisasmCase{0x1000, {0x027C, 0xF8FF}, "and     #$F8FF,sr", 4},
        DisasmCase{0x1000, {0x023C, 0x00FE}, "and.b   #$FE,ccr", 4},
        DisasmCase{0x1000, {0x0A3C, 0x0001}, "eor.b   #$01,ccr", 4},
        DisasmCase{0x1000, {0x0A7C, 0x0700}, "eor     #$0700,sr", 4},
        DisasmCase{0x1000, {0x06BC, 0x1234, 0x5678}, "add.l   #$12345678,", 6},
        DisasmCase{0x1000, {0x00BC, 0x0000, 0x0001}, "or.l    #$00000001,", 6},
        DisasmCase{0x1000, {0x043C, 0x0001}, "sub.b   #$01,", 4},
        DisasmCase{0x1000, {0x0C7C, 0x0001}, "cmp     #$0001,", 4},
        DisasmCase{0x1000, {0x0C79, 0x1234, 0x00FF, 0x0000}, "cmp     #$1234,($FF0000)", 8},
        DisasmCase{0x1000, {0x0080, 0xDEAD, 0xBEEF}, "or.l    #$DEADBEEF,d0", 6},
        DisasmCase{0x1000, {0x0200, 0x12FF}, "and.b   #$FF,d0", 4},
        DisasmCase{0x1000, {0x0450, 0x8000}, "sub     #$8000,(a0)", 4},
        DisasmCase{0x1000, {0x0681, 0x0000, 0x0010}, "add.l   #$00000010,d1", 6},
        DisasmCase{0x1000, {0x0A28, 0x0055, 0xFFFE}, "eor.b   #$55,-$0002(a0)", 6},
        DisasmCase{0x1000, {0x0CB9, 0x1111, 0x2222, 0x00FF, 0x0000}, "cmp.l   #$11112222,($FF0000)", 10}));

// Bits 9 to 11 name the register and bits 6 to 8 the direction and size: 0 to 2 read the operand
// into a data register, 4 to 6 write to the operand, 3 and 7 use an address register as a word or
// long. 0xD3C0 has register 1 and mode 7, hence add.l d0,a1. The address forms keep the plain
// names add, sub and cmp.
INSTANTIATE_TEST_SUITE_P(
    TwoOperand, DisasmArith,
    ::testing::Values(
        DisasmCase{0x1000, {0x8041}, "or      d1,d0", 2}, DisasmCase{0x1000, {0x8010}, "or.b    (a0),d0", 2},
        DisasmCase{0x1000, {0x8280}, "or.l    d0,d1", 2}, DisasmCase{0x1000, {0x9282}, "sub.l   d2,d1", 2},
        DisasmCase{0x1000, {0x9001}, "sub.b   d1,d0", 2}, DisasmCase{0x1000, {0x9050}, "sub     (a0),d0", 2},
        DisasmCase{0x1000, {0xB010}, "cmp.b   (a0),d0", 2}, DisasmCase{0x1000, {0xB040}, "cmp     d0,d0", 2},
        DisasmCase{0x1000, {0xB081}, "cmp.l   d1,d0", 2}, DisasmCase{0x1000, {0xC240}, "and     d0,d1", 2},
        DisasmCase{0x1000, {0xC000}, "and.b   d0,d0", 2}, DisasmCase{0x1000, {0xC080}, "and.l   d0,d0", 2},
        DisasmCase{0x1000, {0xD080}, "add.l   d0,d0", 2}, DisasmCase{0x1000, {0xD001}, "add.b   d1,d0", 2},
        DisasmCase{0x1000, {0xD07C, 0x0102}, "add     #$0102,d0", 4},
        DisasmCase{0x1000, {0x90C8}, "sub     a0,a0", 2}, DisasmCase{0x1000, {0x93C0}, "sub.l   d0,a1", 2},
        DisasmCase{0x1000, {0xD3C0}, "add.l   d0,a1", 2}, DisasmCase{0x1000, {0xD0C1}, "add     d1,a0", 2},
        DisasmCase{0x1000, {0xB2C0}, "cmp     d0,a1", 2}, DisasmCase{0x1000, {0xB1C8}, "cmp.l   a0,a0", 2},
        DisasmCase{0x1000, {0xD1FC, 0x0001, 0x0000}, "add.l   #$00010000,a0", 6},
        DisasmCase{0x1000, {0x8110}, "or.b    d0,(a0)", 2}, DisasmCase{0x1000, {0x8350}, "or      d1,(a0)", 2},
        DisasmCase{0x1000, {0x8390}, "or.l    d1,(a0)", 2}, DisasmCase{0x1000, {0x9150}, "sub     d0,(a0)", 2},
        DisasmCase{0x1000, {0xD390}, "add.l   d1,(a0)", 2}, DisasmCase{0x1000, {0xC310}, "and.b   d1,(a0)", 2},
        DisasmCase{0x1000, {0xC350}, "and     d1,(a0)", 2}, DisasmCase{0x1000, {0xC390}, "and.l   d1,(a0)", 2},
        DisasmCase{0x1000, {0xB350}, "eor     d1,(a0)", 2}, DisasmCase{0x1000, {0xB101}, "eor.b   d0,d1", 2},
        DisasmCase{0x1000, {0xB181}, "eor.l   d0,d1", 2},
        DisasmCase{0x1000, {0xD368, 0x0008}, "add     d1,+$0008(a0)", 4}));

// Where the write direction would meet a plain register operand, the encoding belongs to another
// instruction, and bit 3 tells its register form from its memory form: 0x8101 is sbcd d1,d0 and
// 0x8109 is sbcd -(a1),-(a0). The low register is the source, except in exg, which prints the
// register of bits 9 to 11 first. 0xC181 still reads as and.l.
INSTANTIATE_TEST_SUITE_P(
    RegisterAlternatives, DisasmArith,
    ::testing::Values(
        DisasmCase{0x1000, {0x8141}, "*** NOT RECOGNIZED ***", 2},
        DisasmCase{0x1000, {0x8189}, "*** NOT RECOGNIZED ***", 2},
        DisasmCase{0x1000, {0x8101}, "sbcd    d1,d0", 2},
        DisasmCase{0x1000, {0x8109}, "sbcd    -(a1),-(a0)", 2},
        DisasmCase{0x1000, {0xC101}, "abcd    d1,d0", 2},
        DisasmCase{0x1000, {0xC30A}, "abcd    -(a2),-(a1)", 2},
        DisasmCase{0x1000, {0xC141}, "exg     d0,d1", 2},
        DisasmCase{0x1000, {0xC149}, "exg     a0,a1", 2},
        DisasmCase{0x1000, {0xC189}, "exg     d0,a1", 2},
        DisasmCase{0x1000, {0xC181}, "and.l   d0,d1", 2},
        DisasmCase{0x1000, {0xB109}, "cmp.b   (a1)+,(a0)+", 2},
        DisasmCase{0x1000, {0xB549}, "cmp     (a1)+,(a2)+", 2},
        DisasmCase{0x1000, {0xB78F}, "cmp.l   (a7)+,(a3)+", 2},
        DisasmCase{0x1000, {0xD101}, "addx.b  d1,d0", 2},
        DisasmCase{0x1000, {0xD149}, "addx    -(a1),-(a0)", 2},
        DisasmCase{0x1000, {0xD583}, "addx.l  d3,d2", 2},
        DisasmCase{0x1000, {0x9101}, "subx.b  d1,d0", 2},
        DisasmCase{0x1000, {0x9141}, "subx    d1,d0", 2},
        DisasmCase{0x1000, {0x9189}, "subx.l  -(a1),-(a0)", 2}));

}  // namespace
