// The 68000 kit's context copies: every byte of the record goes in and out,
// a changed list pointer (any of the five) selects new tables, and the record
// copied onto itself stays as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "disasm_fixture.h"
#include "kits/m68k/m68k.h"
#include "kits/m68k/m68k_internal.h"

namespace {

// A machine of its own lists: 64 KB of directly mapped memory.
using Lists = DisasmMachine;
CPUMemoryLists ListsOf(const Lists& l) { return l.ctx.lists; }

// Every byte distinct from its neighbours, the lists those of `l`.
CPUContext Pattern(const CPUMemoryLists& l, uint8_t seed) {
    CPUContext c;
    auto* b = reinterpret_cast<uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    c.lists = c.supervisor_lists = c.user_lists = l;
    c.halted = 0;
    return c;
}

class ContextCopy : public ::testing::Test {
protected:
    void SetUp() override { M68kInit(); }
};

TEST_F(ContextCopy, EveryByteGoesInAndOut) {
    Lists a;
    for (uint8_t seed : {0x11, 0x80}) {
        const CPUContext in = Pattern(ListsOf(a), seed);
        M68kSetContext(&in);   // first with new lists, then with the same ones
        EXPECT_EQ(std::memcmp(&m68k_context, &in, sizeof in), 0);
        CPUContext out;
        std::memset(&out, 0xA5, sizeof out);
        M68kGetContext(&out);
        EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
    }
}

TEST_F(ContextCopy, RecordCopiedOntoItselfStays) {
    Lists a;
    const CPUContext in = Pattern(ListsOf(a), 0x33);
    M68kSetContext(&in);
    M68kSetContext(&m68k_context);
    EXPECT_EQ(std::memcmp(&m68k_context, &in, sizeof in), 0);
    M68kGetContext(&m68k_context);
    EXPECT_EQ(std::memcmp(&m68k_context, &in, sizeof in), 0);
}

TEST_F(ContextCopy, AnyChangedListPointerSelectsNewTables) {
    Lists a, b;
    const CPUMemoryLists la = ListsOf(a), lb = ListsOf(b);
    for (int k = 0; k < 5; ++k) {
        CPUContext c = Pattern(la, 0x40);
        M68kSetContext(&c);
        ASSERT_EQ(std::memcmp(&m68k::kit.built, &la, sizeof la), 0);
        // The same record with the k-th list pointer from the other set.
        std::memcpy(reinterpret_cast<char*>(&c.lists) + k * sizeof(void*),
                    reinterpret_cast<const char*>(&lb) + k * sizeof(void*), sizeof(void*));
        M68kSetContext(&c);
        EXPECT_EQ(std::memcmp(&m68k::kit.built, &c.lists, sizeof c.lists), 0) << "list " << k;
        EXPECT_EQ(std::memcmp(&m68k_context, &c, sizeof c), 0) << "list " << k;
    }
}

// A run between the copies: the program's result comes out in the record.
TEST_F(ContextCopy, RunBetweenCopies) {
    Lists a;
    const uint16_t program[] = {0x7005, 0x5280, 0x60FC};   // MOVEQ #5,D0; loop: ADDQ.L #1,D0; BRA loop
    std::memcpy(&a.mem[0x100], program, sizeof program);
    CPUContext c = Pattern(ListsOf(a), 0x20);
    c.pc = 0x100;
    c.sr = 0x2700;
    c.irq_pending = 0;
    c.fill = 0;
    c.cycle_count = 0;
    M68kSetContext(&c);
    M68kExec(4 + 8 + 10);   // MOVEQ, ADDQ.L, BRA
    CPUContext out;
    M68kGetContext(&out);
    EXPECT_EQ(out.data_regs[0], 6u);
    EXPECT_EQ(out.pc, 0x102u);
    EXPECT_EQ(out.cycle_count, 22u);
    EXPECT_EQ(std::memcmp(&out.lists, &c.lists, sizeof c.lists), 0);
}

}  // namespace

