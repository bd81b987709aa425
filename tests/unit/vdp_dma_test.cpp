// VDP DMA: 68000-to-VDP transfers from ROM and work RAM, fills and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "video/palette.h"
#include "video/vdp.h"

namespace {

void Control(uint16_t v) { VDPPortWriteWord(0xC00004, v, nullptr); }
void Data(uint16_t v) { VDPPortWriteWord(0xC00000, v, nullptr); }
void Reg(int n, int v) { Control(static_cast<uint16_t>(0x8000 | (n << 8) | (v & 0xFF))); }

// Command words for a code and address; `dma` adds CD5 to the second word.
void Command(int code, uint32_t address, bool dma) {
    Control(static_cast<uint16_t>(((code & 3) << 14) | (address & 0x3FFF)));
    Control(static_cast<uint16_t>(((code & 0x3C) << 2) | ((address >> 14) & 3) | (dma ? 0x80 : 0)));
}

constexpr int kVramWrite = 1, kCramWrite = 3, kVsramWrite = 5;

// Length in words into registers 19-20; source byte address / 2 into 21-23
// with the mode in bits 7-6 of register 23.
void SetupTransfer(uint32_t source, int length) {
    Reg(19, length & 0xFF);
    Reg(20, (length >> 8) & 0xFF);
    Reg(21, (source >> 1) & 0xFF);
    Reg(22, (source >> 9) & 0xFF);
    Reg(23, (source >> 17) & 0x7F);
}

// The word at 68000 address A of the ROM fixture: a pattern that differs in
// both bytes from word to word.
uint16_t RomWord(uint32_t a) { return static_cast<uint16_t>(((a >> 1) * 0x0101u + 0x1357u) ^ (a >> 9)); }
uint16_t RamWord(uint32_t a) { return static_cast<uint16_t>(0xA000u + ((a & 0xFFFF) >> 1) * 3u); }

class VdpDma : public ::testing::Test {
protected:
    void SetUp() override {
        // A cartridge area as the loader allocates it (4 MB), in host word
        // order, and a work RAM image.
        rom.assign(kRomArea, 0);
        for (uint32_t a = 0; a < kRomArea; a += 2) {
            const uint16_t w = RomWord(a);
            std::memcpy(&rom[a], &w, 2);
        }
        ram.assign(kWorkRamSize, 0);
        for (uint32_t a = 0; a < kWorkRamSize; a += 2) {
            const uint16_t w = RamWord(a);
            std::memcpy(&ram[a], &w, 2);
        }
        saved_rom = rom_data;
        saved_ram = work_ram;
        rom_data = rom.data();
        work_ram = ram.data();

        config.system = 1;
        VDPInit();
        std::memset(vdp.vram, 0, kVramSize);
        std::memset(vdp.cram, 0, kCramSize);
        std::memset(vdp.vsram, 0, kVsramSize);
        vdp.code = 0;
        vdp.address = 0;
        std::memset(palette.dirty, 0, sizeof(palette.dirty));
        Reg(15, 2);
    }
    void TearDown() override {
        VDPFree();
        rom_data = saved_rom;
        work_ram = saved_ram;
        vdp_cd_bus_read_word = nullptr;
        config.system = 0;
    }
    std::vector<uint8_t> rom, ram;
    uint8_t* saved_rom = nullptr;
    uint8_t* saved_ram = nullptr;
};

TEST_F(VdpDma, RomToVram) {
    SetupTransfer(0x000200, 16);
    EXPECT_EQ(vdp.regs[23] >> 6, 0);
    Command(kVramWrite, 0x1000, true);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vdp.vram[0x1000 / 2 + i], RomWord(0x200 + 2 * i)) << i;
    EXPECT_EQ(vdp.vram[0x1000 / 2 + 16], 0);
    EXPECT_EQ(vdp.vram[0x1000 / 2 - 1], 0);
    EXPECT_EQ(vdp.address, 0x1000u + 32);
    EXPECT_EQ(vdp.dma_mode, 0);
    EXPECT_EQ(vdp.write_pending, 0);
}

