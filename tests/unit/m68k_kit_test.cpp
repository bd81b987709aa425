// The 68000 kit's operations, its memory-list rules and its reentrancy from
// inside memory handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

// 64 KB of program memory at 0x000000 (direct fetch, read and write entries)
// and 64 KB of handler-served memory at 0xFF0000, both in host word order.
struct Machine {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    FetchRange fetch[3];
    MemoryRange rb[3], rw[3], wb[3], ww[3];
    CPUContext ctx{};

    void Word(uint32_t a, uint16_t w) { std::memcpy(&rom[a], &w, 2); }
    void Long(uint32_t a, uint32_t v) {
        Word(a, static_cast<uint16_t>(v >> 16));
        Word(a + 2, static_cast<uint16_t>(v));
    }
    uint16_t RamWord(uint32_t a) const {
        uint16_t w;
        std::memcpy(&w, &ram[a & 0xFFFE], 2);
        return w;
    }
    void Code(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Word(a, w);
            a += 2;
        }
    }
};

Machine* m = nullptr;
std::vector<uint32_t> handler_log;
void (*on_read)(uint32_t) = nullptr;

uint32_t RamReadByte(uint32_t a, const MemoryRange*) {
    handler_log.push_back(a);
    if (on_read) on_read(a);
    return m->ram[(a & 0xFFFF) ^ 1];
}
uint32_t RamReadWord(uint32_t a, const MemoryRange*) {
    handler_log.push_back(a);
    if (on_read) on_read(a);
    return m->RamWord(a & 0xFFFF);
}
void RamWriteByte(uint32_t a, uint32_t v, const MemoryRange*) { m->ram[(a & 0xFFFF) ^ 1] = static_cast<uint8_t>(v); }
void RamWriteWord(uint32_t a, uint32_t v, const MemoryRange*) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(&m->ram[a & 0xFFFE], &w, 2);
}

int reset_hook_calls = 0;
void ResetHook() { ++reset_hook_calls; }

class M68kKit : public ::testing::Test {
protected:
    Machine machine;

    void SetUp() override {
        m = &machine;
        handler_log.clear();
        on_read = nullptr;
        reset_hook_calls = 0;
        Machine& x = machine;
        void* rbh = reinterpret_cast<void*>(&RamReadByte);
        void* rwh = reinterpret_cast<void*>(&RamReadWord);
        void* wbh = reinterpret_cast<void*>(&RamWriteByte);
        void* wwh = reinterpret_cast<void*>(&RamWriteWord);
        x.fetch[0] = {0x000000, 0x00FFFF, reinterpret_cast<uintptr_t>(x.rom.data())};
        x.fetch[1] = {0xFF0000, 0xFFFFFF, reinterpret_cast<uintptr_t>(x.ram.data()) - 0xFF0000};
        x.fetch[2] = {kM68kListEnd, kM68kListEnd, 0};
        x.rb[0] = {0x000000, 0x00FFFF, nullptr, x.rom.data()};
        x.rb[1] = {0xFF0000, 0xFFFFFF, rbh, nullptr};
        x.rw[0] = {0x000000, 0x00FFFF, nullptr, x.rom.data()};
        x.rw[1] = {0xFF0000, 0xFFFFFF, rwh, nullptr};
        x.wb[0] = {0x000000, 0x00FFFF, nullptr, x.rom.data()};
        x.wb[1] = {0xFF0000, 0xFFFFFF, wbh, nullptr};
        x.ww[0] = {0x000000, 0x00FFFF, nullptr, x.rom.data()};
        x.ww[1] = {0xFF0000, 0xFFFFFF, wwh, nullptr};
        for (MemoryRange* l : {x.rb, x.rw, x.wb, x.ww}) l[2] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
        CPUMemoryLists lists{x.fetch, x.rb, x.rw, x.wb, x.ww};
        x.ctx.lists = x.ctx.supervisor_lists = x.ctx.user_lists = lists;
        x.Long(0, 0x00FFFF00);   // stack pointer
        x.Long(4, 0x00000400);   // program counter
        for (int v = 2; v < 64; ++v) x.Long(v * 4, 0x00002000 + v * 0x10);   // handler per vector
        for (int v = 2; v < 64; ++v) x.Word(0x2000 + v * 0x10, 0x4E71);       // NOP there
        M68kInit();
        M68kSetContext(&x.ctx);
        ASSERT_EQ(M68kReset(), 0u);
    }
    void TearDown() override {
        m = nullptr;
        on_read = nullptr;
    }
    uint32_t HandlerOf(int vector) const { return 0x2000u + vector * 0x10; }
};

