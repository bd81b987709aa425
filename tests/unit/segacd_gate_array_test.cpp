// The gate-array registers from both sides: start values, flags that move on
// every read, the interrupt request, the reset bit, the word RAM mode and
// hand-over bits, the communication bytes and the copied bytes.
#include "segacd_fixture.h"

#include "core/genesis.h"
#include "segacd/gate_array.h"

namespace {

uint32_t MainByte(uint32_t a) { return IOReadByte(a, nullptr); }
uint32_t MainWord(uint32_t a) { return IOReadWord(a, nullptr); }
void MainWriteByte(uint32_t a, uint32_t v) { IOWriteByte(a, v, nullptr); }
void MainWriteWord(uint32_t a, uint32_t v) { IOWriteWord(a, v, nullptr); }
uint32_t SubByte(uint32_t a) { return CDSubRegReadByte(a, nullptr); }
uint32_t SubWord(uint32_t a) { return CDSubRegReadWord(a, nullptr); }
void SubWriteByte(uint32_t a, uint32_t v) { CDSubRegWriteByte(a, v, nullptr); }
void SubWriteWord(uint32_t a, uint32_t v) { CDSubRegWriteWord(a, v, nullptr); }

using GateArrayTest = SegaCDTest;

TEST_F(GateArrayTest, StartValuesThroughTheIOArea) {
    Boot("cd_idle");
    EXPECT_EQ(MainWord(0xA12000), 0x0002u);
    EXPECT_EQ(MainByte(0xA12003), 0x01u);
    EXPECT_EQ(SubByte(0xFF8000), 0x01u);
    EXPECT_EQ(SubByte(0xFF8003), 0x01u);
    // The byte and word ranges end at 0xA1202F / 0xA1202E.
    cd.comm[0x1F] = 0x77;
    EXPECT_EQ(MainByte(0xA1202F), 0x77u);
    EXPECT_EQ(MainByte(0xA12030), 0u);
}

TEST_F(GateArrayTest, FlagReadsMoveTheOtherSidesFlag) {
    Boot("cd_idle");
    const uint32_t first = MainByte(0xA1200F);
    const uint32_t second = MainByte(0xA1200F);
    EXPECT_EQ(first ^ second, 0x40u);
    const uint32_t s1 = SubByte(0xFF800E);
    const uint32_t s2 = SubByte(0xFF800E);
    EXPECT_EQ(s1 ^ s2, 0x80u);
    const uint32_t w1 = SubWord(0xFF800E);
    const uint32_t w2 = SubWord(0xFF800E);
    EXPECT_EQ(w1 ^ w2, 0x4000u);
    // Main word read of 0x0E: main flag high, sub flag (moved) low.
    MainWriteByte(0xA1200E, 0x5A);
    SubWriteByte(0xFF800F, 0x21);
    EXPECT_EQ(MainWord(0xA1200E), 0x5A61u);
    EXPECT_EQ(cd.main_flag, 0x5Au);
    // Sub word write of 0x0E sets the sub flag from the low byte.
    SubWriteWord(0xFF800E, 0x1234);
    EXPECT_EQ(cd.sub_flag, 0x34u);
}

TEST_F(GateArrayTest, InterruptRequestReadsBackClear) {
    Boot("cd_idle");
    SubWriteByte(0xFF8033, 0x04);   // level 2 enabled by the sub program
    subcpu.irq_pending = 0;
    MainWriteByte(0xA12000, 0x01);
    EXPECT_EQ(subcpu.irq_pending & 0x04, 0x04) << "level 2 requested";
    EXPECT_EQ(MainByte(0xA12000) & 1, 0u);
    // A word write with bit 8 set requests it as well; bit 0 clear asks for
    // a sub reset at the same time.
    subcpu.irq_pending = 0;
    cd.sub_reset_pending = 0;
    MainWriteWord(0xA12000, 0x0100);
    EXPECT_EQ(subcpu.irq_pending & 0x04, 0x04);
    EXPECT_EQ(cd.main_regs[0] & 1, 0u);
    EXPECT_EQ(cd.sub_reset_pending, 0u) << "taken by the interrupt request";
    EXPECT_EQ(cd.main_regs[3] & 1, 1u);
}

TEST_F(GateArrayTest, InterruptGatedBySubByte33Bit2) {
    Boot("cd_idle");
    subcpu.irq_pending = 0;
    MainWriteByte(0xA12000, 0x01);
    EXPECT_EQ(subcpu.irq_pending & 0x04, 0) << "level 2 not enabled after the start";
    EXPECT_EQ(MainByte(0xA12000) & 1, 0u);
    SubWriteByte(0xFF8033, 0x04);
    // Communication traffic of the sub CPU does not mask it.
    SubWriteWord(0xFF8020, 0x12FF);
    MainWriteByte(0xA12000, 0x01);
    EXPECT_EQ(subcpu.irq_pending & 0x04, 0x04);
    subcpu.irq_pending = 0;
    SubWriteByte(0xFF8033, 0xFB);
    MainWriteByte(0xA12000, 0x01);
    EXPECT_EQ(subcpu.irq_pending & 0x04, 0);
}

TEST_F(GateArrayTest, ResetBitSetsThePendingReset) {
    Boot("cd_idle");
    MainWriteByte(0xA12001, 0x00);
    EXPECT_EQ(cd.sub_reset_pending, 1u);
    cd.sub_reset_pending = 0;
    MainWriteByte(0xA12001, 0x01);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    MainWriteWord(0xA12000, 0x0001);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    MainWriteWord(0xA12000, 0x0002);
    EXPECT_EQ(cd.sub_reset_pending, 1u);
}

TEST_F(GateArrayTest, TwoMegHandOverAndReturn) {
    Boot("cd_idle");
    MainWriteByte(0xA12003, 0x02);
    EXPECT_EQ(MainByte(0xA12003), 0x02u);
    EXPECT_EQ(SubByte(0xFF8003), 0x02u);
    SubWriteByte(0xFF8003, 0x01);
    EXPECT_EQ(MainByte(0xA12003), 0x01u);
    EXPECT_EQ(SubByte(0xFF8003), 0x01u);
    SubWriteByte(0xFF8003, 0x00);   // stays with / goes to the sub CPU
    EXPECT_EQ(MainByte(0xA12003), 0x02u);
    EXPECT_EQ(SubByte(0xFF8003), 0x02u);
    MainWriteByte(0xA12003, 0x00);  // back to the main CPU
    EXPECT_EQ(MainByte(0xA12003), 0x01u);
    EXPECT_EQ(SubByte(0xFF8003), 0x01u);
}

TEST_F(GateArrayTest, SubSelectsOneMegAndMainSwapsBanks) {
    Boot("cd_idle");
    SubWriteByte(0xFF8003, 0x04);
    EXPECT_EQ(cd.main_regs[3] & 0x04, 0x04u);
    EXPECT_EQ(cd.sub_regs[3] & 0x04, 0x04u);
    EXPECT_EQ(cd.main_bank, 0u);
    EXPECT_EQ(cd.sub_bank, 1u);
    MainWriteByte(0xA12003, 0x06);
    EXPECT_EQ(cd.main_bank, 1u);
    EXPECT_EQ(cd.sub_bank, 0u);
    EXPECT_EQ(cd.main_regs[3] & 1, 1u);
    EXPECT_EQ(cd.sub_regs[3] & 1, 1u);
    MainWriteByte(0xA12003, 0x06);
    EXPECT_EQ(cd.main_bank, 0u);
    EXPECT_EQ(cd.sub_bank, 1u);
    EXPECT_EQ(cd.main_regs[3] & 1, 0u);
    EXPECT_EQ(cd.sub_regs[3] & 1, 0u);
    // In 1M mode a written hand-over bit of 0 changes nothing.
    MainWriteByte(0xA12003, 0x04);
    EXPECT_EQ(cd.main_bank, 0u);
    // The word write of 0x02 swaps as well and clears main bit 1 after it.
    MainWriteWord(0xA12002, 0x0006);
    EXPECT_EQ(cd.main_bank, 1u);
    EXPECT_EQ(cd.main_regs[3] & 0x02, 0u);
    EXPECT_EQ(headless.boxes.size(), 0u);
    // Sub write with bit 2 clear leaves 1M mode.
    SubWriteByte(0xFF8003, 0x01);
    EXPECT_EQ(cd.main_regs[3] & 0x04, 0u);
    EXPECT_EQ(cd.sub_regs[3] & 0x04, 0u);
}

TEST_F(GateArrayTest, CommunicationBytesBelongToOneSideEach) {
    Boot("cd_idle");
    // The sub CPU's status bytes: a main write changes only the main byte.
    SubWriteWord(0xFF8020, 0xABCD);
    MainWriteWord(0xA12020, 0x1111);
    EXPECT_EQ(MainWord(0xA12020), 0xABCDu);
    EXPECT_EQ(cd.main_regs[0x20], 0x11u);
    // The main CPU's command bytes: a sub write does not change them.
    MainWriteWord(0xA12010, 0x1357);
    SubWriteWord(0xFF8010, 0x2222);
    EXPECT_EQ(SubWord(0xFF8010), 0x1357u);
    EXPECT_EQ(SubByte(0xFF8011), 0x57u);
    // Both sides read all 32 bytes.
    MainWriteByte(0xA1201F, 0x99);
    SubWriteByte(0xFF802F, 0x88);
    EXPECT_EQ(SubByte(0xFF801F), 0x99u);
    EXPECT_EQ(MainByte(0xA1202F), 0x88u);
    EXPECT_EQ(MainWord(0xA1202E) & 0xFF, 0x88u);
}

TEST_F(GateArrayTest, CopiedBytesAndPlainStorage) {
    Boot("cd_idle");
    MainWriteByte(0xA12002, 0x40);
    EXPECT_EQ(SubByte(0xFF8002), 0x40u);
    MainWriteWord(0xA12004, 0x1234);
    EXPECT_EQ(SubWord(0xFF8004), 0x1234u);
    SubWriteByte(0xFF8004, 0x07);
    EXPECT_EQ(MainByte(0xA12004), 0x07u);
    SubWriteWord(0xFF8004, 0x0506);
    EXPECT_EQ(MainWord(0xA12004), 0x0506u);
    // A sub byte write of 0 to 0xFF8001 reads back 1.
    SubWriteByte(0xFF8001, 0x00);
    EXPECT_EQ(SubByte(0xFF8001), 0x01u);
    // Repeats every 0x200 bytes; 0xFE0000-0xFF7FFF reads 0.
    SubWriteByte(0xFF8100, 0x3C);
    EXPECT_EQ(SubByte(0xFF8300), 0x3Cu);
    EXPECT_EQ(SubByte(0xFF8203), SubByte(0xFF8003));
    EXPECT_EQ(SubByte(0xFE0000), 0u);
    EXPECT_EQ(SubWord(0xFF7FFE), 0u);
    // Odd word reads give 0 on both sides.
    EXPECT_EQ(SubWord(0xFF8101), 0u);
    EXPECT_EQ(CDMainRegReadWord(0xA12001), 0u);
    // Writes outside the main register range are ignored.
    CDMainRegWriteByte(0xA11FFF, 0xFF);
    CDMainRegWriteWord(0xA12030, 0xFFFF);
    EXPECT_EQ(cd.main_regs[0x2F], 0u);
}

TEST_F(GateArrayTest, GenesisRunNeverReachesTheGateArray) {
    // A Genesis run with config.system changed to 2 during it (F1): the I/O
    // area keeps the Genesis paths, whatever handlers an earlier Sega CD
    // run installed.
    Boot("cd_idle");
    SegaCDShutdown();
    running = false;
    RomFree();
    loaded = false;
    config.system = 0;
    const std::string path = std::string(TOLVANE_ROM_DIR) + "/gen_cycles.bin";
    RomLoad(path.c_str());
    loaded = true;
    ASSERT_EQ(config.system, 1);
    GenesisInit();
    config.system = 2;
    const uint32_t before = cd.main_regs[0x01];
    EXPECT_EQ(MainWord(0xA12000), 0u);
    MainWriteByte(0xA12001, 0x00);
    EXPECT_EQ(cd.main_regs[0x01], before);
    EXPECT_EQ(cd.sub_reset_pending, 0u);
    GenesisShutdown();
}

}  // namespace
