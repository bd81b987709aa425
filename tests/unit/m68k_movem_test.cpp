// MOVEM runs through memory handlers: one handler call per word, in order,
// each seeing the PC, count and registers the run has reached.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

// Program memory at 0x000000 (direct), handler-served memory at 0xFF0000.
std::vector<uint8_t> movem_rom(0x10000), movem_ram(0x10000);

struct Call {
    bool write;
    uint32_t address, value, pc, cycles;
    uint32_t d[8];
};
std::vector<Call> calls;
void (*on_call)(const Call&) = nullptr;

void Log(bool write, uint32_t a, uint32_t v) {
    Call c{write, a, v, M68kReadPC(), M68kReadCycles(), {}};
    std::memcpy(c.d, m68k_context.data_regs, sizeof c.d);
    calls.push_back(c);
    if (on_call) on_call(c);
}
uint32_t ReadWordH(uint32_t a, const MemoryRange*) {
    uint16_t w;
    std::memcpy(&w, &movem_ram[a & 0xFFFE], 2);
    Log(false, a, w);
    return w;
}
void WriteWordH(uint32_t a, uint32_t v, const MemoryRange*) {
    Log(true, a, v);
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(&movem_ram[a & 0xFFFE], &w, 2);
}
uint32_t ReadByteH(uint32_t a, const MemoryRange*) { return movem_ram[(a & 0xFFFF) ^ 1]; }
void WriteByteH(uint32_t a, uint32_t v, const MemoryRange*) { movem_ram[(a & 0xFFFF) ^ 1] = static_cast<uint8_t>(v); }

FetchRange fetch[2];
MemoryRange rb[3], rw[3], wb[2], ww[2];
CPUContext ctx;

class M68kMovem : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        on_call = nullptr;
        std::fill(movem_rom.begin(), movem_rom.end(), 0);
        std::fill(movem_ram.begin(), movem_ram.end(), 0);
        fetch[0] = {0x000000, 0x00FFFF, reinterpret_cast<uintptr_t>(movem_rom.data())};
        fetch[1] = {kM68kListEnd, kM68kListEnd, 0};
        rb[0] = {0x000000, 0x00FFFF, nullptr, movem_rom.data()};
        rb[1] = {0xFF0000, 0xFFFFFF, reinterpret_cast<void*>(&ReadByteH), nullptr};
        rw[0] = {0x000000, 0x00FFFF, nullptr, movem_rom.data()};
        rw[1] = {0xFF0000, 0xFFFFFF, reinterpret_cast<void*>(&ReadWordH), nullptr};
        wb[0] = {0xFF0000, 0xFFFFFF, reinterpret_cast<void*>(&WriteByteH), nullptr};
        ww[0] = {0xFF0000, 0xFFFFFF, reinterpret_cast<void*>(&WriteWordH), nullptr};
        rb[2] = rw[2] = wb[1] = ww[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
        std::memset(&ctx, 0, sizeof ctx);
        ctx.lists = ctx.supervisor_lists = ctx.user_lists = CPUMemoryLists{fetch, rb, rw, wb, ww};
        Long(0, 0x00FF0100);   // stack pointer in handler memory
        Long(4, 0x00000400);
        M68kInit();
        M68kSetContext(&ctx);
        ASSERT_EQ(M68kReset(), 0u);
        for (uint32_t i = 0; i < 8; ++i) m68k_context.data_regs[i] = 0x11111111u * (i + 1);
    }
    void TearDown() override { on_call = nullptr; }
    static void Word(uint32_t a, uint16_t w) { std::memcpy(&movem_rom[a], &w, 2); }
    static void Long(uint32_t a, uint32_t v) {
        Word(a, static_cast<uint16_t>(v >> 16));
        Word(a + 2, static_cast<uint16_t>(v));
    }
    // Runs the one instruction at 0x400; returns its cycles.
    static uint32_t Step(std::initializer_list<uint16_t> code) {
        uint32_t a = 0x400;
        for (uint16_t w : code) Word(a, w), a += 2;
        M68kTakeCycles();
        M68kExec(1);
        return M68kTakeCycles();
    }
};