TEST_F(M68kKit, ResetLoadsVectorsAndClearsState) {
    m68k_context.data_regs[3] = 5;
    m68k_context.irq_pending = 0x41;
    m68k_context.irq_vector[2] = 77;
    m68k_context.cycle_count = 123;
    ASSERT_EQ(M68kReset(), 0u);
    EXPECT_EQ(m68k_context.sr, 0x2700);
    EXPECT_EQ(m68k_context.address_regs[7], 0x00FFFF00u);
    EXPECT_EQ(m68k_context.pc, 0x400u);
    EXPECT_EQ(m68k_context.data_regs[3], 0u);
    EXPECT_EQ(m68k_context.irq_pending, 0);
    EXPECT_EQ(m68k_context.irq_vector[2], 77);   // left as it was
    EXPECT_EQ(m68k_context.cycle_count, 123u);   // left as it was
}

TEST_F(M68kKit, ResetFailuresHaltAndOnlyAResetLeavesHalt) {
    CPUContext saved = m68k_context;
    m68k_context.supervisor_lists.fetch = nullptr;
    m68k_context.pc = 0x1234;
    EXPECT_EQ(M68kReset(), 1u);   // refused: nothing changed
    EXPECT_EQ(m68k_context.pc, 0x1234u);
    EXPECT_EQ(m68k_context.halted, 0);

    M68kSetContext(&saved);
    machine.Long(4, 0x00000401);   // odd start address
    EXPECT_EQ(M68kReset(), 0xFFFFFFFFu);
    EXPECT_EQ(m68k_context.halted, 1);
    EXPECT_EQ(M68kExec(100), kM68kHalted);
    // An interrupt request does not restart a halted processor.
    EXPECT_EQ(M68kInterrupt(6, kM68kAutovector), 0);
    EXPECT_EQ(M68kExec(100), kM68kHalted);

    FetchRange none[1] = {{kM68kListEnd, kM68kListEnd, 0}};
    m68k_context.supervisor_lists.fetch = none;
    EXPECT_EQ(M68kReset(), 1u);   // address 0 not fetchable
    EXPECT_EQ(m68k_context.halted, 1);

    m68k_context.supervisor_lists.fetch = machine.fetch;
    machine.Long(4, 0x00000400);
    EXPECT_EQ(M68kReset(), 0u);
    EXPECT_EQ(m68k_context.halted, 0);
    EXPECT_EQ(M68kExec(4), kM68kBudgetSpent);
}

TEST_F(M68kKit, ExecRunsUntilTheBudgetIsSpent) {
    for (uint32_t a = 0x400; a < 0x500; a += 2) machine.Word(a, 0x4E71);   // NOP, 4 cycles each
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(10), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadCycles(), 12u);   // three NOPs reach the budget
    EXPECT_EQ(M68kReadPC(), 0x406u);
    EXPECT_EQ(M68kTakeCycles(), 12u);
    EXPECT_EQ(M68kReadCycles(), 0u);
    EXPECT_EQ(M68kExec(1), kM68kBudgetSpent);   // a budget of 1 runs one instruction
    EXPECT_EQ(M68kReadPC(), 0x408u);
}

TEST_F(M68kKit, ExecEndsWhenThePcLeavesTheFetchRanges) {
    machine.Code(0x400, {0x4EF9, 0x0080, 0x0000});   // JMP $800000
    EXPECT_EQ(M68kExec(100), kM68kNoFetch);
    EXPECT_EQ(M68kReadPC(), 0x800000u);
    EXPECT_EQ(M68kExec(100), kM68kNoFetch);   // and at once on the next slice

    // An extension word past the end of the fetch ranges ends the run too,
    // with the PC at its instruction (the look-up's fault unwinds through
    // the handler that asked for the word).
    machine.Code(0x400, {0x4EF9, 0x0000, 0xFFFE});   // JMP $FFFE
    machine.Word(0xFFFE, 0x303C);                    // MOVE.W #imm,D0 (the word at $10000)
    M68kSetContext(&machine.ctx);
    ASSERT_EQ(M68kReset(), 0u);
    EXPECT_EQ(M68kExec(100), kM68kNoFetch);
    EXPECT_EQ(M68kReadPC(), 0xFFFEu);
}

