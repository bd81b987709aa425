// Table disassembler: undefined opcodes, bit operations and movep, branches,
// Scc and DBcc.
#include <gtest/gtest.h>

#include "disasm_fixture.h"

namespace {

// Kept apart from the other disassembler fixtures so that the suites below run under their own
// name; the cases share no state.
class DisasmBitBranch : public ::testing::TestWithParam<DisasmCase> {};

TEST_P(DisasmBitBranch, Text) { ExpectDisasm(GetParam()); }

// One word is consumed even when nothing matches, so a listing can go on at the next word. Several
// cases sit just outside a valid group: 0x7100 is a moveq with bit 8 set, 0x00C0 has the unused
// size 3, and 0xE8C0 is a memory shift with bit 11 set.
INSTANTIATE_TEST_SUITE_P(
    Unrecognized, DisasmBitBranch,
    ::testing::Values(DisasmCase{0x1000, {0xA000}, "unrecognized", 2}, DisasmCase{0x1000, {0xF000}, "unrecognized", 2},
                      DisasmCase{0x1000, {0xFFFF}, "unrecognized", 2}, DisasmCase{0x1000, {0x4E78}, "unrecognized", 2},
                      DisasmCase{0x1000, {0x4E79}, "unrecognized", 2}, DisasmCase{0x1000, {0x4E7C}, "unrecognized", 2},
                      DisasmCase{0x1000, {0x4E7F}, "unrecognized", 2}, DisasmCase{0x1000, {0x00C0}, "unrecognized", 2},
                      DisasmCase{0x1000, {0x0E00}, "unrecognized", 2}, DisasmCase{0x1000, {0x4100}, "unrecognized", 2},
                      DisasmCase{0x1000, {0x4C00}, "unrecognized", 2}, DisasmCase{0x1000, {0x4E00}, "unrecognized", 2},
                      DisasmCase{0x1000, {0x7100}, "unrecognized", 2}, DisasmCase{0x1000, {0xE8C0}, "unrecognized", 2}));

// Bits 6 and 7 select btst, bchg, bclr or bset. With bit 8 set the bit number is in a data
// register, and address register mode turns the opcode into movep, where bit 7 gives the direction
// and bit 6 the long size. An immediate bit number is the low byte of its word and is not reduced
// to the operand's width: 0x0123 prints #$23.
INSTANTIATE_TEST_SUITE_P(
    BitOperations, DisasmBitBranch,
    ::testing::Values(
        DisasmCase{0x1000, {0x0310}, "btst    d1,(a0)", 2},
        DisasmCase{0x1000, {0x0340}, "bchg    d1,d0", 2},
        DisasmCase{0x1000, {0x0580}, "bclr    d2,d0", 2},
        DisasmCase{0x1000, {0x0FE8, 0x0004}, "bset    d7,+$0004(a0)", 4},
        // The immediate operand of btst Dn,#n is one word holding the byte.
        DisasmCase{0x1000, {0x013C, 0x0005}, "btst    d0,#$05", 4},
        DisasmCase{0x1000, {0x0188, 0x0010}, "movep   d0,+$0010(a0)", 4},
        DisasmCase{0x1000, {0x0348, 0xFFFE}, "movep.l -$0002(a0),d1", 4},
        DisasmCase{0x1000, {0x0109, 0x8000}, "movep   -$8000(a1),d0", 4},
        DisasmCase{0x1000, {0x0FCF, 0x0100}, "movep.l d7,+$0100(a7)", 4},
        DisasmCase{0x1000, {0x0800, 0x0003}, "btst    #$03,d0", 4},
        DisasmCase{0x1000, {0x08D1, 0x0007}, "bset    #$07,(a1)", 4},
        DisasmCase{0x1000, {0x0800, 0x0123}, "btst    #$23,d0", 4},
        DisasmCase{0x1000, {0x0850, 0x001F}, "bchg    #$1F,(a0)", 4},
        // The bit number comes before the operand's own extension words.
        DisasmCase{0x1000, {0x08B9, 0x0002, 0x00FF, 0x0000}, "bclr    #$02,($FF0000)", 8}));

// Targets count from the opcode's address plus 2: 0x67FE at 0x1000 gives 0x1002 - 2 = 0x1000. A
// zero low byte means that a displacement word follows, while 0xFF is an ordinary -1 and the
// length stays 2. Displacements are sign-extended to 32 bits, so 2 - 0x8000 prints as FFFF8002.
INSTANTIATE_TEST_SUITE_P(
    Branches, DisasmBitBranch,
    ::testing::Values(
        DisasmCase{0x1000, {0x67FE}, "beq     ($001000)", 2},
        DisasmCase{0x1000, {0x6600, 0x0100}, "bne     ($001102)", 4},
        DisasmCase{0x1000, {0x60FF}, "bra     ($001001)", 2},
        DisasmCase{0x0000, {0x6000, 0x8000}, "bra     ($FFFF8002)", 4},
        DisasmCase{0x1000, {0x6202}, "bhi     ($001004)", 2}, DisasmCase{0x1000, {0x6302}, "bls     ($001004)", 2},
        DisasmCase{0x1000, {0x6402}, "bcc     ($001004)", 2}, DisasmCase{0x1000, {0x6502}, "bcs     ($001004)", 2},
        DisasmCase{0x1000, {0x6802}, "bvc     ($001004)", 2}, DisasmCase{0x1000, {0x6902}, "bvs     ($001004)", 2},
        DisasmCase{0x1000, {0x6A02}, "bpl     ($001004)", 2}, DisasmCase{0x1000, {0x6B02}, "bmi     ($001004)", 2},
        DisasmCase{0x1000, {0x6C02}, "bge     ($001004)", 2}, DisasmCase{0x1000, {0x6D02}, "blt     ($001004)", 2},
        DisasmCase{0x1000, {0x6E80}, "bgt     ($000F82)", 2}, DisasmCase{0x1000, {0x6F7F}, "ble     ($001081)", 2},
        DisasmCase{0xFFF0, {0x6000, 0x0000}, "bra     ($00FFF2)", 4}));

// Bits 8 to 11 hold the condition. Address register mode makes the opcode a DBcc, whose target
// counts from the displacement word: 0x2002 - 2 = 0x2000. Condition 1 prints as dbra in that form
// but as sf in the other.
INSTANTIATE_TEST_SUITE_P(
    ConditionForms, DisasmBitBranch,
    ::testing::Values(
        DisasmCase{0x2000, {0x51C8, 0xFFFE}, "dbra    d0,($002000)", 4},
        DisasmCase{0x3000, {0x50CB, 0x0004}, "dbt     d3,($003006)", 4},
        DisasmCase{0x1000, {0x5FC9, 0x0010}, "dble    d1,($001012)", 4},
        DisasmCase{0x1000, {0x56CF, 0x8000}, "dbne    d7,($FFFF9002)", 4},
        DisasmCase{0x1000, {0x50D0}, "st      (a0)", 2},
        DisasmCase{0x1000, {0x51C0}, "sf      d0", 2},
        DisasmCase{0x1000, {0x57F8, 0x1234}, "seq     ($1234)", 4},
        DisasmCase{0x1000, {0x52C1}, "shi     d1", 2}, DisasmCase{0x1000, {0x53C1}, "sls     d1", 2},
        DisasmCase{0x1000, {0x54C1}, "scc     d1", 2}, DisasmCase{0x1000, {0x55C1}, "scs     d1", 2},
        DisasmCase{0x1000, {0x56C1}, "sne     d1", 2}, DisasmCase{0x1000, {0x58C1}, "svc     d1", 2},
        DisasmCase{0x1000, {0x59C1}, "svs     d1", 2}, DisasmCase{0x1000, {0x5AC1}, "spl     d1", 2},
        DisasmCase{0x1000, {0x5BC1}, "smi     d1", 2}, DisasmCase{0x1000, {0x5CC1}, "sge     d1", 2},
        DisasmCase{0x1000, {0x5DC1}, "slt     d1", 2}, DisasmCase{0x1000, {0x5EC1}, "sgt     d1", 2},
        DisasmCase{0x1000, {0x5FC1}, "sle     d1", 2}));

}  // namespace
