// The Z80's memory map, bank window, bus gating and start/stop as the machine
// sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "kits/z80/z80.h"
#include "sound/psg.h"
#include "sound/ym2612.h"

namespace {

class Z80GlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_rom = rom_data;
        saved_size = rom_size;
        saved_sound = config.sound_enabled;
        // A 256 KB image whose bytes (in file order) encode their address.
        image.resize(0x40000);
        for (size_t a = 0; a < image.size(); ++a) image[a ^ 1] = static_cast<uint8_t>((a >> 8) ^ a ^ 0x5A);
        rom_data = image.data();
        rom_size = static_cast<uint32_t>(image.size());
        config.sound_enabled = 0;
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
        Z80Init(0);
        std::memset(z80.ram, 0, kZ80RamSize);
        z80.bank = 0;
        z80.busreq = 0;
    }
    void TearDown() override {
        Z80Free();
        WorkRAMFree();
        rom_data = saved_rom;
        rom_size = saved_size;
        config.sound_enabled = saved_sound;
    }
    static uint8_t FileByte(uint32_t a) { return static_cast<uint8_t>((a >> 8) ^ a ^ 0x5A); }
    void LoadBank(uint32_t bank) {
        for (int n = 0; n < 9; ++n) Z80MemWrite(0x6000, (bank >> n) & 1);
    }
    void Program(std::initializer_list<uint8_t> bytes, uint16_t at = 0) {
        for (uint8_t b : bytes) z80.ram[at++] = b;
    }

    std::vector<uint8_t> image;
    uint8_t* saved_rom = nullptr;
    uint32_t saved_size = 0;
    int saved_sound = 0;
};

TEST_F(Z80GlueTest, NineBankWritesLoadTheBankLeastSignificantBitFirst) {
    for (uint32_t v : {1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) Z80MemWrite(0x6000, v);
    EXPECT_EQ(z80.bank, 1u);
    EXPECT_EQ(Z80MemRead(0x8000), FileByte(0x8000));
    EXPECT_EQ(Z80MemRead(0xFFFF), FileByte(0xFFFF));
    for (int n = 0; n < 9; ++n) Z80MemWrite(0x6000, 0xFF);
    EXPECT_EQ(z80.bank, 0x1FFu);
    LoadBank(0x0AB);
    EXPECT_EQ(z80.bank, 0x0ABu);
    Z80BankWrite(1);
    EXPECT_EQ(z80.bank, (0x0ABu >> 1) | 0x100u);
}

TEST_F(Z80GlueTest, TopBankShowsWorkRamBothWays) {
    LoadBank(0x1FF);
    Z80MemWrite(0x8000, 0xA5);
    EXPECT_EQ(WorkRAMReadByte(0xFF8000, nullptr), 0xA5u);
    WorkRAMWriteByte(0xFFFFFF, 0x3C, nullptr);
    EXPECT_EQ(Z80MemRead(0xFFFF), 0x3Cu);
    // 0xE00000 upwards mirrors the 64 KB.
    LoadBank(0x1C1);   // 0xE08000
    EXPECT_EQ(Z80MemRead(0x8000), 0xA5u);
}

TEST_F(Z80GlueTest, BankZeroShowsTheImageStart) {
    EXPECT_EQ(Z80MemRead(0x8001), FileByte(1));
    EXPECT_EQ(Z80MemRead(0x8000), FileByte(0));
    Z80MemWrite(0x8000, 0x00);   // the cartridge is read-only
    EXPECT_EQ(Z80MemRead(0x8000), FileByte(0));
}

TEST_F(Z80GlueTest, WindowReadsPastTheImageReadFF) {
    rom_size = 0x20000;   // a 128 KB image such as the Sega CD BIOS
    LoadBank(3);          // 0x018000-0x01FFFF: inside
    EXPECT_EQ(Z80MemRead(0xFFFF), FileByte(0x1FFFF));
    LoadBank(4);          // 0x020000: past the end
    EXPECT_EQ(Z80MemRead(0x8000), 0xFFu);
    LoadBank(0x7F);       // 0x3F8000: last bank of the cartridge area
    EXPECT_EQ(Z80MemRead(0xFFFF), 0xFFu);
}

TEST_F(Z80GlueTest, UnmappedAddressesReadZeroAndIgnoreWrites) {
    z80.ram[0] = 0x77;
    z80.ram[0x1FFF] = 0x66;
    for (uint32_t address : {0x2000u, 0x3FFFu, 0x4004u, 0x5FFFu, 0x6000u, 0x6001u, 0x7F10u, 0x7F11u, 0x7FFFu}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Z80MemRead(address), 0u);
        Z80MemWrite(address == 0x6000 ? 0x6001 : address, 0x12);
    }
    EXPECT_EQ(z80.ram[0], 0x77);
    EXPECT_EQ(z80.ram[0x1FFF], 0x66);
    EXPECT_EQ(z80.bank, 0u);
    EXPECT_EQ(Z80MemRead(0x1FFF), 0x66u);
}