TEST_F(M68kKit, ResetInstructionCallsTheHookOrEndsExec) {
    machine.Code(0x400, {0x4E70, 0x7005});   // RESET; MOVEQ #5,D0
    EXPECT_EQ(M68kExec(1), 0x400u);          // no hook: its address
    EXPECT_EQ(M68kReadPC(), 0x400u);
    m68k_context.reset_handler = &ResetHook;
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(200), kM68kBudgetSpent);
    EXPECT_EQ(reset_hook_calls, 1);
    EXPECT_EQ(m68k_context.data_regs[0], 5u);
    M68kSetContext(&machine.ctx);   // a user-mode RESET is a privilege violation
    ASSERT_EQ(M68kReset(), 0u);
    m68k_context.sr = 0x0000;
    std::swap(m68k_context.address_regs[7], m68k_context.other_sp);
    EXPECT_EQ(M68kExec(1), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadPC(), HandlerOf(8));
}

TEST_F(M68kKit, LineAAndLineFTakeTheirExceptionsAndGoOn) {
    struct Case { uint16_t op; int vector; };
    for (Case c : {Case{0xA123, 10}, Case{0xF456, 11}, Case{0xFFFF, 11}, Case{0x4AFC, 4}}) {
        ASSERT_EQ(M68kReset(), 0u);
        machine.Word(0x400, c.op);
        EXPECT_EQ(M68kExec(1), kM68kBudgetSpent) << std::hex << c.op;
        EXPECT_EQ(M68kReadPC(), HandlerOf(c.vector)) << std::hex << c.op;
        // The frame holds the SR and the address of the opcode.
        uint32_t sp = m68k_context.address_regs[7];
        EXPECT_EQ(sp, 0x00FFFF00u - 6);
        EXPECT_EQ(machine.RamWord(sp + 0), 0x2700);
        EXPECT_EQ(machine.RamWord(sp + 4), 0x0400);
    }
}

TEST_F(M68kKit, StopWaitsForAnInterrupt) {
    machine.Code(0x400, {0x4E72, 0x2000, 0x7001});   // STOP #$2000; MOVEQ #1,D0
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(100), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.irq_pending & 1, 1);
    EXPECT_EQ(M68kReadCycles(), 100u);   // the rest of the slice passes
    EXPECT_EQ(M68kExec(50), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadCycles(), 150u);
    EXPECT_EQ(M68kReadPC(), 0x404u);
    EXPECT_EQ(M68kInterrupt(4, kM68kAutovector), 0);
    EXPECT_EQ(m68k_context.irq_pending & 1, 0);
    EXPECT_EQ(M68kExec(1), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadPC(), HandlerOf(28));
    EXPECT_EQ(m68k_context.sr & 0x0700, 0x0400);
}

TEST_F(M68kKit, InterruptArgumentsAndVectors) {
    EXPECT_EQ(M68kInterrupt(0, -1), 2);
    EXPECT_EQ(M68kInterrupt(8, -1), 2);
    EXPECT_EQ(M68kInterrupt(3, 256), 2);
    EXPECT_EQ(M68kInterrupt(3, -3), 2);
    struct Case { int level; int vector; int taken; };
    for (Case c : {Case{6, kM68kAutovector, 30}, Case{2, kM68kSpurious, 24}, Case{5, 64 - 3, 61}}) {
        ASSERT_EQ(M68kReset(), 0u);
        machine.Word(0x400, 0x4E71);
        m68k_context.sr = 0x2000;   // mask 0
        EXPECT_EQ(M68kInterrupt(c.level, c.vector), 0);
        EXPECT_EQ(M68kInterrupt(c.level, c.vector), 1);   // already pending
        EXPECT_EQ(m68k_context.irq_vector[c.level - 1], c.taken);
        M68kExec(1);
        EXPECT_EQ(M68kReadPC(), HandlerOf(c.taken));
        EXPECT_EQ((m68k_context.sr >> 8) & 7, c.level);
        EXPECT_EQ(m68k_context.irq_pending, 0);
    }
}

TEST_F(M68kKit, MaskedInterruptsWaitAndLevelSevenIsAlwaysTaken) {
    for (uint32_t a = 0x400; a < 0x420; a += 2) machine.Word(a, 0x4E71);
    EXPECT_EQ(M68kInterrupt(5, kM68kAutovector), 0);   // mask is 7
    M68kExec(8);
    EXPECT_EQ(M68kReadPC(), 0x404u);
    EXPECT_EQ(m68k_context.irq_pending, 1 << 5);
    EXPECT_EQ(M68kInterrupt(7, kM68kAutovector), 0);
    M68kExec(1);
    EXPECT_EQ(M68kReadPC(), HandlerOf(31));
    EXPECT_EQ(m68k_context.irq_pending, 1 << 5);
}

