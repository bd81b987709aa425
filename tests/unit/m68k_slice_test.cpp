// The 68000 kit's slice start: a record whose PC lies in another fetch page
// than the one the last run fetched from runs from its own PC, whether the
// record comes in by M68kSetContext or the live context's PC is written.
// And the end of a fetch page: instructions that run on one after another,
// or jump ahead, toward the end of a page go on in the next page's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

// Two 64 KB pages at 0x000000 and 0x010000 in two separate host buffers, so
// a fetch through the wrong page's host base reads the wrong buffer. The low
// buffer runs on past its page with MOVEQ #1,D0 words, which a fetch past
// the page's end through the low page's base would run.
struct TwoPages {
    std::vector<uint8_t> low = std::vector<uint8_t>(0x10000 + 64);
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
        for (uint32_t a = 0x10000; a < low.size(); a += 2) Put(a, {0x7001}, low);
    }
    // Words in host order from 68000 address a on.
    void Put(uint32_t a, std::initializer_list<uint16_t> words, std::vector<uint8_t>& m) {
        for (uint16_t w : words) {
            std::memcpy(&m[a], &w, 2);
            a += 2;
        }
    }
    void Put(uint32_t a, std::initializer_list<uint16_t> words) {
        Put(a & 0xFFFF, words, a < 0x10000 ? low : high);
    }
    // MOVEQ #value,D0 then BRA to itself, at `a`.
    void Program(uint32_t a, uint8_t value) { Put(a, {static_cast<uint16_t>(0x7000 | value), 0x60FE}); }
    // The same word at every address from a up to (not including) end.
    void Fill(uint32_t a, uint32_t end, uint16_t w) {
        for (; a < end; a += 2) Put(a, {w});
    }
};

constexpr uint16_t kNop = 0x4E71;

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

// Runs that reach the end of the low page from a distance: each ends in the
// high page at MOVEQ #7,D0 and a BRA to itself at 0x10002 (unless it says
// otherwise), and nothing past the low page's end runs.
struct EndCase {
    const char* name;
    uint32_t start;
    void (*program)(TwoPages&);
    uint32_t d0 = 7;
    uint32_t pc = 0x10002;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PageEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PageEnd, GoesOnInTheNextPage) {
    const EndCase& c = GetParam();
    TwoPages m;
    m.Program(0x10000, 7);
    c.program(m);
    M68kInit();
    m.ctx.pc = c.start;
    M68kSetContext(&m.ctx);
    ASSERT_EQ(M68kExec(3000), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.data_regs[0], c.d0);
    EXPECT_EQ(m68k_context.pc, c.pc);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PageEnd,
    ::testing::Values(
        EndCase{"Straight", 0xFF00, [](TwoPages& m) { m.Fill(0xFF00, 0x10000, kNop); }},
        EndCase{"BraWordAhead", 0x8000,
                [](TwoPages& m) {
                    m.Put(0x8000, {0x6000, 0x7FFA});   // BRA.W 0xFFFC
                    m.Fill(0xFFFC, 0x10000, kNop);
                }},
        EndCase{"BeqShortAhead", 0xFF80,
                [](TwoPages& m) {
                    m.Put(0xFF80, {0x7200, 0x677A});   // MOVEQ #0,D1; BEQ.S 0xFFFE
                    m.Fill(0xFF84, 0xFFFE, 0x7002);    // MOVEQ #2,D0 when not taken
                    m.Put(0xFFFE, {kNop});
                }},
        EndCase{"JmpAhead", 0x8000,
                [](TwoPages& m) {
                    m.Put(0x8000, {0x4EF9, 0x0000, 0xFFFC});   // JMP 0xFFFC
                    m.Fill(0xFFFC, 0x10000, kNop);
                }},
        EndCase{"JsrAhead", 0x8000,
                [](TwoPages& m) {
                    m.Put(0x8000, {0x4EB9, 0x0000, 0xFFFA});   // JSR 0xFFFA
                    m.Fill(0xFFFA, 0x10000, kNop);
                }},
        // Hops of 128 bytes in 10 cycles each, from well inside the page.
        EndCase{"Hops", 0xF000,
                [](TwoPages& m) {
                    for (uint32_t a = 0xF000; a < 0xFF80; a += 0x80) m.Put(a, {0x607E});   // BRA.S +128
                    m.Fill(0xFF80, 0x10000, kNop);
                }},
        // Back from the high page into the low one, by a jump and a branch.
        EndCase{"JmpBelow", 0x10100, [](TwoPages& m) {
                    m.Put(0x10100, {0x4EF9, 0x0000, 0x0200});   // JMP 0x200
                    m.Program(0x0200, 3);
                }, 3, 0x0202},
        EndCase{"BraBelow", 0x10002, [](TwoPages& m) {
                    m.Put(0x10000, {0x60FE, kNop, 0x60F8});   // BRA.S *; NOP; BRA.S 0xFFFE
                    m.Put(0xFFFE, {0x7003});                  // MOVEQ #3,D0, then the BRA at 0x10000
                }, 3, 0x10000}));

}  // namespace