// The long words of D3, D2, D1, D0 go below the stack pointer, high word
// first; both words of a long see one count, each long 8 cycles after the last.
TEST_F(M68kMovem, PredecrementWritesEachWordThroughTheHandlerInOrder) {
    const uint32_t cycles = Step({0x48E7, 0xF000});   // MOVEM.L D0-D3,-(SP)
    EXPECT_EQ(cycles, 8u + 8u * 4);
    ASSERT_EQ(calls.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        const Call& c = calls[k];
        const uint32_t reg = 3 - k / 2;
        const uint32_t expect_addr = 0xFF0100 - 4 * (k / 2 + 1) + 2 * (k % 2);
        const uint32_t rv = 0x11111111u * (reg + 1);
        EXPECT_TRUE(c.write);
        EXPECT_EQ(c.address, expect_addr) << k;
        EXPECT_EQ(c.value, (k % 2) ? (rv & 0xFFFF) : (rv >> 16)) << k;
        EXPECT_EQ(c.pc, 0x404u) << k;
        EXPECT_EQ(c.cycles - calls[0].cycles, 8u * (k / 2)) << k;
    }
    EXPECT_EQ(m68k_context.address_regs[7], 0xFF0100u - 16);
    EXPECT_EQ(M68kReadPC(), 0x404u);
}

// Each register is loaded before the next word is read.
TEST_F(M68kMovem, PostincrementLoadsEachRegisterBeforeTheNextRead) {
    for (uint32_t i = 0; i < 8; ++i) {
        const uint16_t w = static_cast<uint16_t>(0xA000 + i);
        std::memcpy(&movem_ram[0x100 + 2 * i], &w, 2);
    }
    const uint32_t cycles = Step({0x4CDF, 0x00F0});   // MOVEM.L (SP)+,D4-D7
    EXPECT_EQ(cycles, 12u + 8u * 4);
    ASSERT_EQ(calls.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        const Call& c = calls[k];
        EXPECT_FALSE(c.write);
        EXPECT_EQ(c.address, 0xFF0100u + 2 * k) << k;
        EXPECT_EQ(c.pc, 0x404u) << k;
        EXPECT_EQ(c.cycles - calls[0].cycles, 8u * (k / 2)) << k;
        for (uint32_t r = 4; r < 8; ++r) {
            const uint32_t loaded = ((0xA000u + 2 * (r - 4)) << 16) | (0xA001u + 2 * (r - 4));
            EXPECT_EQ(c.d[r], r - 4 < k / 2 ? loaded : 0x11111111u * (r + 1)) << k << " D" << r;
        }
    }
    for (uint32_t r = 4; r < 8; ++r)
        EXPECT_EQ(m68k_context.data_regs[r], ((0xA000u + 2 * (r - 4)) << 16) | (0xA001u + 2 * (r - 4)));
    EXPECT_EQ(m68k_context.address_regs[7], 0xFF0110u);
}

// A handler that changes the record in the middle of a run: later words
// carry the register's new value and the run ends where the record says.
void ChangeD1AndRelease(const Call& c) {
    if (c.address != 0xFF00FCu) return;   // the first word
    CPUContext x;
    M68kGetContext(&x);
    x.data_regs[1] = 0xCAFEF00Du;
    M68kSetContext(&x);
    M68kReleaseSlice();
}

TEST_F(M68kMovem, HandlerChangesSeenByTheRestOfTheRun) {
    on_call = &ChangeD1AndRelease;
    const uint32_t cycles = Step({0x48E7, 0xF000});   // MOVEM.L D0-D3,-(SP)
    EXPECT_EQ(cycles, 8u + 8u * 4);
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[4].value, 0xCAFEu);   // D1, high word
    EXPECT_EQ(calls[5].value, 0xF00Du);
    EXPECT_EQ(M68kReadPC(), 0x404u);
}

}  // namespace