TEST_F(M68kKit, FlushInterruptsTakesThemAtOnce) {
    m68k_context.sr = 0x2000;
    M68kInterrupt(3, kM68kAutovector);
    M68kFlushInterrupts();
    EXPECT_EQ(M68kReadPC(), HandlerOf(27));
    EXPECT_EQ(m68k_context.irq_pending, 0);
    uint32_t sp = m68k_context.address_regs[7];
    EXPECT_EQ(machine.RamWord(sp), 0x2000);   // the SR before the interrupt
}

// A handler that requests an interrupt of the running context.
void RequestLevel4(uint32_t) {
    M68kInterrupt(4, kM68kAutovector);
    on_read = nullptr;
}

TEST_F(M68kKit, InterruptFromAHandlerIsTakenAtTheNextInstruction) {
    machine.Code(0x400, {0x3039, 0x00FF, 0x0000, 0x4E71, 0x4E71});   // MOVE.W $FF0000,D0; NOP; NOP
    m68k_context.sr = 0x2000;
    on_read = &RequestLevel4;
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(17), kM68kBudgetSpent);
    // MOVE (16 cycles), then the interrupt (44) instead of the NOP.
    EXPECT_EQ(M68kReadCycles(), 16u + 44u);
    EXPECT_EQ(M68kReadPC(), HandlerOf(28));
    uint32_t sp = m68k_context.address_regs[7];
    EXPECT_EQ(machine.RamWord(sp + 4), 0x0406);   // return to the NOP
}

CPUContext other_cpu;
CPUContext scratch;
uint32_t reset_result_inside = 0;

// A handler that works on another processor and restores the live context,
// as a sub-CPU interrupt request does.
void SwapAndInterruptOther(uint32_t) {
    M68kGetContext(&scratch);
    M68kSetContext(&other_cpu);
    M68kInterrupt(2, kM68kAutovector);
    reset_result_inside = M68kReset();
    M68kGetContext(&other_cpu);
    M68kSetContext(&scratch);
    on_read = nullptr;
}

TEST_F(M68kKit, HandlersMaySwapTheContextAndResetIsRefusedInside) {
    machine.Code(0x400, {0x3039, 0x00FF, 0x0000, 0x7007, 0x7208});   // MOVE.W $FF0000,D0; MOVEQ #7,D0; MOVEQ #8,D1
    other_cpu = machine.ctx;
    other_cpu.pc = 0x1234;
    on_read = &SwapAndInterruptOther;
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(24), kM68kBudgetSpent);
    EXPECT_EQ(reset_result_inside, 1u);
    EXPECT_EQ(other_cpu.irq_pending, 1 << 2);
    EXPECT_EQ(other_cpu.pc, 0x1234u);
    EXPECT_EQ(m68k_context.irq_pending, 0);
    EXPECT_EQ(m68k_context.data_regs[0], 7u);
    EXPECT_EQ(m68k_context.data_regs[1], 8u);
    EXPECT_EQ(M68kReadPC(), 0x40Au);
}

void ReleaseFromHandler(uint32_t) { M68kReleaseSlice(); on_read = nullptr; }

TEST_F(M68kKit, ReleaseSliceEndsAfterTheCurrentInstruction) {
    M68kReleaseSlice();   // outside Exec: no effect
    machine.Code(0x400, {0x4E71, 0x3039, 0x00FF, 0x0000, 0x4E71, 0x4E71});
    on_read = &ReleaseFromHandler;
    EXPECT_EQ(M68kExec(1000), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadPC(), 0x408u);
    EXPECT_EQ(M68kExec(4), kM68kBudgetSpent);
    EXPECT_EQ(M68kReadPC(), 0x40Au);
}

TEST_F(M68kKit, LongHandlerReadIsTwoWordReadsInOrder) {
    machine.Code(0x400, {0x2039, 0x00FF, 0x0010});   // MOVE.L $FF0010,D0
    uint16_t hi = 0x1234, lo = 0x5678;
    std::memcpy(&machine.ram[0x10], &hi, 2);
    std::memcpy(&machine.ram[0x12], &lo, 2);
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0], 0x12345678u);
    ASSERT_EQ(handler_log.size(), 2u);
    EXPECT_EQ(handler_log[0], 0xFF0010u);
    EXPECT_EQ(handler_log[1], 0xFF0012u);
}

