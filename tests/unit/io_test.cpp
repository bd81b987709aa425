// The I/O area: pads with their TH lines, the version register, the Z80 bus
// request and reset lines, the Z80 window and the ROM bank mapper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "config.h"
#include "core/io.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "kits/z80/z80.h"

namespace {

uint32_t RB(uint32_t a) { return IOReadByte(a, nullptr); }
uint32_t RW(uint32_t a) { return IOReadWord(a, nullptr); }
void WB(uint32_t a, uint32_t v) { IOWriteByte(a, v, nullptr); }
void WW(uint32_t a, uint32_t v) { IOWriteWord(a, v, nullptr); }

class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        config = Config{};
        config.system = 1;
        io_system = 1;
        pad_state[0] = 0x3F7F;
        pad_state[1] = 0xFFFF;
        pad_th[0] = pad_th[1] = 0;
        z80.busreq = 1;
        saved_rom = rom_data;
        saved_size = rom_size;
        saved_copy = rom_copy;
    }
    void TearDown() override {
        config = saved_config;
        rom_data = saved_rom;
        rom_size = saved_size;
        rom_copy = saved_copy;
        io_cd_registers = IOCDRegisterHandlers{};
    }
    Config saved_config;
    uint8_t* saved_rom;
    uint32_t saved_size;
    uint8_t* saved_copy;
};

TEST_F(IoTest, PadOneShowsTheHalfSelectedByTH) {
    pad_th[0] = 1;
    EXPECT_EQ(RB(0xA10003), 0x7Fu);
    EXPECT_EQ(RB(0xA10002), 0x7Fu);
    EXPECT_EQ(RW(0xA10002), 0x7F7Fu);
    pad_th[0] = 0;
    EXPECT_EQ(RB(0xA10003), 0x3Fu);
    EXPECT_EQ(RW(0xA10002), 0x3F3Fu);
    // A and Up held.
    pad_state[0] = 0x2E7E;
    EXPECT_EQ(RB(0xA10003), 0x2Eu);
    pad_th[0] = 1;
    EXPECT_EQ(RB(0xA10003), 0x7Eu);
}

TEST_F(IoTest, DataPortWritesSetTH) {
    struct Case {
        bool word;
        uint32_t address, value;
        int th;
    };
    const Case cases[] = {
        {false, 0xA10003, 0x40, 1}, {false, 0xA10003, 0x00, 0}, {false, 0xA10002, 0x40, 1},
        {false, 0xA10003, 0xBF, 0}, {true, 0xA10002, 0x0040, 1}, {true, 0xA10002, 0x0000, 0},
        {true, 0xA10002, 0x4000, 1}, {true, 0xA10002, 0xBFBF, 0},
    };
    for (const Case& c : cases) {
        if (c.word) WW(c.address, c.value); else WB(c.address, c.value);
        EXPECT_EQ(pad_th[0], c.th) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(RB(0xA10003), c.th ? 0x7Fu : 0x3Fu);
    }
    // The control port is no data port.
    WB(0xA10009, 0x40);
    EXPECT_EQ(pad_th[0], 0);
}

TEST_F(IoTest, PadTwoIsAbsentUnlessEnabled) {
    pad_state[1] = 0x2E7E;
    EXPECT_EQ(RB(0xA10005), 0xFFu);
    EXPECT_EQ(RW(0xA10004), 0xFFFFu);
    WB(0xA10005, 0x40);
    WW(0xA10004, 0x40);
    EXPECT_EQ(pad_th[1], 0);
    config.pad2_enabled = 1;
    EXPECT_EQ(RB(0xA10005), 0x2Eu);
    WB(0xA10005, 0x40);
    EXPECT_EQ(pad_th[1], 1);
    EXPECT_EQ(RW(0xA10004), 0x7E7Eu);
    EXPECT_EQ(pad_th[0], 0);
}

TEST_F(IoTest, VersionRegisterFromRegionLetters) {
    struct Case {
        const char* region;
        uint32_t expected;
    };
    const Case cases[] = {
        {"JUE", 0x81}, {"E  ", 0xC1}, {"J  ", 0x01}, {"123", 0x81}, {"EJ ", 0xC1},
        {"  U", 0x81}, {"JE ", 0xC1}, {"J4B", 0x01}, {"   ", 0x81},
    };
    std::vector<uint8_t> image(0x400, ' ');
    rom_data = image.data();
    rom_size = static_cast<uint32_t>(image.size());
    for (const Case& c : cases) {
        // The image is in host word order: file bytes 0x1F0-0x1F2 lie at
        // 0x1F1, 0x1F0 and 0x1F3.
        image[0x1F1] = static_cast<uint8_t>(c.region[0]);
        image[0x1F0] = static_cast<uint8_t>(c.region[1]);
        image[0x1F3] = static_cast<uint8_t>(c.region[2]);
        EXPECT_EQ(RB(0xA10001), c.expected) << c.region;
    }
    // The version register has no word form.
    EXPECT_EQ(RW(0xA10000), 0u);
}

