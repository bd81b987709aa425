// Work RAM handlers and the Genesis main-CPU memory lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/work_ram.h"

namespace {

class WorkRamTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
    }
    void TearDown() override { WorkRAMFree(); }
};

uint16_t HostWord(uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, work_ram + offset, 2);
    return v;
}

TEST_F(WorkRamTest, ByteMirrorsEvery64KB) {
    WorkRAMWriteByte(0xFF0001, 0x5A, nullptr);
    for (uint32_t address : {0xE00001u, 0xE10001u, 0xFEFF0001u & 0xFFFFFF, 0xFFFF0001u, 0xFF0001u}) {
        EXPECT_EQ(WorkRAMReadByte(address, nullptr), 0x5Au) << std::hex << address;
    }
    // Host word order: the byte at 68000 address A is at offset A ^ 1.
    EXPECT_EQ(work_ram[0x0000], 0x5A);
    EXPECT_EQ(work_ram[0x0001], 0x00);
}

TEST_F(WorkRamTest, WordIsHostValueAndBytesSplitIt) {
    WorkRAMWriteWord(0xFF1234, 0xBEEF, nullptr);
    EXPECT_EQ(HostWord(0x1234), 0xBEEF);
    EXPECT_EQ(WorkRAMReadByte(0xFF1234, nullptr), 0xBEu);
    EXPECT_EQ(WorkRAMReadByte(0xFF1235, nullptr), 0xEFu);
    EXPECT_EQ(WorkRAMReadWord(0xE01234, nullptr), 0xBEEFu);
}

TEST_F(WorkRamTest, OddWordAddressUsesEvenBelow) {
    WorkRAMWriteWord(0xFF2001, 0x1357, nullptr);
    EXPECT_EQ(HostWord(0x2000), 0x1357);
    EXPECT_EQ(WorkRAMReadWord(0xFF2001, nullptr), 0x1357u);
    EXPECT_EQ(WorkRAMReadWord(0xFF2000, nullptr), 0x1357u);
}

TEST_F(WorkRamTest, WritesKeepOnlyTheirWidth) {
    WorkRAMWriteByte(0xFF0010, 0x1FF, nullptr);
    EXPECT_EQ(WorkRAMReadByte(0xFF0010, nullptr), 0xFFu);
    EXPECT_EQ(WorkRAMReadByte(0xFF0011, nullptr), 0x00u);
    WorkRAMWriteWord(0xFF0020, 0x12345678, nullptr);
    EXPECT_EQ(WorkRAMReadWord(0xFF0020, nullptr), 0x5678u);
    EXPECT_EQ(WorkRAMReadWord(0xFF0022, nullptr), 0x0000u);
}

TEST_F(WorkRamTest, LongIsHighWordFirst) {
    WorkRAMWriteLong(0xFF0100, 0x11223344);
    EXPECT_EQ(WorkRAMReadWord(0xFF0100, nullptr), 0x1122u);
    EXPECT_EQ(WorkRAMReadWord(0xFF0102, nullptr), 0x3344u);
    EXPECT_EQ(WorkRAMReadLong(0xFF0100), 0x11223344u);
    // The last long of a 64 KB block wraps into the block's start.
    WorkRAMWriteLong(0xFFFFFE, 0xAABBCCDD);
    EXPECT_EQ(WorkRAMReadWord(0xFFFFFE, nullptr), 0xAABBu);
    EXPECT_EQ(WorkRAMReadWord(0xFF0000, nullptr), 0xCCDDu);
}

}  // namespace