TEST_F(M68kKit, DirectBytesAndWordsAndTwentyFourBitAddresses) {
    machine.Word(0x3000, 0xABCD);
    // MOVE.B $3001,D0; MOVE.W $3000,D1; MOVE.W $FF003000,D2
    machine.Code(0x400, {0x1039, 0x0000, 0x3001, 0x3239, 0x0000, 0x3000, 0x3439, 0xFF00, 0x3000});
    M68kExec(1);
    M68kExec(1);
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0] & 0xFF, 0xCDu);
    EXPECT_EQ(m68k_context.data_regs[1] & 0xFFFF, 0xABCDu);
    EXPECT_EQ(m68k_context.data_regs[2] & 0xFFFF, 0xABCDu);
    EXPECT_EQ(M68kFetchWord(0x3000), 0xABCDu);
    EXPECT_EQ(M68kFetchWord(0xFF003000), 0xABCDu);
    EXPECT_EQ(M68kFetchWord(0x800000), 0xFFFFFFFFu);
}

TEST_F(M68kKit, FirstMatchingEntryWinsAndUnmappedReadsAllOnes) {
    // An earlier entry covering part of a page wins over a later one for the
    // whole page; the rest of the page falls to the later entry.
    std::vector<uint8_t> other(0x100, 0x11);
    MemoryRange rw[4] = {{0x003000, 0x0030FF, nullptr, other.data()},
                         {0x000000, 0x00FFFF, nullptr, machine.rom.data()},
                         {0xFF0000, 0xFFFFFF, reinterpret_cast<void*>(&RamReadWord), nullptr},
                         {kM68kListEnd, kM68kListEnd, nullptr, nullptr}};
    machine.Word(0x3000, 0xABCD);
    machine.Word(0x3100, 0x7777);
    CPUContext c = m68k_context;
    c.lists.read_word = rw;
    c.supervisor_lists.read_word = rw;
    M68kSetContext(&c);
    // MOVE.W $3000,D0; MOVE.W $3100,D1; MOVE.W $400000,D2; MOVE.L $400000,D3
    machine.Code(0x400, {0x3039, 0x0000, 0x3000, 0x3239, 0x0000, 0x3100, 0x3439, 0x0040, 0x0000,
                         0x2639, 0x0040, 0x0000});
    M68kExec(1);
    M68kExec(1);
    M68kExec(1);
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0] & 0xFFFF, 0x1111u);
    EXPECT_EQ(m68k_context.data_regs[1] & 0xFFFF, 0x7777u);
    EXPECT_EQ(m68k_context.data_regs[2] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(m68k_context.data_regs[3], 0xFFFFFFFFu);
}

TEST_F(M68kKit, LongAccessAcrossTheEndOfADirectEntryIsLookedUpAfresh) {
    // Two direct entries back to back: the long at 0x30FE takes its low word
    // from the second entry, not from memory past the first.
    std::vector<uint8_t> a(0x100, 0x00), b(0x100, 0x00);
    uint16_t w1 = 0x1234, w2 = 0x5678;
    std::memcpy(&a[0xFE], &w1, 2);
    std::memcpy(&b[0x00], &w2, 2);
    MemoryRange rw[4] = {{0x003000, 0x0030FF, nullptr, a.data()},
                         {0x003100, 0x0031FF, nullptr, b.data()},
                         {0x000000, 0x00FFFF, nullptr, machine.rom.data()},
                         {kM68kListEnd, kM68kListEnd, nullptr, nullptr}};
    CPUContext c = m68k_context;
    c.lists.read_word = rw;
    M68kSetContext(&c);
    machine.Code(0x400, {0x2039, 0x0000, 0x30FE});   // MOVE.L $30FE,D0
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0], 0x12345678u);
}

