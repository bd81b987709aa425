// The Z80 kit over lists of its own: interrupts and their modes, the EI
// delay, HALT, the slice budget, reset from inside a handler, the direct
// accesses above the 8 KB base and the list rules.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "kits/z80/z80.h"

namespace {

// 8 KB of RAM at base; the lists cover 0x0000-0x7FFF with a 32 KB plain
// area whose first 8 KB is the same RAM, and 0x8000-0xFFFF with handlers
// that log every access.
struct KitRig {
    uint8_t low[0x8000];
    uint8_t high[0x8000];
    std::vector<std::pair<uint16_t, uint8_t>> high_writes;
    std::vector<uint16_t> high_reads;
    std::vector<std::pair<uint16_t, uint8_t>> port_writes;
    std::vector<uint16_t> port_reads;
    Z80MemoryRange read_list[3];
    Z80MemoryRange write_list[3];
    Z80PortRange port_read_list[2];
    Z80PortRange port_write_list[2];
    void (*write_hook)(uint16_t address) = nullptr;
};
KitRig rig;

uint32_t HighRead(uint32_t address, const Z80MemoryRange* entry) {
    rig.high_reads.push_back(static_cast<uint16_t>(address));
    return rig.high[address - entry->low];
}
void HighWrite(uint32_t address, uint32_t value, const Z80MemoryRange* entry) {
    rig.high_writes.emplace_back(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
    rig.high[address - entry->low] = static_cast<uint8_t>(value);
    if (rig.write_hook) rig.write_hook(static_cast<uint16_t>(address));
}
uint32_t PortRead(uint32_t port, const Z80PortRange*) {
    rig.port_reads.push_back(static_cast<uint16_t>(port));
    return 0xA0 | (port & 0x0F);
}
void PortWrite(uint32_t port, uint32_t value, const Z80PortRange*) {
    rig.port_writes.emplace_back(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
}

class Z80KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(rig.low, 0, sizeof rig.low);
        std::memset(rig.high, 0, sizeof rig.high);
        rig.high_writes.clear();
        rig.high_reads.clear();
        rig.port_writes.clear();
        rig.port_reads.clear();
        rig.write_hook = nullptr;
        rig.read_list[0] = {0x0000, 0x7FFF, nullptr, rig.low};
        rig.read_list[1] = {0x8000, 0xFFFF, reinterpret_cast<void*>(&HighRead), nullptr};
        rig.read_list[2] = {0xFFFF, 0, nullptr, nullptr};
        rig.write_list[0] = {0x0000, 0x7FFF, nullptr, rig.low};
        rig.write_list[1] = {0x8000, 0xFFFF, reinterpret_cast<void*>(&HighWrite), nullptr};
        rig.write_list[2] = {0xFFFF, 0, nullptr, nullptr};
        rig.port_read_list[0] = {0x10, 0x1F, reinterpret_cast<void*>(&PortRead), nullptr};
        rig.port_read_list[1] = {0xFFFF, 0, nullptr, nullptr};
        rig.port_write_list[0] = {0x10, 0x1F, reinterpret_cast<void*>(&PortWrite), nullptr};
        rig.port_write_list[1] = {0xFFFF, 0, nullptr, nullptr};
        Z80Context context{};
        context.base = rig.low;
        context.mem_read = rig.read_list;
        context.mem_write = rig.write_list;
        context.port_read = rig.port_read_list;
        context.port_write = rig.port_write_list;
        Z80KitInit();
        Z80KitSetContext(&context);
        Z80KitReset();
    }
    void Program(std::initializer_list<uint8_t> bytes, uint16_t at = 0) {
        for (uint8_t b : bytes) rig.low[at++] = b;
    }
    Z80KitRegs& R() { return z80_kit.regs; }
    uint16_t Word(uint16_t at) { return static_cast<uint16_t>(rig.low[at] | rig.low[at + 1] << 8); }
};

TEST_F(Z80KitTest, ResetValues) {
    R().af.w = 0x1234;
    R().pc.w = 0x4567;
    R().iff1 = R().iff2 = 1;
    R().im = 2;
    R().halted = 1;
    Z80KitSetR(0xC5);
    Z80KitReset();
    EXPECT_EQ(R().af.w, 0x0040);
    EXPECT_EQ(R().bc.w | R().de.w | R().hl.w, 0);
    EXPECT_EQ(R().af_alt.w | R().bc_alt.w | R().de_alt.w | R().hl_alt.w, 0);
    EXPECT_EQ(R().ix.w, 0xFFFF);
    EXPECT_EQ(R().iy.w, 0xFFFF);
    EXPECT_EQ(R().sp.w | R().pc.w, 0);
    EXPECT_EQ(R().i, 0);
    EXPECT_EQ(Z80KitGetR(), 0);
    EXPECT_EQ(R().im, 0);
    EXPECT_EQ(R().iff1 | R().iff2 | R().halted, 0);
}

// T-states of single instructions (Zilog manual counts).
TEST_F(Z80KitTest, InstructionTStates) {
    struct Case {
        std::vector<uint8_t> code;
        uint8_t flags;
        uint16_t bc;
        int t;
    };
    const Case cases[] = {
        {{0x00}, 0, 0, 4},                          // NOP
        {{0x01, 0x34, 0x12}, 0, 0, 10},             // LD BC,nn
        {{0xDD, 0x36, 0x05, 0x77}, 0, 0, 19},       // LD (IX+5),n
        {{0xDD, 0x34, 0x05}, 0, 0, 23},             // INC (IX+5)
        {{0xFD, 0xCB, 0x05, 0x46}, 0, 0, 20},       // BIT 0,(IY+5)
        {{0xFD, 0xCB, 0x05, 0x06}, 0, 0, 23},       // RLC (IY+5)
        {{0xCB, 0x46}, 0, 0, 12},                   // BIT 0,(HL)
        {{0xCB, 0x16}, 0, 0, 15},                   // RL (HL)
        {{0x20, 0x10}, 0x00, 0, 12},                // JR NZ taken
        {{0x20, 0x10}, 0x40, 0, 7},                 // JR NZ not taken
        {{0x10, 0x10}, 0, 0x0200, 13},              // DJNZ taken
        {{0x10, 0x10}, 0, 0x0100, 8},               // DJNZ not taken
        {{0xCD, 0x00, 0x10}, 0, 0, 17},             // CALL
        {{0xC4, 0x00, 0x10}, 0x40, 0, 10},          // CALL NZ not taken
        {{0xC0}, 0x00, 0, 11},                      // RET NZ taken
        {{0xC0}, 0x40, 0, 5},                       // RET NZ not taken
        {{0xDD, 0xE3}, 0, 0, 23},                   // EX (SP),IX
        {{0xDB, 0x10}, 0, 0, 11},                   // IN A,(n)
        {{0xED, 0xB0}, 0, 0x0002, 21},              // LDIR repeating
        {{0xED, 0xB0}, 0, 0x0001, 16},              // LDIR last
        {{0xED, 0x00}, 0, 0, 8},                    // ED hole
        {{0xED, 0x77}, 0, 0, 8},                    // ED hole among the 0x40-0x7F group
        {{0xDD, 0x00}, 0, 0, 8},                    // prefix with an unindexed opcode
        {{0xED, 0x57}, 0, 0, 9},                    // LD A,I
        {{0xED, 0x6F}, 0, 0, 18},                   // RLD
        {{0xDD, 0xE9}, 0, 0, 8},                    // JP (IX)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(c.code[0]) << " " << int(c.code.size() > 1 ? c.code[1] : 0));
        Z80KitReset();
        std::memset(rig.low, 0, 0x100);
        for (size_t k = 0; k < c.code.size(); ++k) rig.low[k] = c.code[k];
        R().af.b.l = c.flags;
        R().bc.w = c.bc;
        R().sp.w = 0x1000;
        R().ix.w = R().iy.w = R().hl.w = 0x0400;
        R().de.w = 0x0500;
        EXPECT_EQ(Z80KitStep(), c.t);
    }
}

TEST_F(Z80KitTest, InterruptModeOneAndZeroGoTo38) {
    for (uint8_t mode_op : {0x46, 0x56}) {   // IM 0, IM 1
        Z80KitReset();
        Program({0xFB, 0xED, mode_op, 0x00, 0x00, 0x00});
        R().sp.w = 0x1000;
        Z80KitExec(12);   // EI, IM n
        Z80KitInterrupt(0xFF);
        EXPECT_EQ(R().pc.w, 0x38);
        EXPECT_EQ(R().sp.w, 0x0FFE);
        EXPECT_EQ(Word(0x0FFE), 3);
        EXPECT_EQ(R().iff1 | R().iff2, 0);
        EXPECT_EQ(R().cycles_left, -13);
    }
}

TEST_F(Z80KitTest, InterruptModeTwoUsesTheVectorTable) {
    Program({0xFB, 0xED, 0x5E, 0x00});   // EI; IM 2; NOP
    rig.low[0x1234] = 0x67;
    rig.low[0x1235] = 0x05;
    R().i = 0x12;
    R().sp.w = 0x1000;
    Z80KitExec(12);
    Z80KitInterrupt(0x34);
    EXPECT_EQ(R().pc.w, 0x0567);
    EXPECT_EQ(Word(0x0FFE), 3);
    EXPECT_EQ(R().cycles_left, -19);
}

TEST_F(Z80KitTest, EiHoldsInterruptsForOneInstruction) {
    Program({0xF3, 0xFB, 0x00, 0x00, 0x00});   // DI; EI; NOP; NOP
    R().sp.w = 0x1000;
    R().im = 1;
    Z80KitExec(4);                 // DI
    Z80KitInterrupt(0);            // disabled: stays pending
    EXPECT_EQ(R().pc.w, 1);
    EXPECT_EQ(R().int_pending, 1);
    Z80KitExec(4);                 // EI
    EXPECT_EQ(R().pc.w, 2);
    EXPECT_EQ(R().int_pending, 1);
    Z80KitExec(4);                 // the NOP after EI runs, then the interrupt is taken
    EXPECT_EQ(R().int_pending, 1);
    EXPECT_EQ(R().pc.w, 3);
    Z80KitExec(13);
    EXPECT_EQ(R().pc.w, 0x38);
    EXPECT_EQ(Word(0x0FFE), 3);
    EXPECT_EQ(R().int_pending, 0);
}

TEST_F(Z80KitTest, InterruptRightAfterLdAIClearsParity) {
    Program({0xFB, 0xED, 0x57, 0x00});   // EI; LD A,I
    R().sp.w = 0x1000;
    R().im = 1;
    Z80KitExec(4);                        // EI
    Z80KitInterrupt(0);                   // held by EI
    Z80KitExec(9);                        // LD A,I: P/V = IFF2 = 1
    EXPECT_EQ(R().af.b.l & 0x04, 0x04);
    Z80KitExec(1);                        // interrupt taken now
    EXPECT_EQ(R().pc.w, 0x38);
    EXPECT_EQ(R().af.b.l & 0x04, 0);
}

TEST_F(Z80KitTest, HaltCountsCyclesAndAnInterruptEndsIt) {
    Program({0xFB, 0x76, 0x00});          // EI; HALT
    R().sp.w = 0x1000;
    R().im = 1;
    Z80KitExec(8);
    EXPECT_TRUE(R().halted);
    EXPECT_EQ(R().pc.w, 2);               // PC is past the HALT
    const uint8_t r_before = Z80KitGetR();
    Z80KitExec(400);
    EXPECT_EQ(R().pc.w, 2);
    EXPECT_EQ(static_cast<uint8_t>(Z80KitGetR() - r_before) & 0x7F, 100);
    EXPECT_EQ(R().cycles_left, 0);
    Z80KitInterrupt(0);
    EXPECT_FALSE(R().halted);
    EXPECT_EQ(R().pc.w, 0x38);
    EXPECT_EQ(Word(0x0FFE), 2);
}

TEST_F(Z80KitTest, InterruptEndsHaltEvenWhileDisabled) {
    Program({0xF3, 0x76, 0x3E, 0x42});    // DI; HALT; LD A,0x42
    Z80KitExec(8);
    EXPECT_TRUE(R().halted);
    Z80KitInterrupt(0);
    EXPECT_FALSE(R().halted);
    Z80KitExec(7);
    EXPECT_EQ(R().af.b.h, 0x42);
    EXPECT_EQ(R().int_pending, 1);        // still waiting for EI
}

TEST_F(Z80KitTest, RKeepsBit7AndCountsSevenBits) {
    Program({0x3E, 0xFE, 0xED, 0x4F, 0x00, 0x00, 0x00, 0xED, 0x5F});   // LD A,0xFE; LD R,A; 3 NOPs; LD A,R
    for (int k = 0; k < 6; ++k) Z80KitStep();
    // After LD R,A: R = 0xFE; three NOPs and LD A,R's two M1 cycles: 0xFE + 5, wrapped in 7 bits.
    EXPECT_EQ(R().af.b.h, 0x83);
}

TEST_F(Z80KitTest, BudgetOverrunIsTakenFromTheNextSlice) {
    Program({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});   // LD BC,0 (10); NOPs
    Z80KitExec(1);
    EXPECT_EQ(R().pc.w, 3);
    EXPECT_EQ(R().cycles_left, -9);
    Z80KitExec(9);                 // pays the debt: nothing runs
    EXPECT_EQ(R().pc.w, 3);
    Z80KitExec(8);
    EXPECT_EQ(R().pc.w, 5);
}

TEST_F(Z80KitTest, ResetFromInsideAWriteHandlerWins) {
    // LD HL,0x8000; LD DE,0x9000; LD BC,4; LDIR; LD A,0x55 - the write to 0x9000 resets.
    Program({0x21, 0x00, 0x80, 0x11, 0x00, 0x90, 0x01, 0x04, 0x00, 0xED, 0xB0, 0x3E, 0x55});
    rig.write_hook = [](uint16_t address) {
        if (address == 0x9000) Z80KitReset();
    };
    Z80KitExec(1000);
    EXPECT_EQ(R().pc.w, 0);
    EXPECT_EQ(R().bc.w, 0);
    EXPECT_EQ(R().hl.w, 0);
    EXPECT_EQ(R().af.w, 0x0040);
    EXPECT_EQ(R().running, 0);
    EXPECT_EQ(rig.high_writes.size(), 1u);   // the slice ended with the reset
    rig.write_hook = nullptr;
    Z80KitExec(10);                          // and runs again from 0
    EXPECT_EQ(R().pc.w, 3);
}

TEST_F(Z80KitTest, DirectAccessesAboveTheBaseGoThroughTheLists) {
    // SP 0 after reset: PUSH BC stores at 0xFFFF and 0xFFFE, which the handlers serve.
    Program({0x01, 0x34, 0x12, 0xC5, 0xE1, 0xC3, 0x00, 0x20});   // LD BC; PUSH BC; POP HL; JP 0x2000
    Z80KitStep();
    Z80KitStep();
    ASSERT_EQ(rig.high_writes.size(), 2u);
    EXPECT_EQ(rig.high_writes[0], std::make_pair(uint16_t{0xFFFF}, uint8_t{0x12}));
    EXPECT_EQ(rig.high_writes[1], std::make_pair(uint16_t{0xFFFE}, uint8_t{0x34}));
    Z80KitStep();
    EXPECT_EQ(R().hl.w, 0x1234);
    EXPECT_EQ(R().sp.w, 0);
    // Code at 0x2000 lives in the plain 32 KB area, which the first entry serves.
    rig.low[0x2000] = 0x3E;
    rig.low[0x2001] = 0x99;
    Z80KitStep();
    Z80KitStep();
    EXPECT_EQ(R().af.b.h, 0x99);
    // And code in the handler range is fetched through the handler.
    rig.high[0x10] = 0x00;
    R().pc.w = 0x8010;
    rig.high_reads.clear();
    Z80KitStep();
    ASSERT_EQ(rig.high_reads.size(), 1u);
    EXPECT_EQ(rig.high_reads[0], 0x8010);
}

TEST_F(Z80KitTest, UncoveredAddressesAndPorts) {
    // Lists that cover nothing: RAM below 0x2000 direct, above it 0xFF, ports 0xFF.
    Z80MemoryRange empty_mem[1] = {{0xFFFF, 0, nullptr, nullptr}};
    Z80PortRange empty_ports[1] = {{0xFFFF, 0, nullptr, nullptr}};
    Z80Context context{};
    context.base = rig.low;
    context.mem_read = empty_mem;
    context.mem_write = empty_mem;
    context.port_read = empty_ports;
    context.port_write = empty_ports;
    Z80KitSetContext(&context);
    Z80KitReset();
    rig.low[0x100] = 0x5A;
    rig.low[0x3000] = 0x11;
    // LD A,(0x0100); LD B,A; LD A,(0x3000); LD C,A; LD (0x3000),A; IN A,(0x10)
    Program({0x3A, 0x00, 0x01, 0x47, 0x3A, 0x00, 0x30, 0x4F, 0x32, 0x00, 0x30, 0xDB, 0x10});
    for (int k = 0; k < 6; ++k) Z80KitStep();
    EXPECT_EQ(R().bc.b.h, 0x5A);
    EXPECT_EQ(R().bc.b.l, 0xFF);
    EXPECT_EQ(rig.low[0x3000], 0x11);
    EXPECT_EQ(R().af.b.h, 0xFF);
}

TEST_F(Z80KitTest, PortsMatchOnTheLowByteAndSeeTheWholeAddress) {
    // LD BC,0x3412; OUT (C),B; IN A,(C); LD A,0x77; OUT (0x15),A; LD BC,0x0120; IN D,(C)
    Program({0x01, 0x12, 0x34, 0xED, 0x41, 0xED, 0x78, 0x3E, 0x77, 0xD3, 0x15, 0x01, 0x20, 0x01, 0xED, 0x50});
    for (int k = 0; k < 7; ++k) Z80KitStep();
    ASSERT_EQ(rig.port_writes.size(), 2u);
    EXPECT_EQ(rig.port_writes[0], std::make_pair(uint16_t{0x3412}, uint8_t{0x34}));
    EXPECT_EQ(rig.port_writes[1], std::make_pair(uint16_t{0x7715}, uint8_t{0x77}));
    ASSERT_EQ(rig.port_reads.size(), 1u);
    EXPECT_EQ(rig.port_reads[0], 0x3412);
    EXPECT_EQ(R().de.b.h, 0xFF);   // port 0x20 is outside the list
}

TEST_F(Z80KitTest, ScfShowsTheQLatch) {
    // XOR A sets flags (Q = F): SCF takes X/Y from A (0). After LD A,0x28 (no flags),
    // SCF takes them from A OR F.
    struct Case {
        std::vector<uint8_t> code;
        uint8_t f_before;
        uint8_t xy_after;
    };
    const Case cases[] = {
        {{0xAF, 0x37}, 0x28, 0x00},               // XOR A; SCF
        {{0x3E, 0x08, 0x37}, 0x20, 0x28},         // LD A,8; SCF
        {{0x3E, 0x00, 0x37}, 0x28, 0x28},         // LD A,0; SCF: from F
        {{0xAF, 0x3E, 0x20, 0x37}, 0x00, 0x20},   // XOR A; LD A,0x20; SCF
    };
    for (const Case& c : cases) {
        Z80KitReset();
        for (size_t k = 0; k < c.code.size(); ++k) rig.low[k] = c.code[k];
        R().af.b.l = c.f_before;
        for (size_t k = 0; k + 1 < c.code.size(); ++k) {
            if (c.code[k] == 0x3E) ++k;
            Z80KitStep();
        }
        Z80KitStep();
        EXPECT_EQ(R().af.b.l & 0x28, c.xy_after);
        EXPECT_EQ(R().af.b.l & 0x01, 1);
    }
}

}  // namespace
