// Table disassembler: operand formatters, word fetch, unfetchable memory and
// the cursor across consecutive instructions.
#include <gtest/gtest.h>

#include <cstring>

#include "disasm_fixture.h"

namespace {

// Each parameter gives a start address, the words placed there, the expected text and the bytes
// consumed. Operands relative to the pc count from their extension word, not from the opcode: at
// 0x2000 the words 0x4A7B 0xD8F0 select a5 as index and -16 as displacement, so 0x2002 - 16 gives
// $001FF2. At address 0 a displacement of -4 gives 2 - 4 = -2, printed as $FFFFFFFE because the
// sum is 32 bits wide.
class DisasmOperand : public ::testing::TestWithParam<DisasmCase> {};

TEST_P(DisasmOperand, Text) { ExpectDisasm(GetParam()); }

// tst.w / tst.b / tst.l carry each operand form behind an eight-character
// mnemonic column.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisasmOperand,
    ::testing::Values(
        DisasmCase{0x1000, {0x4A41}, "tst     d1", 2},
        DisasmCase{0x1000, {0x4A4A}, "tst     a2", 2},
        DisasmCase{0x1000, {0x4A53}, "tst     (a3)", 2},
        DisasmCase{0x1000, {0x4A5C}, "tst     (a4)+", 2},
        DisasmCase{0x1000, {0x4A65}, "tst     -(a5)", 2},
        DisasmCase{0x1000, {0x4A68, 0x8000}, "tst     -$8000(a0)", 4},
        DisasmCase{0x1000, {0x4A68, 0x0010}, "tst     +$0010(a0)", 4},
        DisasmCase{0x1000, {0x4A6F, 0xFFFF}, "tst     -$0001(a7)", 4},
        DisasmCase{0x1000, {0x4A70, 0x30FE}, "tst     -$02(a0,d3.w)", 4},
        DisasmCase{0x1000, {0x4A70, 0xA805}, "tst     +$05(a0,a2.l)", 4},
        DisasmCase{0x1000, {0x4A70, 0x0080}, "tst     -$80(a0,d0.w)", 4},
        DisasmCase{0x1000, {0x4A76, 0x777F}, "tst     +$7F(a6,d7.w)", 4},
        DisasmCase{0x2000, {0x4A7A, 0xFFFE}, "tst     $002000(pc)", 4},
        DisasmCase{0x2000, {0x4A7B, 0x1010}, "tst     $002012(pc,d1)", 4},
        DisasmCase{0x2000, {0x4A7B, 0xD8F0}, "tst     $001FF2(pc,a5)", 4},
        DisasmCase{0x0000, {0x4A7A, 0xFFFC}, "tst     $FFFFFFFE(pc)", 4},
        DisasmCase{0x1000, {0x4A78, 0x8000}, "tst     ($8000)", 4},
        DisasmCase{0x1000, {0x4A79, 0x00FF, 0x0000}, "tst     ($FF0000)", 6},
        DisasmCase{0x1000, {0x4A79, 0x1234, 0x5678}, "tst     ($12345678)", 6},
        DisasmCase{0x1000, {0x4A79, 0x0000, 0x0400}, "tst     ($000400)", 6},
        DisasmCase{0x1000, {0x4A3C, 0x12FF}, "tst.b   #$FF", 4},
        DisasmCase{0x1000, {0x4A7C, 0x12FF}, "tst     #$12FF", 4},
        DisasmCase{0x1000, {0x4ABC, 0x0001, 0x8000}, "tst.l   #$00018000", 6},
        DisasmCase{0x1000, {0x4A7D}, "tst     *** UNKNOWN EA MODE ***", 2},
        DisasmCase{0x1000, {0x4A7E}, "tst     *** UNKNOWN EA MODE ***", 2},
        DisasmCase{0x1000, {0x4A7F}, "tst     *** UNKNOWN EA MODE ***", 2}));

TEST(DisasmFetch, UnfetchableAddressReadsAllOnes) {
    DisasmMachine m;
    m.Load();
    // The missing word still counts as fetched, so pc and fetched move on by 2 and a caller
    // stepping through memory does not stay stuck at such an address.
    disasm.pc = 0x800000;
    DisasmOne();
    EXPECT_EQ(disasm.opcode, 0xFFFF);
    EXPECT_STREQ(disasm.text, "unrecognized");
    EXPECT_EQ(disasm.pc, 0x800002u);
    EXPECT_EQ(disasm.fetched, 2);
}

