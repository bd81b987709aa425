// The sub 68000: its start, the bus-request and reset gates of a slice, the
// RESET instruction stepped over, interrupt requests by kind (also from
// inside the main CPU's execution), the sub reset and the accessors.
#include "segacd_fixture.h"

#include "segacd/cd_memory.h"

namespace {

using SubCPUTest = SegaCDTest;

// lea 0x206.l,a0; addq.l #1,d0; jmp (a0): D0 counts one per 16 cycles.
const std::initializer_list<uint16_t> kCountLoop = {0x41F9, 0x0000, 0x0206, 0x5280, 0x4ED0};

TEST_F(SubCPUTest, StartBuildsTheRecordOverPrgRam) {
    Boot("cd_idle");
    EXPECT_EQ(subcpu.sr, 0x2700);
    EXPECT_EQ(subcpu.pc, 0u);   // vectors from the zero-filled PRG-RAM
    EXPECT_EQ(subcpu.reset_handler, nullptr);
    EXPECT_EQ(subcpu.lists.fetch, subcpu_fetch_map);
    EXPECT_EQ(subcpu.user_lists.write_word, subcpu_write_word_map);
    EXPECT_EQ(subcpu_fetch_map[0].offset, reinterpret_cast<uintptr_t>(cd.prg_ram));
    EXPECT_EQ(subcpu_exec, &SubCPUExec);
    EXPECT_EQ(subcpu_interrupt, &SubCPUInterrupt);
    // Word RAM is fetched directly over its 256 KB, whatever the mode.
    M68kSetContext(&subcpu);
    const uint16_t w = 0x4E71;
    std::memcpy(cd.word_ram + 0x3FFFE, &w, 2);
    EXPECT_EQ(M68kFetchWord(0x0BFFFE), 0x4E71u);
    EXPECT_EQ(M68kFetchWord(0x0C0000), 0xFFFFFFFFu);
}

TEST_F(SubCPUTest, BusRequestStopsEverySliceEvenWithAResetPending) {
    Boot("cd_idle");
    SubProgram(kCountLoop);
    cd.main_regs[0x01] = 0x03;   // bus requested, not in reset
    const CPUContext before = subcpu;
    SubCPUExec(408);
    EXPECT_EQ(std::memcmp(&before, &subcpu, sizeof subcpu), 0);
    EXPECT_EQ(cd.sub_reset_pending, 1u);
}

TEST_F(SubCPUTest, PendingResetIsMadeWhileHeldInResetWithoutRunning) {
    Boot("cd_idle");
    SubProgram(kCountLoop);
    PrgPutLong(0x5F24, 0x1000);
    cd.main_regs[0x01] = 0x00;   // bus released, held in reset
    cd.main_regs[0x03] = 0x00;
    SubCPUExec(408);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    EXPECT_EQ(cd.main_regs[0x03] & 1, 1u);
    EXPECT_EQ(subcpu.pc, 0x200u);
    EXPECT_EQ(subcpu.address_regs[7], 0x80000u);
    EXPECT_EQ(subcpu.data_regs[0], 0u) << "nothing ran";
    EXPECT_EQ(PrgWord(0x1000), 0xFFFFu) << "the BIOS patch follows the reset";
    EXPECT_EQ(PrgWord(0x1002), 0x4E75u);
    // Released from reset it runs from the reset state.
    cd.main_regs[0x01] = 0x01;
    SubCPUExec(408);
    EXPECT_GT(subcpu.data_regs[0], 0u);
}

TEST_F(SubCPUTest, ResetInstructionCostsNothingElse) {
    Boot("cd_idle");
    // reset; lea 0x208.l,a0; addq.l #1,d0; jmp (a0)
    SubProgram({0x4E70, 0x41F9, 0x0000, 0x0208, 0x5280, 0x4ED0});
    SubCPUExec(80);   // the reset, then the program with its RESET
    EXPECT_GT(subcpu.data_regs[0], 0u) << "execution went on after RESET in the same slice";
    SubCPUExec(408);
    const uint32_t pc = subcpu.pc;
    EXPECT_TRUE(pc == 0x208u || pc == 0x20Au) << std::hex << pc;
}

TEST_F(SubCPUTest, SecondResetInASliceEndsTheSlice) {
    Boot("cd_idle");
    // reset; reset; addq.l #1,d0; bra.s -4
    SubProgram({0x4E70, 0x4E70, 0x5280, 0x60FC});
    SubCPUExec(80);   // the reset, then the first RESET stepped over
    EXPECT_EQ(subcpu.pc, 0x202u) << "stopped at the second RESET";
    EXPECT_EQ(subcpu.data_regs[0], 0u);
    SubCPUExec(408);  // steps over it at once and runs on
    EXPECT_GT(subcpu.data_regs[0], 0u);
    EXPECT_TRUE(subcpu.pc == 0x204u || subcpu.pc == 0x206u) << std::hex << subcpu.pc;
}

TEST_F(SubCPUTest, PatchedEntryTakesTheLineFVectorAndReturns) {
    Boot("cd_idle");
    // moveq #0x20,d0; lea 0x3000.w,a0; jsr 0x1000.w; addq.l #1,d2; bra.s self
    SubProgram({0x7020, 0x41F8, 0x3000, 0x4EB8, 0x1000, 0x5282, 0x60FE});
    PrgPutLong(0x5F24, 0x1000);
    PrgPut(0x1000, {0x4E71, 0x4E71, 0x4E75});
    // Line-1111 vector: addq.l #1,d1; addq.l #2,2(sp); rte
    PrgPutLong(0x2C, 0x300);
    PrgPut(0x300, {0x5281, 0x54AF, 0x0002, 0x4E73});
    PrgPutLong(0x3000, 5);
    PrgPutLong(0x3004, 1);
    cd.sector = 0;
    cd.sector_count = 0;
    SubCPUExec(408);
    EXPECT_EQ(PrgWord(0x1000), 0xFFFFu);
    EXPECT_EQ(PrgWord(0x1002), 0x4E75u);
    EXPECT_EQ(subcpu.data_regs[1], 1u) << "0xFFFF ran as a line-1111 opcode";
    EXPECT_EQ(subcpu.data_regs[2], 1u) << "the RTS after it returned to the caller";
    EXPECT_EQ(subcpu.pc, 0x20Cu);
    EXPECT_EQ(cd.sector, 0u) << "the BIOS-call handler is not reached with this kit";
}

TEST_F(SubCPUTest, InterruptKindsAndLevels) {
    Boot("cd_idle");
    const struct {
        int kind;
        uint8_t bit;
    } kCases[] = {{3, 1 << 1}, {4, 1 << 2}, {5, 1 << 4}, {6, 1 << 5}, {7, 1 << 6}, {8, 0}, {2, 0}};
    cd.sub_regs[0x33] = 0x04;   // level 2 enabled
    for (const auto& c : kCases) {
        subcpu.irq_pending = 0;
        EXPECT_EQ(SubCPUInterrupt(c.kind), 0);
        EXPECT_EQ(subcpu.irq_pending, c.bit) << "kind " << c.kind;
    }
    // Autovectored: vector 24 + level.
    subcpu.irq_pending = 0;
    SubCPUInterrupt(5);
    EXPECT_EQ(subcpu.irq_vector[3], 28);
}

TEST_F(SubCPUTest, InterruptRestoresTheLiveContext) {
    Boot("cd_idle");
    M68kSetContext(&maincpu);
    m68k_context.data_regs[3] = 0x13572468;
    CPUContext before;
    M68kGetContext(&before);
    SubCPUInterrupt(5);
    CPUContext after;
    M68kGetContext(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(subcpu.irq_pending & (1 << 4), 1 << 4);
}

TEST_F(SubCPUTest, InterruptFromInsideAMainCPUHandler) {
    Boot("cd_idle");
    // Sub: move.w #0x2000,sr; bra.s self. Its level-2 vector (0x68) points
    // at addq.l #1,d1; rte at 0x300.
    SubProgram({0x46FC, 0x2000, 0x60FE});
    PrgPutLong(0x68, 0x300);
    PrgPut(0x300, {0x5281, 0x4E73});
    cd.sub_regs[0x33] = 0x04;   // level 2 enabled
    SubCPUExec(80);   // reset
    SubCPUExec(80);   // runs to the loop with interrupts open
    // Main: move.b #1,0xA12000 (the request), then moveq #0x55,d2 and a
    // loop; placed in work RAM, where the main CPU can run.
    const uint16_t main_code[] = {0x13FC, 0x0001, 0x00A1, 0x2000, 0x7455, 0x60FE};
    for (size_t i = 0; i < 6; ++i) WorkRAMWriteWord(0xFF8000 + 2 * i, main_code[i], nullptr);
    maincpu.pc = 0xFF8000;
    maincpu.data_regs[2] = 0;
    const uint32_t main_a7 = maincpu.address_regs[7];
    MainCPUExec(448);
    EXPECT_EQ(maincpu.data_regs[2], 0x55u) << "the main slice went on with its own state";
    EXPECT_EQ(maincpu.address_regs[7], main_a7);
    EXPECT_EQ(maincpu.pc, 0xFF800Au);
    EXPECT_EQ(subcpu.irq_pending & (1 << 2), 1 << 2);
    SubCPUExec(408);
    EXPECT_EQ(subcpu.data_regs[1], 1u) << "the sub CPU took the interrupt";
}

TEST_F(SubCPUTest, ResetTakenInsideMainExecutionOnlyPatches) {
    Boot("cd_idle");
    SubProgram({0x46FC, 0x2000, 0x60FE});
    SubCPUExec(80);
    SubCPUExec(80);
    PrgPutLong(0x5F1E, 0x2000);
    subcpu.data_regs[5] = 0xABCD;
    // Main: move.w #0x0100,0xA12000: reset bit low and the interrupt
    // request in one word write.
    const uint16_t main_code[] = {0x33FC, 0x0100, 0x00A1, 0x2000, 0x60FE};
    for (size_t i = 0; i < 5; ++i) WorkRAMWriteWord(0xFF8000 + 2 * i, main_code[i], nullptr);
    maincpu.pc = 0xFF8000;
    cd.main_regs[0x03] = 0x00;
    MainCPUExec(448);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    EXPECT_EQ(cd.main_regs[0x03] & 1, 1u);
    EXPECT_EQ(subcpu.data_regs[5], 0xABCDu) << "the kit refuses a reset inside an execution";
    EXPECT_EQ(PrgWord(0x2000), 0xFFFFu) << "but the BIOS patch is made";
    EXPECT_EQ(cd.bios_entry[1], 0x2000u);
}

TEST_F(SubCPUTest, AccessorsTakeTheIndexAndSevenAndActOnTheRecord) {
    Boot("cd_idle");
    SubCPUSetDReg(9, 0x11223344);
    EXPECT_EQ(SubCPUGetDReg(1), 0x11223344u);
    EXPECT_EQ(subcpu.data_regs[1], 0x11223344u);
    SubCPUSetAReg(15, 0x55667788);
    EXPECT_EQ(SubCPUGetAReg(7), 0x55667788u);
    SubCPUSetSR(0x2015);
    EXPECT_EQ(SubCPUGetSR(), 0x2015u);
    SubCPUSetPC(0x1234);
    EXPECT_EQ(SubCPUGetPC(), 0x1234u);
    EXPECT_EQ(m68k_context.pc, 0x1234u) << "GetPC leaves the sub record live";
}

TEST_F(SubCPUTest, DisabledCoreOrFailedResetEndsTheStartSilently) {
    Boot("cd_idle");
    try {
        SubCPUInit(1);
        ADD_FAILURE() << "the start went on";
    } catch (const SegaCDExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    subcpu_disabled = 0;
    PrgPutLong(4, 0x201);   // odd start address
    try {
        SubCPUInit(0);
        ADD_FAILURE() << "the start went on";
    } catch (const SegaCDExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_TRUE(headless.boxes.empty()) << "no box is shown";
}

TEST_F(SubCPUTest, DisabledSubCPUAccessorsDoNothing) {
    Boot("cd_idle");
    subcpu.data_regs[0] = 7;
    subcpu_disabled = 1;
    EXPECT_EQ(SubCPUGetDReg(0), 0u);
    SubCPUSetDReg(0, 9);
    EXPECT_EQ(SubCPUGetPC(), 0u);
    subcpu_disabled = 0;
    EXPECT_EQ(subcpu.data_regs[0], 7u);
}

}  // namespace