TEST_F(IoTest, BusRequestLine) {
    z80.busreq = 1;
    EXPECT_EQ(RB(0xA11100), 0u);
    EXPECT_EQ(RW(0xA11100), 0u);
    WB(0xA11100, 0);
    EXPECT_EQ(z80.busreq, 0);
    EXPECT_EQ(RB(0xA11100), 1u);
    EXPECT_EQ(RW(0xA11100), 0x100u);
    WB(0xA11100, 0x01);
    EXPECT_EQ(z80.busreq, 1);
    WW(0xA11100, 0x0000);
    EXPECT_EQ(z80.busreq, 0);
    WW(0xA11100, 0x0100);
    EXPECT_EQ(z80.busreq, 1);
    WW(0xA11100, 0x00FF);
    EXPECT_EQ(z80.busreq, 0);
}

class IoZ80Test : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        Z80Init(1);
        std::memset(z80.ram, 0, kZ80RamSize);
    }
    void TearDown() override {
        Z80Free();
        IoTest::TearDown();
    }
};

TEST_F(IoZ80Test, ResetLineResetsTheZ80WhenBitClear) {
    struct Case {
        bool word;
        uint32_t value;
        bool resets;
    };
    const Case cases[] = {{false, 0x00, true}, {false, 0x01, false}, {false, 0xFE, true},
                          {true, 0x0000, true}, {true, 0x0100, false}, {true, 0x00FF, true}};
    for (const Case& c : cases) {
        z80_kit.regs.pc.w = 0x1234;
        if (c.word) WW(0xA11200, c.value); else WB(0xA11200, c.value);
        EXPECT_EQ(z80_kit.regs.pc.w, c.resets ? 0 : 0x1234) << c.word << " " << c.value;
    }
}

TEST_F(IoZ80Test, WindowOnlyWhileThe68000HoldsTheBus) {
    z80.busreq = 0;
    WB(0xA00010, 0x99);
    EXPECT_EQ(z80.ram[0x10], 0);
    z80.ram[0] = 0x5A;
    EXPECT_EQ(RB(0xA00000), 0u);
    WB(0xA11100, 1);
    EXPECT_EQ(RB(0xA00000), 0x5Au);
    WB(0xA00010, 0x99);
    EXPECT_EQ(z80.ram[0x10], 0x99);
    WB(0xA01FFF, 0x77);
    EXPECT_EQ(z80.ram[0x1FFF], 0x77);
    // 0xA02000 is Z80 address 0x2000: no RAM mirror.
    EXPECT_EQ(RB(0xA02000), 0u);
    // The 32 KB window is all that the 68000 sees; 0xA08000 on is not it.
    EXPECT_EQ(RB(0xA08000), 0u);
    // Words do not reach the window.
    EXPECT_EQ(RW(0xA00000), 0u);
    WW(0xA00020, 0x1234);
    EXPECT_EQ(z80.ram[0x20], 0);
    EXPECT_EQ(z80.ram[0x21], 0);
}

// A 3 MB image whose every byte tells its 512 KB bank: byte = bank * 0x10 +
// (offset & 0xF), in the loader's 4 MB area, with the mapper's copy.
class IoMapperTest : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        config.ssf2_mapper = 1;
        area.assign(kRomArea, 0xEE);
        for (uint32_t a = 0; a < kImage; ++a) area[a] = Expected(a, a / kIOBankSize);
        copy.assign(area.begin(), area.begin() + kImage);
        rom_data = area.data();
        rom_size = kImage;
        rom_copy = copy.data();
    }
    static uint8_t Expected(uint32_t address, uint32_t bank) {
        return static_cast<uint8_t>(bank * 0x10 + (address & 0xF));
    }
    // The bank a window of rom_data shows, checked over the whole window.
    int WindowBank(int window) {
        const uint32_t start = window * kIOBankSize;
        const int bank = area[start] >> 4;
        for (uint32_t a = start; a < start + kIOBankSize; ++a)
            if (area[a] != Expected(a, bank)) return -1;
        return bank;
    }
    static constexpr uint32_t kImage = 3 * 1024 * 1024;
    std::vector<uint8_t> area;
    std::vector<uint8_t> copy;
};