TEST(DisasmFetch, ExtensionWordsBeyondTheMapReadAllOnes) {
    DisasmMachine m;
    m.Word(0xFFFE, 0x4A79);   // tst.w with an absolute long operand past the map
    m.Load();
    // Just the opcode is inside the map. The operand words would lie at 0x10000 and 0x10002; each
    // reads as 0xFFFF, and pc still advances by six bytes, 0xFFFE + 6 = 0x10004.
    disasm.pc = 0xFFFE;
    DisasmOne();
    EXPECT_STREQ(disasm.text, "tst     ($FFFFFFFF)");
    EXPECT_EQ(disasm.pc, 0x10004u);
}

TEST(DisasmFetch, WordAndLongAdvanceCursorAndCount) {
    DisasmMachine m;
    m.Code(0x100, {0x1234, 0x5678, 0x9ABC});
    m.Load();
    disasm.pc = 0x100;
    // The fetch functions add to the running count, so a direct call needs it cleared first: 2
    // bytes and then 4 make the 6 expected below.
    disasm.fetched = 0;
    EXPECT_EQ(DisasmFetchWord(), 0x1234);
    EXPECT_EQ(DisasmFetchLong(), 0x56789ABCu);
    EXPECT_EQ(disasm.pc, 0x106u);
    EXPECT_EQ(disasm.fetched, 6);
    // A long whose second half lies outside the map keeps its first half.
    disasm.pc = 0xFFFE;
    // This write comes after Load, so the test also depends on the fetch seeing later changes to
    // the machine's memory. The high word is read first: 0x00AB, then 0xFFFF for 0x10000.
    m.Word(0xFFFE, 0x00AB);
    EXPECT_EQ(DisasmFetchLong(), 0x00ABFFFFu);
    EXPECT_EQ(DisasmNop(), 0);
}

TEST(DisasmFetch, ConsecutiveCallsWalkThroughMemory) {
    DisasmMachine m;
    m.Code(0x400, {0x4E71, 0x3E3C, 0x1234, 0x23C8, 0x00FF, 0x0000, 0x4E75});
    m.Load();
    // Set once for all four instructions; their lengths of 2, 4, 6 and 2 bytes must carry pc
    // through the addresses in next.
    disasm.pc = 0x400;
    const char* expected[] = {"nop", "move    #$1234,d7", "move.l  a0,($FF0000)", "rts"};
    const uint32_t next[] = {0x402, 0x406, 0x40C, 0x40E};
    for (int i = 0; i < 4; ++i) {
        DisasmOne();
        EXPECT_STREQ(disasm.text, expected[i]);
        EXPECT_EQ(disasm.pc, next[i]);
    }
}

// Every opcode gives a terminated line inside the text buffer, between 2 and
// 10 bytes long, with the cursor exactly past the words it counted.
TEST(DisasmFetch, EveryOpcodeGivesBoundedText) {
    DisasmMachine m;
    // Fills 0x102 to 0x10A, one word more than the four extension words that a 10-byte instruction
    // can use.
    for (uint32_t a = 0x102; a < 0x10C; a += 2) m.Word(a, 0xFFFF);
    m.Load();
    // The counter is wider than an opcode because a 16-bit one would wrap to 0 and never reach the
    // limit.
    for (uint32_t op = 0; op < 0x10000; ++op) {
        m.Word(0x100, static_cast<uint16_t>(op));
        // Wipes out the previous line, so a terminator found below must come from this call. It is
        // looked for with memchr before strlen runs, since strlen on an unterminated buffer would
        // read past its end.
        std::memset(disasm.text, 'x', sizeof disasm.text);
        disasm.pc = 0x100;
        DisasmOne();
        ASSERT_NE(std::memchr(disasm.text, 0, sizeof disasm.text), nullptr) << op;
        ASSERT_GT(std::strlen(disasm.text), 0u) << op;
        ASSERT_GE(disasm.fetched, 2) << op;
        // Nothing in the loop clears fetched, so this bound also requires DisasmOne to restart the
        // count for each instruction.
        ASSERT_LE(disasm.fetched, 10) << op;
        ASSERT_EQ(disasm.pc - 0x100, static_cast<uint32_t>(disasm.fetched)) << op;
    }
}

TEST(DisasmTables, LayoutOfTheHandlerTable) {
    // The entries for opcode >> 6 start at index 128, and the largest opcode gives 128 + 1023 =
    // 1151, the last slot.
    EXPECT_EQ(disasm.op_table.size(), 1152u);
    EXPECT_EQ(disasm.size_table.size(), 1024u);
    // The 0x4E40 group entry dispatches through entries 64-127.
    EXPECT_EQ(disasm.op_table[128 + (0x4E71 >> 6)], disasm.op_table[128 + (0x4E40 >> 6)]);
    // 0x31 is the low six bits of 0x4E71, so the second-level entry is 64 + 49 = 113. It has to
    // differ from the group entry, which otherwise would lead back to itself.
    EXPECT_NE(disasm.op_table[64 + 0x31], disasm.op_table[128 + (0x4E71 >> 6)]);
}

}  // namespace