TEST_F(VdpDma, WorkRamToVram) {
    SetupTransfer(0xFF0000, 8);
    EXPECT_EQ(vdp.regs[23], 0x7F);  // source bit 23 set: mode 1
    Command(kVramWrite, 0x2000, true);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(vdp.vram[0x2000 / 2 + i], RamWord(2 * i)) << i;
    EXPECT_EQ(vdp.dma_mode, 1);
    // 0xE00000 mirrors the same 64 KB.
    SetupTransfer(0xE01234, 1);
    Command(kVramWrite, 0x3000, true);
    EXPECT_EQ(vdp.vram[0x3000 / 2], RamWord(0x1234));
}

TEST_F(VdpDma, AutoIncrementAndOddDestination) {
    Reg(15, 4);
    SetupTransfer(0x000400, 3);
    Command(kVramWrite, 0x0101, true);  // odd: each word stored byte-swapped
    for (int i = 0; i < 3; ++i) {
        const uint16_t w = RomWord(0x400 + 2 * i);
        EXPECT_EQ(vdp.vram[(0x100 + 4 * i) / 2], static_cast<uint16_t>((w << 8) | (w >> 8))) << i;
        EXPECT_EQ(vdp.vram[(0x102 + 4 * i) / 2], 0) << i;
    }
    EXPECT_EQ(vdp.address, 0x0101u + 12);
}

TEST_F(VdpDma, ToCramMarksEntries) {
    SetupTransfer(0xFF0100, 4);
    Command(kCramWrite, 0x0010, true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vdp.cram[8 + i], RamWord(0x100 + 2 * i)) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette.dirty[i], (i >= 8 && i < 12) ? 1 : 0) << i;
}

TEST_F(VdpDma, ToCramWrapsInside64Entries) {
    SetupTransfer(0x000000, 4);
    Command(kCramWrite, 0x007C, true);  // entries 62, 63, then 0, 1
    EXPECT_EQ(vdp.cram[62], RomWord(0));
    EXPECT_EQ(vdp.cram[63], RomWord(2));
    EXPECT_EQ(vdp.cram[0], RomWord(4));
    EXPECT_EQ(vdp.cram[1], RomWord(6));
}

TEST_F(VdpDma, ToVsramStopsAtWord39) {
    SetupTransfer(0x000800, 64);
    Command(kVsramWrite, 0x0000, true);
    for (int i = 0; i < kVsramWords; ++i) EXPECT_EQ(vdp.vsram[i], RomWord(0x800 + 2 * i)) << i;
    EXPECT_EQ(vdp.address, 128u);
    // A transfer that starts inside the missing words stores nothing.
    std::memset(vdp.vsram, 0, kVsramSize);
    SetupTransfer(0x000800, 24);
    Command(kVsramWrite, 0x0050, true);
    for (int i = 0; i < kVsramWords; ++i) EXPECT_EQ(vdp.vsram[i], 0) << i;
}

TEST_F(VdpDma, LengthZeroCopiesNothing) {
    SetupTransfer(0x000200, 0);
    Command(kVramWrite, 0x1000, true);
    for (int i = 0; i < 0x8000; ++i) ASSERT_EQ(vdp.vram[i], 0) << i;
    EXPECT_EQ(vdp.address, 0x1000u);
}

TEST_F(VdpDma, UnmappedSourcesReadZero) {
    vdp.vram[0x1000 / 2] = 0xFFFF;
    vdp.vram[0x1002 / 2] = 0xFFFF;
    SetupTransfer(0xA00000, 1);
    Command(kVramWrite, 0x1000, true);
    SetupTransfer(0x400000, 1);
    Command(kVramWrite, 0x1002, true);
    EXPECT_EQ(vdp.vram[0x1000 / 2], 0);
    EXPECT_EQ(vdp.vram[0x1002 / 2], 0);
}

TEST_F(VdpDma, SourceAdvancesByPlainAddition) {
    // From 0x3FFFFC: two ROM words, then 0x400000 and up read 0.
    SetupTransfer(0x3FFFFC, 4);
    Command(kVramWrite, 0x0000, true);
    EXPECT_EQ(vdp.vram[0], RomWord(0x3FFFFC));
    EXPECT_EQ(vdp.vram[1], RomWord(0x3FFFFE));
    EXPECT_EQ(vdp.vram[2], 0);
    EXPECT_EQ(vdp.vram[3], 0);
    // Across a 128 KB boundary the source simply goes on.
    SetupTransfer(0x01FFFE, 2);
    Command(kVramWrite, 0x0100, true);
    EXPECT_EQ(vdp.vram[0x80], RomWord(0x01FFFE));
    EXPECT_EQ(vdp.vram[0x81], RomWord(0x020000));
}