TEST_F(IoMapperTest, BankRegistersSelectTheirWindows) {
    for (int w = 0; w < 6; ++w) EXPECT_EQ(WindowBank(w), w);
    WB(0xA130F3, 5);
    EXPECT_EQ(WindowBank(1), 5);
    EXPECT_EQ(area[0x080000], 0x50);
    EXPECT_EQ(area[0x0FFFFF], 0x5F);
    struct Case {
        uint32_t address;
        int window;
    };
    const Case cases[] = {{0xA130F5, 2}, {0xA130F7, 3}, {0xA130F9, 4}, {0xA130FB, 5}};
    int bank = 0;
    for (const Case& c : cases) {
        WB(c.address, bank);
        EXPECT_EQ(WindowBank(c.window), bank) << std::hex << c.address;
        ++bank;
    }
    // Any byte write up to the end of the I/O area counts, by its low bits.
    WB(0xBFFFF3, 4);
    EXPECT_EQ(WindowBank(1), 4);
    EXPECT_EQ(WindowBank(0), 0);
}

TEST_F(IoMapperTest, WritesThatSwitchNothing) {
    const std::vector<uint8_t> before = area;
    WB(0xA130F1, 3);          // low bits 1: no window
    WB(0xA130F4, 3);          // even: no window
    WB(0xA130F3, 6);          // bank 6 lies past the 3 MB copy
    WB(0xA130FF, 0xFF);       // bank 255 too
    WW(0xA130F2, 0x0003);     // words never reach the bank registers
    WB(0xC000F3, 2);          // above the I/O area (the Z80 window reaches it)
    WB(0xFF00F3, 2);
    EXPECT_TRUE(area == before);
}

TEST_F(IoMapperTest, Z80WindowReachesTheBankRegistersOnlyInsideTheIOArea) {
    const std::vector<uint8_t> before = area;
    const uint32_t saved_bank = z80.bank;
    // Bank 0x180: the window shows 0xC00000-0xC07FFF, past the I/O area.
    z80.bank = 0x180;
    Z80MemWrite(0x80F3, 2);
    EXPECT_TRUE(area == before);
    // Bank 0x142: 0xA10000-0xA17FFF, where 0xA130F3 selects window 1.
    z80.bank = 0x142;
    Z80MemWrite(0xB0F3, 2);
    EXPECT_EQ(WindowBank(1), 2);
    z80.bank = saved_bank;
}

TEST_F(IoMapperTest, OnlyAGenesisRunSwitchesBanks) {
    const std::vector<uint8_t> before = area;
    io_system = 2;
    WB(0xA130F3, 2);
    EXPECT_TRUE(area == before);
    io_system = 1;
    config.system = 2;   // chosen for the next run: this run stays a Genesis
    WB(0xA130F3, 2);
    EXPECT_EQ(WindowBank(1), 2);
}

TEST_F(IoMapperTest, MapperOffLeavesTheRangeToTheOtherHandlers) {
    const std::vector<uint8_t> before = area;
    config.ssf2_mapper = 0;
    WB(0xA130F3, 2);
    EXPECT_TRUE(area == before);
    // With the mapper on, writes at 0xA130F3 and above end there; the bus
    // request below it still acts.
    config.ssf2_mapper = 1;
    WB(0xA11100, 0);
    EXPECT_EQ(z80.busreq, 0);
}

uint32_t cd_calls = 0;

TEST_F(IoTest, GateArrayOnlyOnASegaCDRun) {
    cd_calls = 0;
    io_cd_registers.read_byte = [](uint32_t a) -> uint32_t { ++cd_calls; return a & 0xFF; };
    io_cd_registers.read_word = [](uint32_t) -> uint32_t { ++cd_calls; return 0xBEEF; };
    io_cd_registers.write_byte = [](uint32_t, uint32_t) { ++cd_calls; };
    io_cd_registers.write_word = [](uint32_t, uint32_t) { ++cd_calls; };
    config.system = 2;   // the next run's choice changes nothing now
    EXPECT_EQ(RB(0xA12003), 0u);
    EXPECT_EQ(RW(0xA12002), 0u);
    WB(0xA12003, 1);
    WW(0xA12002, 1);
    EXPECT_EQ(cd_calls, 0u);
    io_system = 2;
    EXPECT_EQ(RB(0xA12003), 0x03u);
    EXPECT_EQ(RB(0xA1202F), 0x2Fu);
    EXPECT_EQ(RB(0xA12030), 0u);
    EXPECT_EQ(RW(0xA1202E), 0xBEEFu);
    WB(0xA12003, 1);
    WW(0xA12002, 1);
    EXPECT_EQ(cd_calls, 5u);
}

TEST_F(IoTest, UnservedAddressesReadZero) {
    for (uint32_t a : {0xA10000u, 0xA10007u, 0xA10009u, 0xA11101u, 0xA11200u, 0xA13000u, 0xBFFFFFu})
        EXPECT_EQ(RB(a), 0u) << std::hex << a;
    for (uint32_t a : {0xA10006u, 0xA10008u, 0xA11200u, 0xA13000u, 0xBFFFFEu})
        EXPECT_EQ(RW(a), 0u) << std::hex << a;
    EXPECT_EQ(IOReadLong(0xA10002), 0x3F3F0000u | 0xFFFFu);
}

}  // namespace
