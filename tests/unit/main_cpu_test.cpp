// The main 68000 over the kit: start, slices, interrupts, reset, accessors.
#include <gtest/gtest.h>

#include "exit_trap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "core/main_cpu.h"
#include "core/memory_map.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "kits/m68k/m68k.h"
#include "platform/headless.h"

namespace {

// A cartridge area in file (68000) byte order, as the loader leaves it.
class MainCpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        config = Config{};
        config.system = 1;
        HostUseBackend(&host_headless);
        HeadlessReset();
        saved_hook = host_exit_hook;
        // The throw stands in for the end of the process: it unwinds out of the code that asked to
        // exit, so nothing after that call runs, and ExpectExit catches it.
        host_exit_hook = [](int status) { throw ExitCalled{status}; };
        area.assign(kRomArea, 0);
        rom_data = area.data();
        rom_size = 0x1000;
        rom_copy = nullptr;
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
        // The stack pointer starts one past the 24-bit address space, so pushes land at its top,
        // in work RAM: an interrupt's six-byte frame takes 0xFFFFFA-0xFFFFFF.
        Long(0, 0x01000000);   // stack
        Long(4, 0x000200);     // entry
    }
    void TearDown() override {
        WorkRAMFree();
        host_exit_hook = saved_hook;
        config = saved_config;
        // rom_data only borrows the area, which is destroyed with the fixture.
        rom_data = nullptr;
        rom_size = 0;
    }
    // Stores the high byte first, so 0x4E71 at 0x200 becomes 0x4E, 0x71. Use it only before
    // MainCPUInit, which turns the image into host word order in place; on a little-endian host a
    // word written later would be read with its bytes swapped.
    void Word(uint32_t address, uint16_t value) {
        area[address] = static_cast<uint8_t>(value >> 8);
        area[address + 1] = static_cast<uint8_t>(value);
    }
    void Long(uint32_t address, uint32_t value) {
        Word(address, static_cast<uint16_t>(value >> 16));
        Word(address + 2, static_cast<uint16_t>(value));
    }
    void Code(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Word(address, w);
            address += 2;
        }
    }
    // Expects the process end through an error box; returns its text.
    std::string ExpectExit(void (*action)(), const char* caption) {
        // The action is a plain function pointer, so a lambda passed in cannot capture; the tests
        // hand it their settings through globals such as config and the ROM image.
        try {
            action();
        } catch (const ExitCalled& e) {
            EXPECT_EQ(e.status, 1);
            EXPECT_FALSE(headless.boxes.empty());
            // EXPECT_FALSE records the failure but goes on, so this return keeps back() from being
            // called on an empty list.
            if (headless.boxes.empty()) return "";
            EXPECT_EQ(headless.boxes.back().caption, caption);
            return headless.boxes.back().text;
        }
        ADD_FAILURE() << "the process was not ended";
        return "";
    }
    Config saved_config;
    HostExitHook saved_hook;
    std::vector<uint8_t> area;
};

constexpr uint16_t kNop = 0x4E71;
// The displacement of -2 counts from the address after the opcode, so the branch lands on itself.
// Programs park here, which makes the final PC independent of how much budget is left over.
constexpr uint16_t kBraSelf = 0x60FE;