TEST_F(Z80GlueTest, SoundOffDropsChipAccesses) {
    ASSERT_EQ(YM2612Init(1, 7670453, 22050, nullptr, nullptr), 0);
    const PSGChip psg_before = psg.chips[0];
    const uint8_t address_before = ym2612.chips[0].address;
    for (uint32_t a = 0x4000; a <= 0x4003; ++a) Z80MemWrite(a, 0x2B);
    Z80MemWrite(0x7F11, 0x9F);
    EXPECT_EQ(Z80MemRead(0x4000), 0u);
    EXPECT_EQ(ym2612.chips[0].address, address_before);
    EXPECT_EQ(std::memcmp(&psg.chips[0], &psg_before, sizeof psg_before), 0);

    // With sound on the same writes reach the chips.
    config.sound_enabled = 1;
    Z80MemWrite(0x4000, 0x2B);
    EXPECT_EQ(ym2612.chips[0].address, 0x2B);
    Z80MemWrite(0x7F11, 0x9F);
    EXPECT_NE(std::memcmp(&psg.chips[0], &psg_before, sizeof psg_before), 0);
    YM2612Shutdown();
}

TEST_F(Z80GlueTest, PortsReadZero) {
    EXPECT_EQ(Z80PortRead(0x00), 0u);
    // IN A,(0x7F); LD (0x0100),A; HALT
    Program({0x3E, 0x55, 0xDB, 0x7F, 0x32, 0x00, 0x01, 0x76});
    z80.ram[0x100] = 0xEE;
    Z80Exec(100);
    EXPECT_EQ(z80.ram[0x100], 0x00);
}

TEST_F(Z80GlueTest, BusHeldByThe68000StopsExecutionAndInterrupts) {
    // EI; IM 1; loop: JR loop      and at 0x38: LD A,0x99; LD (0x0200),A; HALT
    Program({0xFB, 0xED, 0x56, 0x18, 0xFE});
    Program({0x3E, 0x99, 0x32, 0x00, 0x02, 0x76}, 0x38);
    z80.busreq = 1;
    Z80Exec(1000);
    EXPECT_EQ(z80_kit.regs.pc.w, 0);
    z80.busreq = 0;
    Z80Exec(100);
    EXPECT_EQ(z80_kit.regs.pc.w, 3);   // spinning on the JR
    z80.busreq = 1;
    Z80Interrupt(0);
    EXPECT_EQ(z80_kit.regs.pc.w, 3);
    EXPECT_EQ(z80_kit.regs.int_pending, 0);
    EXPECT_EQ(z80.ram[0x200], 0x00);
    z80.busreq = 0;
    Z80Interrupt(0);
    EXPECT_EQ(z80.ram[0x200], 0x99);      // the handler at 0x38 ran within the 32 cycles
    EXPECT_GE(z80_kit.regs.pc.w, 0x3D);
    EXPECT_LE(z80_kit.regs.pc.w, 0x3E);
}

TEST_F(Z80GlueTest, ResetPutsTheZ80BackAtZero) {
    Program({0x31, 0x00, 0x10, 0x3E, 0x12, 0x18, 0xFE});   // LD SP,0x1000; LD A,0x12; JR $
    Z80Exec(100);
    EXPECT_EQ(z80_kit.regs.sp.w, 0x1000);
    Z80Reset();
    const Z80KitRegs& r = z80_kit.regs;
    EXPECT_EQ(r.pc.w, 0);
    EXPECT_EQ(r.sp.w, 0);
    EXPECT_EQ(r.af.w, 0x0040);
    EXPECT_EQ(r.ix.w, 0xFFFF);
    EXPECT_EQ(r.iy.w, 0xFFFF);
}