TEST_F(M68kKit, ExtensionWordsAcrossTheEndOfAFetchRange) {
    // Code runs to the last word of one fetch range; its extension words
    // come from the next range.
    std::vector<uint8_t> tail(0x100);
    FetchRange fetch[4] = {{0x000000, 0x0004FF, reinterpret_cast<uintptr_t>(machine.rom.data())},
                           {0x000500, 0x0005FF, reinterpret_cast<uintptr_t>(tail.data()) - 0x500},
                           {0x000600, 0x00FFFF, reinterpret_cast<uintptr_t>(machine.rom.data())},
                           {kM68kListEnd, kM68kListEnd, 0}};
    uint16_t imm_hi = 0x0011, imm_lo = 0x2233;
    std::memcpy(&tail[0], &imm_hi, 2);
    std::memcpy(&tail[2], &imm_lo, 2);
    machine.Word(0x4FE, 0x203C);   // MOVE.L #$00112233,D0 (immediate in the second range)
    machine.Code(0x400, {0x4EF8, 0x04FE});   // JMP $04FE
    CPUContext c = m68k_context;
    c.lists.fetch = fetch;
    M68kSetContext(&c);
    M68kExec(1);
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0], 0x00112233u);
    EXPECT_EQ(M68kReadPC(), 0x504u);
}

TEST_F(M68kKit, ExtensionWordsOnASharedFetchPageComeFromItsOwnRange) {
    // Page 1 is served whole by one range, page 0 by several. After a jump
    // from page 1 into page 0, the immediate word of the instruction there
    // comes from page 0's range, not from page 1's host memory at the same
    // offset (which holds 0xDEAD).
    std::vector<uint8_t> high(0x20000), low(0x100);
    auto put = [](std::vector<uint8_t>& mem, uint32_t at, uint16_t w) { std::memcpy(&mem[at], &w, 2); };
    put(high, 0x10000, 0x4EF8);   // JMP $0500
    put(high, 0x10002, 0x0500);
    put(high, 0x00502, 0xDEAD);
    put(low, 0x00, 0x303C);       // MOVE.W #$1234,D0
    put(low, 0x02, 0x1234);
    FetchRange fetch[5] = {{0x000000, 0x0004FF, reinterpret_cast<uintptr_t>(machine.rom.data())},
                           {0x000500, 0x0005FF, reinterpret_cast<uintptr_t>(low.data()) - 0x500},
                           {0x000600, 0x00FFFF, reinterpret_cast<uintptr_t>(machine.rom.data())},
                           {0x010000, 0x01FFFF, reinterpret_cast<uintptr_t>(high.data())},
                           {kM68kListEnd, kM68kListEnd, 0}};
    machine.Code(0x400, {0x4EF9, 0x0001, 0x0000});   // JMP $00010000
    CPUContext c = m68k_context;
    c.lists.fetch = fetch;
    M68kSetContext(&c);
    for (int i = 0; i < 3; ++i) M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0] & 0xFFFF, 0x1234u);
    EXPECT_EQ(M68kReadPC(), 0x504u);
}

TEST_F(M68kKit, TraceIsTakenBeforeTheNextInstruction) {
    machine.Code(0x400, {0x7001, 0x7002});   // MOVEQ #1,D0; MOVEQ #2,D0
    m68k_context.sr = 0xA700;
    M68kExec(1);
    EXPECT_EQ(m68k_context.data_regs[0], 1u);
    EXPECT_EQ(M68kReadPC(), 0x402u);
    M68kExec(1);   // the trace exception
    EXPECT_EQ(M68kReadPC(), HandlerOf(9));
    EXPECT_EQ(m68k_context.sr & 0x8000, 0);
    EXPECT_EQ(m68k_context.data_regs[0], 1u);
}

TEST_F(M68kKit, AddressErrorStacksTheGroupZeroFrame) {
    machine.Code(0x400, {0x3010});   // MOVE.W (A0),D0 with A0 odd
    m68k_context.address_regs[0] = 0x00FF0011;
    M68kTakeCycles();
    M68kExec(1);
    EXPECT_EQ(M68kReadPC(), HandlerOf(3));
    uint32_t sp = m68k_context.address_regs[7];
    EXPECT_EQ(sp, 0x00FFFF00u - 14);
    EXPECT_EQ(machine.RamWord(sp + 0), (0x3010 & 0xFFE0) | 0x10 | 5);   // read, supervisor data
    EXPECT_EQ(machine.RamWord(sp + 2), 0x00FF);
    EXPECT_EQ(machine.RamWord(sp + 4), 0x0011);
    EXPECT_EQ(machine.RamWord(sp + 6), 0x3010);
    EXPECT_EQ(machine.RamWord(sp + 8), 0x2700);
    EXPECT_EQ(machine.RamWord(sp + 12), 0x0402);
    EXPECT_EQ(M68kReadCycles(), 58u);
}