TEST_F(MainCpuTest, InitResetsFromTheVectors) {
    Code(0x200, {kNop, kBraSelf});
    // Nonzero leftovers, so the zero checks below show that the start clears the registers rather
    // than finding them clear.
    maincpu.data_regs[3] = 77;
    maincpu.address_regs[2] = 55;
    MainCPUInit(0);
    EXPECT_EQ(maincpu.sr, 0x2700);
    EXPECT_EQ(maincpu.address_regs[7], 0x01000000u);
    EXPECT_EQ(maincpu.pc, 0x200u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(maincpu.data_regs[i], 0u);
    // Stops before A7, which the reset has loaded with the stack pointer.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(maincpu.address_regs[i], 0u);
    EXPECT_EQ(maincpu.other_sp, 0u);
    EXPECT_EQ(maincpu.reset_handler, &MainCPUResetHandler);
    EXPECT_EQ(maincpu.lists.fetch, genesis_fetch_map);
    EXPECT_EQ(maincpu.supervisor_lists.read_word, genesis_read_word_map);
    EXPECT_EQ(maincpu.user_lists.write_byte, genesis_write_byte_map);
    EXPECT_EQ(MainCPUGetCore(), 0);
    // The image is now in host word order.
    uint16_t entry;
    std::memcpy(&entry, rom_data + 0x200, 2);
    EXPECT_EQ(entry, kNop);
}

TEST_F(MainCpuTest, CoreArgumentIsKept) {
    Code(0x200, {kBraSelf});
    MainCPUInit(5);
    EXPECT_EQ(MainCPUGetCore(), 5);
    EXPECT_EQ(maincpu_core, 5);
}

TEST_F(MainCpuTest, MapperCopyTakesTheConvertedImage) {
    Code(0x200, {0x1234, 0x5678});
    config.ssf2_mapper = 1;
    std::vector<uint8_t> copy(rom_size, 0);
    rom_copy = copy.data();
    MainCPUInit(0);
    // The file holds 0x1234 as 0x12, 0x34; after conversion a little-endian host holds 0x34, 0x12.
    // A copy taken before the swap would fail here.
    EXPECT_EQ(0, std::memcmp(copy.data(), rom_data, rom_size));
    EXPECT_EQ(copy[0x200], 0x34);
    EXPECT_EQ(copy[0x201], 0x12);
    rom_copy = nullptr;
}

TEST_F(MainCpuTest, ResetInstructionOnlyCostsItsCycles) {
    Code(0x200, {0x4E70, 0x7005, kBraSelf});   // reset; moveq #5,d0; bra.s *
    MainCPUInit(0);
    // The budget has to cover the 132 cycles of RESET and still reach the MOVEQ and the branch
    // behind it.
    MainCPUExec(300);
    EXPECT_EQ(maincpu.data_regs[0], 5u);
    EXPECT_EQ(maincpu.pc, 0x204u);
}

TEST_F(MainCpuTest, EachSliceStartsFromZeroCycles) {
    std::vector<uint16_t> nops(64, kNop);
    for (size_t i = 0; i < nops.size(); ++i) Word(0x200 + 2 * i, kNop);
    MainCPUInit(0);
    // A leftover count the slice must drop; carried on, it would end at 5040 instead of 40.
    maincpu.cycle_count = 5000;
    MainCPUExec(40);   // ten 4-cycle NOPs
    EXPECT_EQ(maincpu.cycle_count, 40u);
    // Ten two-byte NOPs move the PC by 20 bytes, from 0x200 to 0x214, and the second slice takes
    // it to 0x228. The 64 NOPs fill 0x200-0x27F, so neither slice runs out of them.
    EXPECT_EQ(maincpu.pc, 0x214u);
    EXPECT_EQ(MainCPUReadCycles(), 40u);
    MainCPUExec(40);
    EXPECT_EQ(maincpu.cycle_count, 40u);
    EXPECT_EQ(maincpu.pc, 0x228u);
}

TEST_F(MainCpuTest, InterruptKindsRequestTheirLevels) {
    Code(0x200, {kBraSelf});
    MainCPUInit(0);
    struct Case {
        int kind;
        int level;   // 0: nothing requested
    };
    const Case cases[] = {{0, 6}, {1, 4}, {2, 2}, {3, 0}, {-1, 0}, {7, 0}, {100, 0}};
    for (const Case& c : cases) {
        // Cleared for each case, since a request left from the case before would hide a missing
        // one or show up where none is expected.
        maincpu.irq_pending = 0;
        EXPECT_EQ(MainCPUInterrupt(c.kind), 0);
        // Level n is bit n of irq_pending, so kind 0 gives 1 << 6 = 0x40. No level uses bit 0, and
        // the 0xFE mask keeps it out of the comparison.
        const int expected = c.level ? (1 << c.level) : 0;
        EXPECT_EQ(maincpu.irq_pending & 0xFE, expected) << "kind " << c.kind;
        // The record and the live context agree after the operation.
        EXPECT_EQ(m68k_context.irq_pending, maincpu.irq_pending);
    }
    // A level already pending: the kit ignores it, the operation returns 0.
    maincpu.irq_pending = 0;
    MainCPUInterrupt(0);
    EXPECT_EQ(MainCPUInterrupt(0), 0);
    EXPECT_EQ(maincpu.irq_pending & 0xFE, 1 << 6);
}

TEST_F(MainCpuTest, VInterruptIsTakenThroughItsAutovector) {
    // move #0x2000,sr; bra.s *   | level 6 -> vector 30 -> 0x300: moveq #9,d1; rte
    Code(0x200, {0x46FC, 0x2000, kBraSelf});
    // Autovectors start at vector 24, so level 6 is vector 30, whose table entry is at 120 (0x78).
    Long(30 * 4, 0x300);
    Code(0x300, {0x7209, 0x4E73});
    MainCPUInit(0);
    // The reset leaves the interrupt mask at 7, so this slice must first run the MOVE to SR;
    // otherwise the request below would stay pending.
    MainCPUExec(100);
    EXPECT_EQ(maincpu.data_regs[1], 0u);
    MainCPUInterrupt(0);
    MainCPUExec(200);
    EXPECT_EQ(maincpu.data_regs[1], 9u);
    EXPECT_EQ(maincpu.pc, 0x204u);
    // Taking the interrupt raises the mask to 6; RTE brings back the 0 saved in the stack frame.
    EXPECT_EQ(maincpu.sr & 0x0700, 0x0000);
}

TEST_F(MainCpuTest, AccessorsWriteTheRecordWithTheIndexCut) {
    Code(0x200, {kBraSelf});
    MainCPUInit(0);
    // The index keeps its low three bits: 9 becomes 1, 15 becomes 7 and -8 becomes 0, so a number
    // out of range still picks an existing register.
    MainCPUSetDReg(9, 0xCAFEBABE);
    EXPECT_EQ(MainCPUGetDReg(1), 0xCAFEBABEu);
    EXPECT_EQ(maincpu.data_regs[1], 0xCAFEBABEu);
    MainCPUSetAReg(15, 0x00FF8000);
    EXPECT_EQ(MainCPUGetAReg(7), 0x00FF8000u);
    MainCPUSetAReg(-8, 0x1234);
    EXPECT_EQ(MainCPUGetAReg(0), 0x1234u);
    MainCPUSetSR(0x2304);
    EXPECT_EQ(MainCPUGetSR(), 0x2304u);
    MainCPUSetPC(0x000200);
    EXPECT_EQ(maincpu.pc, 0x200u);
    // The live context sees them only at the next copy in.
    EXPECT_NE(m68k_context.data_regs[1], 0xCAFEBABEu);
    MainCPUExec(10);
    EXPECT_EQ(m68k_context.data_regs[1], 0xCAFEBABEu);
}

TEST_F(MainCpuTest, GetPCLeavesTheRecordLive) {
    Code(0x200, {kNop, kNop, kBraSelf});
    MainCPUInit(0);
    MainCPUExec(8);
    // Wipes the live context, so the match at the end can only come from MainCPUGetPC copying the
    // record back in.
    std::memset(&m68k_context, 0, sizeof m68k_context);
    EXPECT_EQ(MainCPUGetPC(), maincpu.pc);
    EXPECT_EQ(maincpu.pc, 0x204u);
    EXPECT_EQ(0, std::memcmp(&m68k_context, &maincpu, sizeof maincpu));
}

TEST_F(MainCpuTest, ResetReadsTheVectorsAgain) {
    Code(0x200, {0x7003, 0x7204, kBraSelf});   // moveq #3,d0; moveq #4,d1
    MainCPUInit(0);
    MainCPUExec(100);
    EXPECT_EQ(maincpu.data_regs[0], 3u);
    // The image is already in host word order, and a reset must not convert it again: swapped back
    // on a little-endian host, the entry's low word 0x0200 would read as 0x0002.
    MainCPUReset();
    EXPECT_EQ(maincpu.pc, 0x200u);
    EXPECT_EQ(maincpu.data_regs[0], 0u);
    EXPECT_EQ(maincpu.sr, 0x2700);
    EXPECT_EQ(maincpu.address_regs[7], 0x01000000u);
}

TEST_F(MainCpuTest, FailedFirstResetEndsTheProcess) {
    // The 68000 cannot fetch an instruction from an odd address, so the first reset fails and
    // MainCPUInit ends the process.
    Long(4, 0x000201);   // odd entry
    const std::string text = ExpectExit([] { MainCPUInit(0); }, "Tolvane - Error");
    EXPECT_EQ(text, "68000 core failed to initialize\n");
}

TEST_F(MainCpuTest, SystemsWithoutListsAreRefused) {
    for (int system : {0, 3, 4, -1}) {
        config.system = system;
        HeadlessReset();
        const std::string text = ExpectExit([] { MainCPUInit(0); }, "Tolvane - Internal Error");
        EXPECT_EQ(text, "MainCPUInit(): Unknown system type (config.system = " + std::to_string(system) +
                            ")\n");
    }
}

}  // namespace