TEST_F(VdpDma, DmaCommandIgnoresDisplayRegisterEnable) {
    Reg(1, 0x04);  // DMA enable bit clear
    SetupTransfer(0x000200, 1);
    Command(kVramWrite, 0x0000, true);
    EXPECT_EQ(vdp.vram[0], RomWord(0x200));
}

TEST_F(VdpDma, RunningSystemDecidesTheSource) {
    // A Genesis run keeps reading ROM even when the setting changes mid-run.
    config.system = 2;
    SetupTransfer(0x000200, 1);
    Command(kVramWrite, 0x0000, true);
    EXPECT_EQ(vdp.vram[0], RomWord(0x200));

    // A Sega CD run reads through its main-bus reader, and 0 without one.
    VDPFree();
    VDPInit();
    std::memset(vdp.vram, 0, kVramSize);
    Reg(15, 2);
    EXPECT_EQ(vdp_system, 2);
    SetupTransfer(0x000200, 2);
    Command(kVramWrite, 0x0000, true);
    EXPECT_EQ(vdp.vram[0], 0);
    vdp_cd_bus_read_word = [](uint32_t a) -> uint32_t { return (a >> 1) ^ 0x5A5A; };
    SetupTransfer(0x200000, 2);
    Command(kVramWrite, 0x0010, true);
    EXPECT_EQ(vdp.vram[8], (0x200000 >> 1 ^ 0x5A5A) & 0xFFFF);
    EXPECT_EQ(vdp.vram[9], (0x200002 >> 1 ^ 0x5A5A) & 0xFFFF);

    // Any other system type reads 0.
    config.system = 3;
    VDPFree();
    VDPInit();
    std::memset(vdp.vram, 0xFF, kVramSize);
    Reg(15, 2);
    SetupTransfer(0x000200, 1);
    Command(kVramWrite, 0x0000, true);
    EXPECT_EQ(vdp.vram[0], 0);
}

void ArmFill(int length, uint32_t address, int code) {
    Reg(19, length & 0xFF);
    Reg(20, length >> 8);
    Reg(23, 0x80);
    Command(code, address, true);
}

TEST_F(VdpDma, WordFillOfVram) {
    ArmFill(4, 0x0000, kVramWrite);
    EXPECT_EQ(vdp.dma_mode, 2);
    EXPECT_EQ(vdp.vram[0], 0);  // nothing happens until the data write
    Data(0x1111);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(vdp.vram[w], 0x1111) << w;
    EXPECT_EQ(vdp.vram[4], 0);
    EXPECT_EQ(vdp.address, 8u);
    EXPECT_EQ(vdp.dma_mode, 0);
    Data(0x2222);  // an ordinary write again
    EXPECT_EQ(vdp.vram[4], 0x2222);
    EXPECT_EQ(vdp.vram[5], 0);
    EXPECT_EQ(vdp.address, 10u);
}

TEST_F(VdpDma, ByteFillOfVram) {
    Reg(15, 1);
    vdp.vram[0x200 / 2] = 0x1234;
    vdp.vram[0x202 / 2] = 0x5678;
    ArmFill(3, 0x0200, kVramWrite);
    VDPPortWriteByte(0xC00000, 0xAB, nullptr);
    // Bytes at 0x200, 0x201, 0x202 in the host-ordered storage.
    EXPECT_EQ(vdp.vram[0x200 / 2], 0xABAB);
    EXPECT_EQ(vdp.vram[0x202 / 2], 0x56AB);
    EXPECT_EQ(vdp.address, 0x203u);
    EXPECT_EQ(vdp.dma_mode, 0);
}

