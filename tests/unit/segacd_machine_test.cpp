// The Sega CD machine: its start values, the frame's budgets for the main
// and the sub 68000, skipped frames, the F1 patch, shutdown and a second
// run, and the boot of the test BIOS, in process and through the headless
// runner.
#include "segacd_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/genesis.h"
#include "core/z80_glue.h"
#include "segacd/cd_memory.h"
#include "video/osd.h"
#include "video/vdp.h"

namespace {

// The counter outlives a single test, so a test sets it to 0 just before the frames it wants to
// count.
int present_calls = 0;
int32_t CountPresent() {
    ++present_calls;
    return 0;
}

using SegaCDMachineTest = SegaCDTest;

// The state is filled before Boot on purpose. The 0xEE pattern shows that the start rewrites every
// register of both files, while the non-zero comm, flag, bank and sector values show that it
// leaves those alone. SetUp clears most of the latter, so they have to be set here.
TEST_F(SegaCDMachineTest, StartPresetsTheRegistersAndKeepsTheSharedState) {
    cd.comm[3] = 0x42;
    cd.main_flag = 0x81;
    cd.main_bank = 1;
    cd.sector = 77;
    for (uint32_t& r : cd.main_regs) r = 0xEE;
    for (uint32_t& r : cd.sub_regs) r = 0xEE;
    Boot("cd_idle");
    for (uint32_t i = 0; i < kCDMainRegs; ++i)
        EXPECT_EQ(cd.main_regs[i], i == 1 ? 0x02u : i == 3 ? 0x01u : 0u) << i;
    for (uint32_t i = 0; i < kCDSubRegs; ++i)
        EXPECT_EQ(cd.sub_regs[i], i == 0 || i == 3 ? 0x01u : 0u) << i;
    EXPECT_EQ(cd.comm[3], 0x42u);
    EXPECT_EQ(cd.main_flag, 0x81u);
    EXPECT_EQ(cd.main_bank, 1u);
    EXPECT_EQ(cd.sector, 77u);
    EXPECT_EQ(io_system, 2);
    EXPECT_EQ(vdp_system, 2);
    EXPECT_EQ(z80.busreq, 1);
    ASSERT_NE(cd.prg_ram, nullptr);
    ASSERT_NE(cd.word_ram, nullptr);
}

// Comparing the whole context byte by byte also catches a moved cycle count or program counter.
// The main CPU's d0 then proves that the two frames really ran.
TEST_F(SegaCDMachineTest, SubCPUWaitsUntilTheMainCPUReleasesIt) {
    Boot("cd_idle");
    const CPUContext before = subcpu;
    Frames(2);
    EXPECT_EQ(std::memcmp(&before, &subcpu, sizeof subcpu), 0);
    EXPECT_EQ(maincpu.data_regs[0] > 0, true) << "the main CPU ran";
}

// Both CPUs loop on addq.l and jmp, 8 + 8 cycles, so d0 measures the cycles spent: 127856 / 16 =
// 7991 passes a frame for the main CPU and 126336 / 16 = 7896 for the sub CPU.
TEST_F(SegaCDMachineTest, FrameBudgetsOfBothCPUs) {
    EXPECT_EQ(kSegaCDSubCyclesPerFrame, 126336);
    Boot("cd_idle");
    // lea 0x206.l,a0; addq.l #1,d0; jmp (a0): one count per 16 cycles.
    SubProgram({0x41F9, 0x0000, 0x0206, 0x5280, 0x4ED0});
    // These frames take the sub CPU's pending reset and the one-time lea out of the measurement.
    Frames(2);
    const uint32_t main0 = maincpu.data_regs[0];
    const uint32_t sub0 = subcpu.data_regs[0];
    Frames(1);
    EXPECT_EQ(maincpu.data_regs[0] - main0, 127856u / 16);
    EXPECT_EQ(subcpu.data_regs[0] - sub0, 126336u / 16);
    Frames(1);
    // Measured from sub0 again, so a cycle lost or gained between frames would show: 2 * 7896 =
    // 15792.
    EXPECT_EQ(subcpu.data_regs[0] - sub0, 2 * 126336u / 16);
    EXPECT_EQ(subcpu.cycle_count, 448u) << "the last slice, counted from 0";
}

TEST_F(SegaCDMachineTest, SkippedFrameRunsTheCPUsButDrawsNothing) {
    Boot("cd_idle");
    video.present = &CountPresent;
    Frames(1);   // past the loop's set-up
    present_calls = 0;
    osd.timer = 5;
    config.frame_skip_count = 1;
    // The CPU budget must equal that of a drawn frame; only the picture and the OSD countdown are
    // left out.
    const uint32_t main0 = maincpu.data_regs[0];
    Frames(1);
    EXPECT_EQ(present_calls, 0);
    EXPECT_EQ(osd.timer, 5) << "no OSD pass on a skipped frame";
    EXPECT_EQ(maincpu.data_regs[0] - main0, 127856u / 16);
    config.frame_skip_count = 0;
    Frames(1);
    EXPECT_EQ(present_calls, 1);
    EXPECT_EQ(osd.timer, 4);
}

// The patch needs PRG-RAM, so its result follows the run: false before Boot, true during it and
// false again once shutdown has dropped the memory. 0x4E71 is the 68000's NOP.
TEST_F(SegaCDMachineTest, KeyPatchWritesNopsOnlyWhileARunHoldsPrgRam) {
    EXPECT_FALSE(SegaCDKeyPatch()) << "no run yet";
    Boot("cd_idle");
    EXPECT_TRUE(SegaCDKeyPatch());
    EXPECT_EQ(PrgWord(0x000406), 0x4E71u);
    EXPECT_EQ(PrgWord(0x0005EE), 0x4E71u);
    // The sub CPU sees the NOP at the same addresses.
    EXPECT_EQ(CDSubBusReadWord(0x000406), 0x4E71u);
    SegaCDShutdown();
    // Tells TearDown that the machine is already down, so that it does not shut it down again.
    running = false;
    EXPECT_FALSE(SegaCDKeyPatch());
}

TEST_F(SegaCDMachineTest, ShutdownAndASecondRun) {
    Boot("cd_idle");
    cd.comm[0] = 0x99;
    cd.main_regs[0x20] = 0x55;
    SegaCDShutdown();
    running = false;
    EXPECT_EQ(cd.prg_ram, nullptr);
    EXPECT_EQ(subcpu_exec, nullptr);
    EXPECT_EQ(subcpu_interrupt, nullptr);
    // The first image is freed before Boot loads the next one, in the same order as TearDown:
    // machine first, then ROM.
    RomFree();
    loaded = false;
    Boot("cd_idle");
    EXPECT_EQ(cd.comm[0], 0x99u) << "communication bytes outlive the run";
    EXPECT_EQ(cd.main_regs[0x20], 0u) << "register files start from the presets";
    Frames(1);
    EXPECT_GT(maincpu.data_regs[0], 0u);
}

// Takes work RAM in 68000 byte order, high byte first: 0x60, 0x0D at offset 8 reads as 0x600D.
// Both boot tests share these checks, so the in-process run and the runner must leave the same
// results.
void ExpectBootResults(const uint8_t* ram68k) {
    auto word = [&](uint32_t o) { return static_cast<uint32_t>(ram68k[o] << 8 | ram68k[o + 1]); };
    EXPECT_EQ(word(0x0000), 1u) << "one call at the patched CDBIOS entry";
    EXPECT_EQ(ram68k[0x0002], 0x01u) << "return bit after the sub reset";
    EXPECT_EQ(word(0x0004), 0u) << "word RAM handed to the sub CPU";
    EXPECT_EQ(ram68k[0x0006], 0u) << "interrupt request bit reads back clear";
    EXPECT_EQ(word(0x0008), 0x600Du) << "both level-2 interrupts taken";
    EXPECT_EQ(word(0x000A), 0x5E5Eu) << "the sub program went on after RESET";
}

TEST_F(SegaCDMachineTest, TestBiosBootsBothCPUs) {
    Boot("cd_boot");
    Frames(10);
    std::vector<uint8_t> ram(kWorkRamSize);
    // work_ram keeps each word in host order, so the two bytes of a pair are exchanged: 68000 byte
    // 0 comes from index 1 and byte 1 from index 0.
    for (uint32_t i = 0; i < kWorkRamSize; ++i) ram[i] = work_ram[i ^ 1];
    ExpectBootResults(ram.data());
    // comm starts at register 0x10, so register 0x2E is index 0x1E.
    EXPECT_EQ(cd.comm[0x2E - 0x10], 0u) << "no unexpected sub exception";
    // The patched entry is the word 0xFFFF followed by 0x4E75, an RTS.
    EXPECT_EQ(PrgWord(cd.bios_entry[0]), 0xFFFFu);
    EXPECT_EQ(PrgWord(cd.bios_entry[0] + 2), 0x4E75u);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    EXPECT_EQ(cd.main_regs[0x01], 0x01u);
}

TEST(SegaCDRunnerTest, TestBiosBootsThroughTheRunner) {
    const std::string dump = testing::TempDir() + "segacd_boot_ram.bin";
    const std::string command = std::string(TOLVANE_RUNNER) + " --quiet --frames 10 --dump-ram " + dump +
                                " --segacd " + TOLVANE_ROM_DIR + "/cd_boot.bin";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dump, std::ios::binary);
    std::vector<uint8_t> ram((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(ram.size(), kWorkRamSize);
    // Unlike work_ram, the dumped file is already in 68000 byte order and needs no exchange.
    ExpectBootResults(ram.data());
    std::remove(dump.c_str());
}

TEST(SegaCDRunnerTest, RunnerRefusesAWrongSizedBios) {
    const std::string command = std::string(TOLVANE_RUNNER) + " --quiet --frames 1 --segacd " + TOLVANE_ROM_DIR +
                                "/gen_cycles.bin 2>/dev/null";
    const int status = std::system(command.c_str());
    // The exit code means something only if the process ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