TEST_F(M68kKit, AddressErrorWhileStackingHalts) {
    machine.Code(0x400, {0x3010});
    m68k_context.address_regs[0] = 0x00FF0011;
    m68k_context.address_regs[7] = 0x00FFFF01;   // odd stack
    EXPECT_EQ(M68kExec(100), kM68kHalted);
    EXPECT_EQ(m68k_context.halted, 1);
    EXPECT_EQ(M68kExec(100), kM68kHalted);
}

// An interrupt whose handler address is odd: the address error frame stacks
// the opcode of the instruction the interrupt came before (already
// prefetched), not that of the instruction run last.
TEST_F(M68kKit, OddInterruptHandlerStacksTheNextOpcode) {
    machine.Code(0x400, {0x4E71, 0x7001});   // NOP; MOVEQ #1,D0
    machine.Long(28 * 4, 0x00002001);         // level 4 autovector: odd handler
    m68k_context.sr = 0x2000;
    M68kExec(4);   // the NOP
    ASSERT_EQ(M68kReadPC(), 0x402u);
    ASSERT_EQ(M68kInterrupt(4, kM68kAutovector), 0);
    M68kExec(1);
    EXPECT_EQ(M68kReadPC(), HandlerOf(3));
    const uint32_t sp = m68k_context.address_regs[7];
    EXPECT_EQ(sp, 0x00FFFF00u - 6 - 14);   // the interrupt's frame, then the address error's
    EXPECT_EQ(machine.RamWord(sp + 0), (0x7001 & 0xFFE0) | 0x10 | 6);   // read, supervisor program
    EXPECT_EQ(machine.RamWord(sp + 4), 0x2001);
    EXPECT_EQ(machine.RamWord(sp + 6), 0x7001);
    EXPECT_EQ(machine.RamWord(sp + 14 + 4), 0x0402);   // the interrupt returns to the MOVEQ
}

TEST_F(M68kKit, SwitchingContextsKeepsEachListSet) {
    // A second processor with its own memory: its page tables are cached
    // separately and the first processor's stay valid.
    std::vector<uint8_t> rom2(0x10000);
    auto put = [&](uint32_t a, uint16_t w) { std::memcpy(&rom2[a], &w, 2); };
    put(0, 0x0000); put(2, 0x8000); put(4, 0x0000); put(6, 0x0100);
    put(0x100, 0x7042);   // MOVEQ #$42,D0
    FetchRange f2[2] = {{0, 0xFFFF, reinterpret_cast<uintptr_t>(rom2.data())}, {kM68kListEnd, kM68kListEnd, 0}};
    MemoryRange m2[2] = {{0, 0xFFFF, nullptr, rom2.data()}, {kM68kListEnd, kM68kListEnd, nullptr, nullptr}};
    CPUContext second{};
    second.lists = second.supervisor_lists = second.user_lists = CPUMemoryLists{f2, m2, m2, m2, m2};
    machine.Word(0x400, 0x7011);   // MOVEQ #$11,D0
    CPUContext first;
    M68kGetContext(&first);
    M68kSetContext(&second);
    ASSERT_EQ(M68kReset(), 0u);
    M68kGetContext(&second);
    for (int i = 0; i < 3; ++i) {
        M68kSetContext(&first);
        M68kExec(1);
        M68kGetContext(&first);
        M68kSetContext(&second);
        M68kExec(1);
        M68kGetContext(&second);
        first.pc = 0x400;
        second.pc = 0x100;
    }
    EXPECT_EQ(first.data_regs[0], 0x11u);
    EXPECT_EQ(second.data_regs[0], 0x42u);
}

TEST_F(M68kKit, RteToUserModeSwitchesStackPointers) {
    // Stack a frame for user mode at 0x500 and return to it.
    uint32_t ssp = 0x00FFFF00 - 6;
    uint16_t frame[3] = {0x0000, 0x0000, 0x0500};
    for (int i = 0; i < 3; ++i) std::memcpy(&machine.ram[(ssp & 0xFFFF) + 2 * i], &frame[i], 2);
    m68k_context.address_regs[7] = ssp;
    m68k_context.other_sp = 0x00FF8000;   // the user stack pointer
    machine.Code(0x400, {0x4E73});        // RTE
    machine.Code(0x500, {0x4E6E});        // MOVE USP,A6 (privileged)
    M68kExec(1);
    EXPECT_EQ(M68kReadPC(), 0x500u);
    EXPECT_EQ(m68k_context.sr, 0x0000);
    EXPECT_EQ(m68k_context.address_regs[7], 0x00FF8000u);
    EXPECT_EQ(m68k_context.other_sp, 0x00FFFF00u);
    M68kExec(1);   // privilege violation back into supervisor mode
    EXPECT_EQ(M68kReadPC(), HandlerOf(8));
    EXPECT_EQ(m68k_context.address_regs[7], 0x00FFFF00u - 6);
    EXPECT_EQ(m68k_context.other_sp, 0x00FF8000u);
    EXPECT_EQ(machine.RamWord(m68k_context.address_regs[7] + 4), 0x0500);   // the faulting instruction
}

