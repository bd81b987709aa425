// VDP transfers whose access code selects no memory, and work-RAM sources
// that run past the top of the 68000 space.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "video/vdp.h"

namespace {

uint16_t RamWord(uint32_t offset) { return static_cast<uint16_t>(0x4000u + offset); }

void Control(uint16_t v) { VDPPortWriteWord(0xC00004, v, nullptr); }
void Reg(int n, int v) { Control(static_cast<uint16_t>(0x8000 | (n << 8) | (v & 0xFF))); }

// A transfer of `length` words from 68000 byte address `source`, started by
// a command with CD5 for `code` at `address`.
void Transfer(uint32_t source, int length, int code, uint32_t address) {
    Reg(19, length & 0xFF);
    Reg(20, (length >> 8) & 0xFF);
    Reg(21, (source >> 1) & 0xFF);
    Reg(22, (source >> 9) & 0xFF);
    Reg(23, (source >> 17) & 0x7F);
    Control(static_cast<uint16_t>(((code & 3) << 14) | (address & 0x3FFF)));
    Control(static_cast<uint16_t>(((code & 0x3C) << 2) | ((address >> 14) & 3) | 0x80));
}

class VdpDmaRun : public ::testing::Test {
protected:
    void SetUp() override {
        ram.assign(kWorkRamSize, 0);
        for (uint32_t a = 0; a < kWorkRamSize; a += 2) {
            const uint16_t w = RamWord(a);
            std::memcpy(&ram[a], &w, 2);
        }
        saved_ram = work_ram;
        saved_rom = rom_data;
        work_ram = ram.data();
        rom_data = nullptr;
        saved_system = config.system;
        config.system = 1;
        VDPInit();
        std::memset(vdp.vram, 0x11, kVramSize);
        std::memset(vdp.cram, 0x22, kCramSize);
        std::memset(vdp.vsram, 0x33, kVsramSize);
        vdp.code = 0;
        vdp.address = 0;
    }
    void TearDown() override {
        VDPFree();
        work_ram = saved_ram;
        rom_data = saved_rom;
        vdp_cd_bus_read_word = nullptr;
        config.system = saved_system;
    }
    bool MemoriesUntouched() const {
        for (uint32_t i = 0; i < kVramSize / 2; ++i)
            if (vdp.vram[i] != 0x1111) return false;
        for (uint32_t i = 0; i < kCramSize / 2; ++i)
            if (vdp.cram[i] != 0x2222) return false;
        for (uint32_t i = 0; i < kVsramSize / 2; ++i)
            if (vdp.vsram[i] != 0x3333) return false;
        return true;
    }
    std::vector<uint8_t> ram;
    uint8_t* saved_ram = nullptr;
    uint8_t* saved_rom = nullptr;
    int saved_system = 0;
};

TEST_F(VdpDmaRun, CodeWithoutMemoryStoresNothingAndAdvances) {
    // Codes whose low four bits select no memory (read codes, and 0xF).
    for (int code : {0x00, 0x04, 0x08, 0x0F}) {
        SCOPED_TRACE(code);
        Reg(15, 6);
        Transfer(0xFF0000, 5, code, 0x0100);
        EXPECT_TRUE(MemoriesUntouched());
        EXPECT_EQ(vdp.address, 0x0100u + 5 * 6);
        EXPECT_EQ(vdp.code, code | 0x20);
    }
}

TEST_F(VdpDmaRun, CodeWithoutMemoryStillReadsEverySourceWord) {
    VDPFree();
    config.system = 2;
    VDPInit();
    static std::vector<uint32_t> reads;
    reads.clear();
    vdp_cd_bus_read_word = [](uint32_t a) -> uint32_t {
        reads.push_back(a);
        return 0xBEEF;
    };
    Reg(15, 2);
    Transfer(0x200000, 3, 0x00, 0x0000);
    EXPECT_EQ(reads, (std::vector<uint32_t>{0x200000, 0x200002, 0x200004}));
    EXPECT_EQ(vdp.address, 6u);
}

TEST_F(VdpDmaRun, WorkRamSourceRunsPastTheTopOfTheSpace) {
    // From 0xFFFFFC the source goes on to 0x1000000 and 0x1000002, which
    // still read work RAM at offsets 0 and 2.
    Reg(15, 2);
    Transfer(0xFFFFFC, 4, 0x01, 0x0200);
    EXPECT_EQ(vdp.vram[0x200 / 2], RamWord(0xFFFC));
    EXPECT_EQ(vdp.vram[0x202 / 2], RamWord(0xFFFE));
    EXPECT_EQ(vdp.vram[0x204 / 2], RamWord(0x0000));
    EXPECT_EQ(vdp.vram[0x206 / 2], RamWord(0x0002));
    EXPECT_EQ(vdp.vram[0x208 / 2], 0x1111);
    EXPECT_EQ(vdp.address, 0x208u);
}

}  // namespace
