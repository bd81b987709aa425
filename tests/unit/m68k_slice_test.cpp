// The 68000 kit's slice start: a record whose PC lies in another fetch page
// than the one the last run fetched from runs from its own PC, whether the
// record comes in by M68kSetContext or the live context's PC is written.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

// Two 64 KB pages at 0x000000 and 0x010000 in two separate host buffers, so
// a fetch through the wrong page's host base reads the wrong buffer.
struct TwoPages {
    std::vector<uint8_t> low = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> high = std::vector<uint8_t>(0x10000);
    FetchRange fetch[3];
    MemoryRange none[1];
    CPUContext ctx{};

    TwoPages() {
        fetch[0] = {0x000000, 0x00FFFF, reinterpret_cast<uintptr_t>(low.data())};
        fetch[1] = {0x010000, 0x01FFFF, reinterpret_cast<uintptr_t>(high.data()) - 0x10000};
        fetch[2] = {kM68kListEnd, kM68kListEnd, 0};
        none[0] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
        CPUMemoryLists lists{fetch, none, none, none, none};
        ctx.lists = ctx.supervisor_lists = ctx.user_lists = lists;
        ctx.sr = 0x2700;
    }
    // MOVEQ #value,D0 then BRA to itself, at `a`.
    void Program(uint32_t a, uint8_t value) {
        std::vector<uint8_t>& m = a < 0x10000 ? low : high;
        const uint16_t words[] = {static_cast<uint16_t>(0x7000 | value), 0x60FE};
        std::memcpy(&m[a & 0xFFFF], words, sizeof words);
    }
};

struct PageCase {
    uint32_t first_pc, second_pc;
    bool through_record;   // the second PC by M68kSetContext, else written to the live context
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.first_pc << " then 0x" << c.second_pc << (c.through_record ? " by record" : " written");
}

class SliceStart : public ::testing::TestWithParam<PageCase> {};

TEST_P(SliceStart, RunsFromTheNewPC) {
    const PageCase& c = GetParam();
    TwoPages m;
    m.Program(c.first_pc, 1);
    m.Program(c.second_pc, 2);
    M68kInit();
    m.ctx.pc = c.first_pc;
    M68kSetContext(&m.ctx);
    ASSERT_EQ(M68kExec(40), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.data_regs[0], 1u);
    EXPECT_EQ(m68k_context.pc, c.first_pc + 2);
    if (c.through_record) {
        M68kGetContext(&m.ctx);
        m.ctx.pc = c.second_pc;
        M68kSetContext(&m.ctx);
    } else {
        m68k_context.pc = c.second_pc;
    }
    M68kTakeCycles();
    ASSERT_EQ(M68kExec(40), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.data_regs[0], 2u);
    EXPECT_EQ(m68k_context.pc, c.second_pc + 2);
    EXPECT_EQ(M68kReadCycles(), 44u);   // MOVEQ 4, then four BRA of 10
}

INSTANTIATE_TEST_SUITE_P(Pages, SliceStart,
                         ::testing::Values(PageCase{0x10100, 0x00200, true}, PageCase{0x10100, 0x00200, false},
                                           PageCase{0x00200, 0x10100, true}, PageCase{0x00200, 0x10100, false},
                                           PageCase{0x10100, 0x10400, true}));

}  // namespace