TEST_F(Z80GlueTest, StackAtZeroReachesTheWindowNotHostMemory) {
    // After reset SP is 0: a CALL pushes to 0xFFFF/0xFFFE, in the bank window.
    LoadBank(0x1FF);
    Program({0xCD, 0x00, 0x01});   // CALL 0x0100
    Program({0x76}, 0x100);        // HALT
    Z80Exec(17);
    EXPECT_EQ(z80_kit.regs.pc.w, 0x100);
    EXPECT_EQ(z80_kit.regs.sp.w, 0xFFFE);
    EXPECT_EQ(WorkRAMReadByte(0xFFFFFF, nullptr), 0x00u);   // high byte of 0x0003
    EXPECT_EQ(WorkRAMReadByte(0xFFFFFE, nullptr), 0x03u);
}

TEST_F(Z80GlueTest, CodeRunsFromTheWindow) {
    // The image at 0x010000 holds: LD A,0x42; LD (0x0100),A; HALT.
    const uint8_t code[] = {0x3E, 0x42, 0x32, 0x00, 0x01, 0x76};
    for (uint32_t k = 0; k < sizeof code; ++k) image[(0x10000 + k) ^ 1] = code[k];
    LoadBank(2);                    // window at 0x010000
    Program({0xC3, 0x00, 0x80});    // JP 0x8000
    Z80Exec(60);
    EXPECT_EQ(z80.ram[0x100], 0x42);
    EXPECT_TRUE(z80_kit.regs.halted);
}

TEST_F(Z80GlueTest, WindowReachesTheIOArea) {
    z80.busreq = 1;
    LoadBank(0xA11100 >> 15);        // 0xA10000-0xA17FFF
    EXPECT_EQ(Z80MemRead(0x9100), 0u);   // 0xA11100 reads 0 while the 68000 holds the bus
    z80.busreq = 0;
    EXPECT_EQ(Z80MemRead(0x9100), 1u);
    LoadBank(0xC00000 >> 15);        // the VDP ports read 0 through the window
    EXPECT_EQ(Z80MemRead(0x8004), 0u);
    EXPECT_EQ(Z80MemRead(0x8011), 0u);
}

TEST_F(Z80GlueTest, AZ80WriteToTheResetLineResetsItself) {
    // The window on 0xA10000; LD SP,0x1F00; LD A,0; LD (0x9200),A (0xA11200); LD A,0x55; LD (0x0100),A
    LoadBank(0xA11200 >> 15);
    Program({0x31, 0x00, 0x1F, 0x3E, 0x00, 0x32, 0x00, 0x92, 0x3E, 0x55, 0x32, 0x00, 0x01});
    Z80Exec(40);
    EXPECT_EQ(z80_kit.regs.pc.w, 0);
    EXPECT_EQ(z80_kit.regs.sp.w, 0);
    EXPECT_EQ(z80.ram[0x100], 0x00);
    EXPECT_EQ(z80_kit.regs.running, 0);
    Z80Exec(10);                       // it starts over
    EXPECT_EQ(z80_kit.regs.sp.w, 0x1F00);
}

TEST_F(Z80GlueTest, StatePairsHoldNothing) {
    int (*const getters[])() = {Z80StateGet1, Z80StateGet2, Z80StateGet3, Z80StateGet4, Z80StateGet5,
                                Z80StateGet6, Z80StateGet7, Z80StateGet8, Z80StateGet9, Z80StateGet10,
                                Z80StateGet11, Z80StateGet12, Z80StateGet13};
    void (*const setters[])(int) = {Z80StateSet1, Z80StateSet2, Z80StateSet3, Z80StateSet4, Z80StateSet5,
                                    Z80StateSet6, Z80StateSet7, Z80StateSet8, Z80StateSet9, Z80StateSet10,
                                    Z80StateSet11, Z80StateSet12, Z80StateSet13};
    Program({0x3E, 0x12});
    Z80Exec(7);
    const Z80KitRegs before = z80_kit.regs;
    for (auto set : setters) set(0x1234);
    for (auto get : getters) EXPECT_EQ(get(), 0);
    EXPECT_EQ(std::memcmp(&before, &z80_kit.regs, sizeof before), 0);
}

TEST_F(Z80GlueTest, FreeTwiceIsHarmless) {
    Z80Free();
    EXPECT_EQ(z80.ram, nullptr);
    Z80Free();
    Z80Init(0);   // TearDown frees again
    ASSERT_NE(z80.ram, nullptr);
}

}  // namespace