TEST_F(M68kKit, CyclesOfCommonInstructions) {
    struct Case { std::initializer_list<uint16_t> code; uint32_t cycles; const char* what; };
    const Case cases[] = {
        {{0x7001}, 4, "MOVEQ"},
        {{0xD081}, 8, "ADD.L D1,D0"},
        {{0x3010}, 8, "MOVE.W (A0),D0"},
        {{0x2290}, 20, "MOVE.L (A0),(A1)"},
        {{0xC0C1}, 38, "MULU D1,D0 with D1 = 0"},
        {{0xE188}, 24, "LSL.L #8,D0"},
        {{0x4EB9, 0x0000, 0x0600}, 20, "JSR $600"},
        {{0x6000, 0x0100}, 10, "BRA.W"},
        {{0x48E7, 0xC000}, 24, "MOVEM.L D0-D1,-(A7)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(M68kReset(), 0u);
        m68k_context.address_regs[0] = 0x00FF0000;
        m68k_context.address_regs[1] = 0x00FF0010;
        m68k_context.data_regs[1] = 0;
        machine.Code(0x400, c.code);
        M68kTakeCycles();
        M68kExec(1);
        EXPECT_EQ(M68kReadCycles(), c.cycles) << c.what;
    }
}

TEST_F(M68kKit, OneLongSliceRunsMillionsOfInstructionsInConstantStack) {
    // MOVE.W D0,(A0) (through the memory handler); ADDQ.L #1,D0; BRA.S back:
    // 26 cycles a round. Each instruction goes straight on to the next, so
    // a build where that grew the stack would overflow it here.
    machine.Code(0x400, {0x3080, 0x5280, 0x60FA});
    m68k_context.address_regs[0] = 0x00FF0100;
    constexpr uint32_t kRounds = 1'500'000;
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(static_cast<int>(26 * kRounds)), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.data_regs[0], kRounds);
    EXPECT_EQ(M68kReadPC(), 0x400u);
    EXPECT_EQ(M68kReadCycles(), 26 * kRounds);
    EXPECT_EQ(machine.RamWord(0x100), static_cast<uint16_t>(kRounds - 1));
}

TEST_F(M68kKit, AddressErrorInsideARunOfInstructions) {
    // MOVEQ #1,D0; MOVEQ #2,D1; MOVE.W (A0),D2 with A0 odd.
    machine.Code(0x400, {0x7001, 0x7202, 0x3410});
    m68k_context.address_regs[0] = 0x00FF0011;
    M68kTakeCycles();
    EXPECT_EQ(M68kExec(66), kM68kBudgetSpent);
    EXPECT_EQ(m68k_context.data_regs[0], 1u);
    EXPECT_EQ(m68k_context.data_regs[1], 2u);
    EXPECT_EQ(M68kReadPC(), HandlerOf(3));
    EXPECT_EQ(M68kReadCycles(), 8u + 58u);
    uint32_t sp = m68k_context.address_regs[7];
    EXPECT_EQ(machine.RamWord(sp + 6), 0x3410);   // the faulting instruction's opcode
    EXPECT_EQ(machine.RamWord(sp + 12), 0x0406);  // stacked PC
}

TEST_F(M68kKit, TracedInstructionThatEndsTracingIsStillTracedAlone) {
    // MOVE #$2700,SR clears the trace bit; the trace exception follows it
    // before anything else runs, even with budget left for more.
    machine.Code(0x400, {0x46FC, 0x2700, 0x7001, 0x7002});
    m68k_context.sr = 0xA700;
    M68kTakeCycles();
    M68kExec(16 + 34);
    EXPECT_EQ(m68k_context.data_regs[0], 0u);
    EXPECT_EQ(M68kReadPC(), HandlerOf(9));
    EXPECT_EQ(M68kReadCycles(), 50u);
    EXPECT_EQ(machine.RamWord(m68k_context.address_regs[7] + 4), 0x0404);   // the PC after the MOVE
}

}  // namespace
