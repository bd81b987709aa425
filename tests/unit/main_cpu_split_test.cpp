// Two main-CPU slices on the held processor (one pair of context copies): the
// same processor state as two separate slices with the step between them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "core/main_cpu.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "kits/m68k/m68k.h"
#include "platform/headless.h"

namespace {

class MainCpuSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        config = Config{};
        config.system = 1;
        HostUseBackend(&host_headless);
        HeadlessReset();
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
    }
    void TearDown() override {
        WorkRAMFree();
        config = saved_config;
        rom_data = nullptr;
        rom_size = 0;
    }
    // A fresh image (file byte order) holding the vectors and a counting
    // loop: moveq #0,d0; 1: addq.l #1,d0; add.l d0,d1; bra.s 1b.
    void Boot() {
        area.assign(kRomArea, 0);
        rom_data = area.data();
        rom_size = 0x1000;
        rom_copy = nullptr;
        const uint16_t words[] = {0x0100, 0x0000, 0x0000, 0x0200};   // stack, entry
        for (int i = 0; i < 4; ++i) Word(2 * i, words[i]);
        const uint16_t code[] = {0x7000, 0x5280, 0xD280, 0x60FA};
        for (int i = 0; i < 4; ++i) Word(0x200 + 2 * i, code[i]);
        MainCPUInit(0);
    }
    void Word(uint32_t address, uint16_t value) {
        area[address] = static_cast<uint8_t>(value >> 8);
        area[address + 1] = static_cast<uint8_t>(value);
    }
    Config saved_config;
    std::vector<uint8_t> area;
};

// What a step between the slices sees of the held processor.
uint32_t seen_cycles;
uint32_t seen_d0;
void RecordBetween() {
    seen_cycles = M68kReadCycles();
    seen_d0 = m68k_context.data_regs[0];
}

TEST_F(MainCpuSplitTest, MatchesTwoSeparateSlices) {
    struct Budgets {
        int first;
        int second;
    };
    const Budgets cases[] = {{40, 448}, {7, 3}, {0, 25}, {33, 0}, {488, 488}};
    for (const Budgets& b : cases) {
        SCOPED_TRACE(testing::Message() << b.first << " + " << b.second);
        Boot();
        MainCPUExec(b.first);
        const uint32_t expect_cycles = maincpu.cycle_count;
        const uint32_t expect_d0 = maincpu.data_regs[0];
        MainCPUExec(b.second);
        const CPUContext expected = maincpu;

        Boot();
        MainCPUHold();
        MainCPUExecHeld(b.first);
        RecordBetween();
        MainCPUExecHeld(b.second);
        MainCPURelease();
        // The step runs after the first slice, before the second.
        EXPECT_EQ(seen_cycles, expect_cycles);
        EXPECT_EQ(seen_d0, expect_d0);
        // The second slice counts its cycles from zero, like a slice of its own.
        EXPECT_EQ(0, std::memcmp(&maincpu, &expected, sizeof maincpu));
        EXPECT_EQ(maincpu.cycle_count, expected.cycle_count);
        EXPECT_EQ(maincpu.pc, expected.pc);
        EXPECT_EQ(maincpu.data_regs[1], expected.data_regs[1]);
    }
}

}  // namespace
