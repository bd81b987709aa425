// PRG-RAM and word RAM as both CPUs see them: the 2M hand-over, the 1M
// halves and bank swap, the PRG-RAM window with its bank and write-protect
// bytes, the main bus as the VDP's DMA source and the sub address
// translation.
#include "segacd_fixture.h"

#include "segacd/cd_main_map.h"
#include "segacd/cd_memory.h"
#include "segacd/gate_array.h"
#include "video/vdp.h"

namespace {

using CDMemoryTest = SegaCDTest;

void MainWriteByte(uint32_t a, uint32_t v) { IOWriteByte(a, v, nullptr); }

TEST_F(CDMemoryTest, StartsZeroFilledWithWordRamAtTheMainCPU) {
    Boot("cd_idle");
    for (uint32_t i = 0; i < kCDPrgRamSize; i += 4096) ASSERT_EQ(cd.prg_ram[i], 0) << i;
    CDMainBusWriteWord(0x200000, 0xBEEF);
    CDMainBusWriteWord(0x23FFFE, 0xCAFE);
    CDMainBusWriteByte(0x200003, 0x5A);
    EXPECT_EQ(CDMainBusReadWord(0x200000), 0xBEEFu);
    EXPECT_EQ(CDMainBusReadWord(0x23FFFE), 0xCAFEu);
    EXPECT_EQ(CDMainBusReadByte(0x200000), 0xBEu);
    EXPECT_EQ(CDMainBusReadWord(0x200002), 0x005Au);
    EXPECT_EQ(CDSubBusReadWord(0x080000), 0u);
}

TEST_F(CDMemoryTest, HandOverGivesWordRamToTheSubCPU) {
    Boot("cd_idle");
    CDMainBusWriteWord(0x200010, 0x1234);
    MainWriteByte(0xA12003, 0x02);
    EXPECT_EQ(CDMainBusReadWord(0x200010), 0u);
    EXPECT_EQ(CDSubBusReadWord(0x080010), 0x1234u);
    CDMainBusWriteWord(0x200010, 0xFFFF);   // dropped
    CDSubBusWriteByte(0x080011, 0x77);
    EXPECT_EQ(CDSubBusReadWord(0x080010), 0x1277u);
    CDSubRegWriteByte(0xFF8003, 0x01, nullptr);   // the sub CPU returns it
    EXPECT_EQ(CDMainBusReadWord(0x200010), 0x1277u);
    EXPECT_EQ(CDSubBusReadWord(0x080010), 0u);
    // In 2M mode the 0x0C0000 range is nothing to the sub CPU.
    EXPECT_EQ(CDSubBusReadWord(0x0C0000), 0u);
}

TEST_F(CDMemoryTest, OneMegHalvesAndBankSwap) {
    Boot("cd_idle");
    CDSubRegWriteByte(0xFF8003, 0x04, nullptr);   // 1M: main half 0, sub half 1
    CDMainBusWriteWord(0x200100, 0xAAAA);
    EXPECT_EQ(CDMainBusReadWord(0x220100), 0xAAAAu) << "the half repeats";
    CDSubBusWriteWord(0x0C0100, 0x5555);
    EXPECT_EQ(CDSubBusReadWord(0x0C0100), 0x5555u);
    EXPECT_EQ(CDSubBusReadWord(0x080100), 0u) << "2M range closed in 1M mode";
    EXPECT_EQ(CDMainBusReadWord(0x200100), 0xAAAAu);
    MainWriteByte(0xA12003, 0x06);   // swap
    EXPECT_EQ(CDMainBusReadWord(0x200100), 0x5555u);
    EXPECT_EQ(CDSubBusReadWord(0x0C0100), 0xAAAAu);
    // The halves are the two 128 KB blocks of word RAM.
    uint16_t w;
    std::memcpy(&w, cd.word_ram + 0x100, 2);
    EXPECT_EQ(w, 0xAAAA);
    std::memcpy(&w, cd.word_ram + kCDWordRamHalf + 0x100, 2);
    EXPECT_EQ(w, 0x5555);
}

TEST_F(CDMemoryTest, PrgRamWindowFollowsBusRequestAndBank) {
    Boot("cd_idle");
    // Bus requested at the start: the window is open on bank 0.
    CDMainBusWriteWord(0x020000, 0x1111);
    EXPECT_EQ(PrgWord(0x000000), 0x1111u);
    cd.main_regs[0x03] |= 0x80;   // bank 2
    CDMainBusWriteWord(0x021000, 0x2222);
    EXPECT_EQ(PrgWord(0x041000), 0x2222u);
    EXPECT_EQ(CDMainBusReadWord(0x021000), 0x2222u);
    EXPECT_EQ(CDMainBusReadByte(0x021001), 0x22u);
    // The write-protect byte is stored and copied but refuses nothing.
    MainWriteByte(0xA12002, 0xFF);
    cd.main_regs[0x03] &= 0x3F;
    CDMainBusWriteWord(0x020100, 0x3333);
    EXPECT_EQ(PrgWord(0x000100), 0x3333u);
    // With the bus released the window reads 0 and drops writes.
    cd.main_regs[0x01] = 0x01;
    EXPECT_EQ(CDMainBusReadWord(0x020000), 0u);
    CDMainBusWriteWord(0x020000, 0x9999);
    EXPECT_EQ(PrgWord(0x000000), 0x1111u);
    // 0x040000-0x1FFFFF is nothing.
    EXPECT_EQ(CDMainBusReadWord(0x100000), 0u);
}

TEST_F(CDMemoryTest, MainListsSendTheWindowToTheBusAndFetchNothingThere) {
    Boot("cd_idle");
    EXPECT_EQ(maincpu.lists.read_word, cd_read_word_map);
    EXPECT_EQ(maincpu.supervisor_lists.fetch, cd_fetch_map);
    M68kSetContext(&maincpu);
    EXPECT_EQ(M68kFetchWord(0x020000), 0xFFFFFFFFu);
    EXPECT_EQ(M68kFetchWord(0x000004), static_cast<uint32_t>(CDMainBusReadWord(0x000004)));
    // A jump into word RAM ends the main slice at once.
    maincpu.pc = 0x200000;
    MainCPUExec(488);
    EXPECT_EQ(maincpu.pc, 0x200000u);
}

TEST_F(CDMemoryTest, DmaSourceReadsEveryMainRange) {
    Boot("cd_idle");
    ASSERT_EQ(vdp_system, 2);
    ASSERT_NE(vdp_cd_bus_read_word, nullptr);
    uint16_t bios_word;
    std::memcpy(&bios_word, rom_data + 0x100, 2);
    EXPECT_EQ(vdp_cd_bus_read_word(0x000100), bios_word);
    EXPECT_EQ(vdp_cd_bus_read_word(0x100000), 0u);
    WorkRAMWriteWord(0xFF0000, 0x4321, nullptr);
    EXPECT_EQ(vdp_cd_bus_read_word(0xFF0000), 0x4321u);
    CDMainBusWriteWord(0x200000, 0x6789);
    EXPECT_EQ(vdp_cd_bus_read_word(0xC00000), 0x6789u) << "word RAM repeats up to 0xDFFFFF";
    // The BIOS is never written.
    CDMainBusWriteWord(0x000100, 0);
    EXPECT_EQ(vdp_cd_bus_read_word(0x000100), bios_word);
}

TEST_F(CDMemoryTest, NoMemoriesOutsideARun) {
    Boot("cd_idle");
    SegaCDShutdown();
    running = false;
    EXPECT_EQ(cd.prg_ram, nullptr);
    EXPECT_EQ(cd.word_ram, nullptr);
    EXPECT_EQ(CDMainBusReadWord(0x020000), 0u);
    EXPECT_EQ(CDMainBusReadWord(0x200000), 0u);
    CDMainBusWriteWord(0x200000, 1);
    CDSubBusWriteWord(0x080000, 1);
    EXPECT_EQ(CDSubBusReadWord(0x000000), 0u);
    EXPECT_EQ(CDSubAddressToHost(0x1000), nullptr);
    EXPECT_FALSE(SegaCDKeyPatch());
}

TEST_F(CDMemoryTest, SubAddressToHostByMode) {
    Boot("cd_idle");
    uint32_t room = 0;
    EXPECT_EQ(CDSubAddressToHost(0x001000, &room), cd.prg_ram + 0x1000);
    EXPECT_EQ(room, kCDPrgRamSize - 0x1000);
    EXPECT_EQ(CDSubAddressToHost(0x001001), cd.prg_ram + 0x1000) << "the word holding it";
    EXPECT_EQ(CDSubAddressToHost(0x0BFF00, &room), cd.word_ram + 0x3FF00);
    EXPECT_EQ(room, 0x100u);
    EXPECT_EQ(CDSubAddressToHost(0x0C0000, &room), nullptr);
    EXPECT_EQ(room, 0u);
    CDSubRegWriteByte(0xFF8003, 0x04, nullptr);   // 1M, sub half 1
    EXPECT_EQ(CDSubAddressToHost(0x001000), cd.prg_ram + 0x1000);
    EXPECT_EQ(CDSubAddressToHost(0x0C0010, &room), cd.word_ram + kCDWordRamHalf + 0x10);
    EXPECT_EQ(room, kCDWordRamHalf - 0x10);
}

}  // namespace