TEST_F(VdpDma, FillOfCramAndVsram) {
    ArmFill(3, 0x0004, kCramWrite);
    Data(0x0E0E);
    EXPECT_EQ(vdp.cram[1], 0);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(vdp.cram[i], 0x0E0E) << i;
    EXPECT_EQ(vdp.cram[5], 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(palette.dirty[i], (i >= 2 && i < 5) ? 1 : 0) << i;

    ArmFill(30, 0x0040, kVsramWrite);  // words 32-61: only 32-39 exist
    Data(0x0123);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(vdp.vsram[i], 0) << i;
    for (int i = 32; i < kVsramWords; ++i) EXPECT_EQ(vdp.vsram[i], 0x0123) << i;
    EXPECT_EQ(vdp.address, 0x40u + 60);
}

TEST_F(VdpDma, FillOfLengthZeroOnlyDisarms) {
    ArmFill(0, 0x0000, kVramWrite);
    EXPECT_EQ(vdp.dma_mode, 2);
    Data(0x7777);
    EXPECT_EQ(vdp.vram[0], 0);
    EXPECT_EQ(vdp.address, 0u);
    EXPECT_EQ(vdp.dma_mode, 0);
}

TEST_F(VdpDma, FillAddressWrapsAt64K) {
    ArmFill(3, 0xFFFC, kVramWrite);
    Data(0x4242);
    EXPECT_EQ(vdp.vram[0x7FFE], 0x4242);
    EXPECT_EQ(vdp.vram[0x7FFF], 0x4242);
    EXPECT_EQ(vdp.vram[0], 0x4242);
    EXPECT_EQ(vdp.vram[1], 0);
    EXPECT_EQ(vdp.address, 0x10002u);
}

TEST_F(VdpDma, VramCopyMovesBytes) {
    // Source bytes 0x1000-0x1005 in VDP byte order: even address = bits 15-8.
    vdp.vram[0x1000 / 2] = 0x0102;
    vdp.vram[0x1002 / 2] = 0x0304;
    vdp.vram[0x1004 / 2] = 0x0506;
    Reg(15, 1);
    Reg(19, 5);  // five bytes
    Reg(20, 0);
    Reg(21, 0x00);
    Reg(22, 0x10);
    Reg(23, 0xC0);
    Command(0x30, 0x2001, true);  // copy to 0x2001
    EXPECT_EQ(vdp.dma_mode, 3);
    EXPECT_EQ(vdp.vram[0x2000 / 2], 0x0001);
    EXPECT_EQ(vdp.vram[0x2002 / 2], 0x0203);
    EXPECT_EQ(vdp.vram[0x2004 / 2], 0x0405);
    EXPECT_EQ(vdp.vram[0x2006 / 2], 0x0000);
    EXPECT_EQ(vdp.address, 0x2006u);
    // The source is untouched and the next data write is an ordinary one.
    EXPECT_EQ(vdp.vram[0x1000 / 2], 0x0102);
    Command(kVramWrite, 0x3000, false);
    Data(0x9999);
    EXPECT_EQ(vdp.vram[0x3000 / 2], 0x9999);
    EXPECT_EQ(vdp.vram[0x3002 / 2], 0);
}

TEST_F(VdpDma, VramCopyWrapsBothAddresses) {
    vdp.vram[0x7FFF] = 0xAABB;  // bytes 0xFFFE, 0xFFFF
    vdp.vram[0] = 0xCCDD;       // bytes 0, 1
    Reg(15, 1);
    Reg(19, 2);
    Reg(21, 0xFF);
    Reg(22, 0xFF);
    Reg(23, 0xC0);
    Command(0x30, 0x0100, true);  // source 0xFFFF, then 0x0000
    EXPECT_EQ(vdp.vram[0x0100 / 2], 0xBBCC);

    Reg(19, 2);
    Reg(21, 0x00);
    Reg(22, 0x01);
    Command(0x30, 0xFFFF, true);  // destination 0xFFFF, then 0x10000 (byte 0)
    EXPECT_EQ(vdp.vram[0x7FFF], 0xAABB);
    EXPECT_EQ(vdp.vram[0], 0xCCDD);
    EXPECT_EQ(vdp.address, 0x10001u);
    vdp.vram[0x0100 / 2] = 0x1122;
    Reg(19, 2);
    Command(0x30, 0xFFFF, true);
    EXPECT_EQ(vdp.vram[0x7FFF], 0xAA11);
    EXPECT_EQ(vdp.vram[0], 0x22DD);
}

}  // namespace
