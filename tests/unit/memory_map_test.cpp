// Work RAM handlers and the Genesis main-CPU memory lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "config.h"
#include "core/io.h"
#include "core/main_cpu.h"
#include "core/memory_map.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "video/vdp.h"
#include <vector>

namespace {

// Calls the handlers directly, without a processor, so a failure here points at work RAM itself
// and not at the lists or the kit. The null last argument is the list entry the kit would pass.
class WorkRamTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
    }
    void TearDown() override { WorkRAMFree(); }
};

// Reads the buffer past the handlers, so the storage layout is checked on its own; a read handler
// with the same mistake as the write handler could not hide it. The memcpy keeps the access free
// of alignment rules.
uint16_t HostWord(uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, work_ram + offset, 2);
    return v;
}

TEST_F(WorkRamTest, ByteMirrorsEvery64KB) {
    WorkRAMWriteByte(0xFF0001, 0x5A, nullptr);
    // Only the low 16 bits choose the byte, so each of these ends at 68000 offset 1. The addresses
    // differ in the mirror, and 0xFFFF0001 also carries bits above the 24-bit bus.
    for (uint32_t address : {0xE00001u, 0xE10001u, 0xFEFF0001u & 0xFFFFFF, 0xFFFF0001u, 0xFF0001u}) {
        EXPECT_EQ(WorkRAMReadByte(address, nullptr), 0x5Au) << std::hex << address;
    }
    // Host word order: the byte at 68000 address A is at offset A ^ 1.
    EXPECT_EQ(work_ram[0x0000], 0x5A);
    // The neighbour in the same host word must stay untouched.
    EXPECT_EQ(work_ram[0x0001], 0x00);
}

TEST_F(WorkRamTest, WordIsHostValueAndBytesSplitIt) {
    WorkRAMWriteWord(0xFF1234, 0xBEEF, nullptr);
    EXPECT_EQ(HostWord(0x1234), 0xBEEF);
    // The even address holds the high half of the word. On a little-endian host that half is the
    // second byte of the pair, which is why the byte handlers flip bit 0 of the offset.
    EXPECT_EQ(WorkRAMReadByte(0xFF1234, nullptr), 0xBEu);
    EXPECT_EQ(WorkRAMReadByte(0xFF1235, nullptr), 0xEFu);
    EXPECT_EQ(WorkRAMReadWord(0xE01234, nullptr), 0xBEEFu);
}

TEST_F(WorkRamTest, OddWordAddressUsesEvenBelow) {
    // Bit 0 is dropped, so 0xFF2001 goes to offset 0x2000 and does not straddle the words at
    // 0x2000 and 0x2002.
    WorkRAMWriteWord(0xFF2001, 0x1357, nullptr);
    EXPECT_EQ(HostWord(0x2000), 0x1357);
    EXPECT_EQ(WorkRAMReadWord(0xFF2001, nullptr), 0x1357u);
    EXPECT_EQ(WorkRAMReadWord(0xFF2000, nullptr), 0x1357u);
}

TEST_F(WorkRamTest, WritesKeepOnlyTheirWidth) {
    WorkRAMWriteByte(0xFF0010, 0x1FF, nullptr);
    EXPECT_EQ(WorkRAMReadByte(0xFF0010, nullptr), 0xFFu);
    // Still zero: the ninth bit of 0x1FF is cut off and does not spill into the next byte.
    EXPECT_EQ(WorkRAMReadByte(0xFF0011, nullptr), 0x00u);
    WorkRAMWriteWord(0xFF0020, 0x12345678, nullptr);
    EXPECT_EQ(WorkRAMReadWord(0xFF0020, nullptr), 0x5678u);
    // A store of all 32 bits would leave 0x1234 here on a little-endian host.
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
    // The second word's address is wrapped on its own: 0xFFFFFE + 2 is 0x1000000, which is offset
    // 0. A single four-byte copy at offset 0xFFFE would run two bytes past the block.
    EXPECT_EQ(WorkRAMReadWord(0xFF0000, nullptr), 0xCCDDu);
}


// The Genesis lists as the main 68000 sees them through the kit.
class GenesisListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        config = Config{};
        config.system = 1;
        area.assign(kRomArea, 0);
        rom_data = area.data();
        rom_size = 0x1000;
        // Work RAM must exist before the lists are built, because the fetch list holds an offset
        // made from its host address. VDPInit is needed as well, since one test reads the status
        // port.
        WorkRAMInit();
        std::memset(work_ram, 0, kWorkRamSize);
        VDPInit();
        Long(0, 0x01000000);
        Long(4, 0x000200);
    }
    void TearDown() override {
        VDPFree();
        WorkRAMFree();
        config = saved_config;
        rom_data = nullptr;
        rom_size = 0;
    }
    void Word(uint32_t address, uint16_t value) {
        area[address] = static_cast<uint8_t>(value >> 8);
        area[address + 1] = static_cast<uint8_t>(value);
    }
    void Long(uint32_t address, uint32_t value) {
        Word(address, static_cast<uint16_t>(value >> 16));
        Word(address + 2, static_cast<uint16_t>(value));
    }
    // For code in ROM only, and before MainCPUInit, which converts the image. Code in work RAM is
    // written with WorkRAMWriteWord instead, which takes host values.
    void Code(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Word(address, w);
            address += 2;
        }
    }
    Config saved_config;
    std::vector<uint8_t> area;
};

// The entry a list gives an address: the first whose range holds it.
template <typename Entry>
const Entry* FirstMatch(const Entry* list, uint32_t address) {
    // Both ends of a range are inclusive and the first match wins. The end marker is tested before
    // the range, so it never counts as a match; null means the address is unmapped.
    for (; list->low != kM68kListEnd; ++list)
        if (list->low <= address && address <= list->high) return list;
    return nullptr;
}

TEST_F(GenesisListsTest, EveryAddressFindsItsServer) {
    // Builds the lists without starting the processor, which is enough here because only the
    // entries are looked at, not the data behind them.
    MemoryMapGenesis(rom_data, work_ram);
    struct Case {
        uint32_t address;
        void* read_byte;    // null with direct: the ROM entry
        bool direct;
        bool mapped;
    };
    // Turns a handler into the untyped pointer the list entries store, so the two can be compared.
    auto h = [](auto f) { return reinterpret_cast<void*>(f); };
    // Each range is tried at its first and last address, so a bound that is off by one shows up as
    // a wrong or missing entry.
    const Case cases[] = {
        {0x000000, nullptr, true, true},
        {0x3FFFFF, nullptr, true, true},
        {0x400000, nullptr, false, false},
        {0x9FFFFF, nullptr, false, false},
        {0xA00000, h(&IOReadByte), false, true},
        {0xBFFFFF, h(&IOReadByte), false, true},
        {0xC00000, h(&VDPPortReadByte), false, true},
        {0xDFFFFF, h(&VDPPortReadByte), false, true},
        {0xE00000, h(&WorkRAMReadByte), false, true},
        {0xFFFFFF, h(&WorkRAMReadByte), false, true},
    };
    for (const Case& c : cases) {
        const MemoryRange* e = FirstMatch(genesis_read_byte_map, c.address);
        ASSERT_EQ(e != nullptr, c.mapped) << std::hex << c.address;
        if (!e) continue;
        EXPECT_EQ(e->handler == nullptr, c.direct);
        if (!c.direct) {
            EXPECT_EQ(e->handler, c.read_byte);
        }
        // Writes never reach the ROM range.
        const MemoryRange* w = FirstMatch(genesis_write_word_map, c.address);
        EXPECT_EQ(w != nullptr, c.mapped && !c.direct) << std::hex << c.address;
    }
    EXPECT_EQ(genesis_read_byte_map[0].host, rom_data);
    EXPECT_EQ(genesis_read_word_map[0].host, rom_data);
    EXPECT_EQ(genesis_fetch_map[0].offset, reinterpret_cast<uintptr_t>(rom_data));
    // A fetch adds the 68000 address to the offset to get the host address. Work RAM starts at
    // 0xFF0000, so its offset is the buffer's address less 0xFF0000; the unsigned sum comes out
    // right even if that subtraction wraps.
    EXPECT_EQ(genesis_fetch_map[1].offset + 0xFF0000u, reinterpret_cast<uintptr_t>(work_ram));
    // Instruction fetches reach work RAM only at 0xFF0000-0xFFFFFF.
    EXPECT_EQ(FirstMatch(genesis_fetch_map, 0xFEFFFE), nullptr);
    EXPECT_NE(FirstMatch(genesis_fetch_map, 0xFF0000), nullptr);
}

TEST_F(GenesisListsTest, DataAccessesThroughTheKit) {
    // The high byte 0xA5 is at 0x300 and the low byte 0x5A at 0x301, so the odd byte read into D0
    // gives 0x5A.
    Word(0x300, 0xA55A);
    Code(0x200, {
        0x1038, 0x0301,           // move.b (0x0301).w,d0   direct odd byte
        0x3238, 0x0300,           // move.w (0x0300).w,d1
        0x2439, 0x0040, 0x0000,   // move.l (0x400000).l,d2 unmapped
        0x3639, 0x009F, 0xFFFE,   // move.w (0x9FFFFE).l,d3 unmapped
        0x1839, 0x009F, 0xFFFF,   // move.b (0x9FFFFF).l,d4 unmapped
        0x31FC, 0x1234, 0x0300,   // move.w #0x1234,(0x0300).w  dropped
        0x3A38, 0x0300,           // move.w (0x0300).w,d5
        0x2C39, 0x12FF, 0x0000,   // move.l (0x12FF0000).l,d6 24-bit cut, handler twice
        0x1E39, 0x00E1, 0x0003,   // move.b (0xE10003).l,d7 mirror
        0x2279, 0x00C0, 0x0004,   // movea.l (0xC00004).l,a1 two status reads
        0x60FE,
    });
    MainCPUInit(0);
    WorkRAMWriteLong(0xFF0000, 0x11223344);
    MainCPUExec(1000);
    EXPECT_EQ(maincpu.data_regs[0], 0x5Au);
    EXPECT_EQ(maincpu.data_regs[1], 0xA55Au);
    // Unmapped reads give all ones in the width of the access. The word and byte loads leave the
    // rest of the register at the zero set by the reset, hence 0xFFFF and 0xFF.
    EXPECT_EQ(maincpu.data_regs[2], 0xFFFFFFFFu);
    EXPECT_EQ(maincpu.data_regs[3], 0xFFFFu);
    EXPECT_EQ(maincpu.data_regs[4], 0xFFu);
    // The write to 0x300 had no entry to go to, so D5 reads the same word as D1 did before it.
    EXPECT_EQ(maincpu.data_regs[5], 0xA55Au);
    EXPECT_EQ(maincpu.data_regs[6], 0x11223344u);
    // 0xE10003 mirrors offset 3, the last byte of 0x11223344.
    EXPECT_EQ(maincpu.data_regs[7], 0x44u);
    // A long through a handler is two word calls, each a status read that
    // moves bits 0x328: the halves differ in exactly those bits.
    const uint32_t a1 = maincpu.address_regs[1];
    EXPECT_EQ((a1 >> 16) ^ (a1 & 0xFFFF), 0x0328u);
    // The low half of A1 comes from the second read, so the status still holds what that read
    // returned: the bits move before the value is handed back, not after.
    EXPECT_EQ(vdp.status & 0x328, (a1 & 0x328));
}

TEST_F(GenesisListsTest, WritesReachWorkRamAndItsMirrors) {
    Code(0x200, {
        0x23FC, 0xDEAD, 0xBEEF, 0x00FF, 0x0010,   // move.l #0xDEADBEEF,(0xFF0010).l
        0x13FC, 0x0077, 0x00E0, 0x0021,           // move.b #0x77,(0xE00021).l
        0x60FE,
    });
    MainCPUInit(0);
    MainCPUExec(500);
    // The long arrives as two word writes, high word first, at 0xFF0010 and 0xFF0012.
    EXPECT_EQ(WorkRAMReadWord(0xFF0010, nullptr), 0xDEADu);
    EXPECT_EQ(WorkRAMReadWord(0xFF0012, nullptr), 0xBEEFu);
    EXPECT_EQ(WorkRAMReadByte(0xFF0021, nullptr), 0x77u);
}

TEST_F(GenesisListsTest, CodeRunsFromWorkRamButNotFromItsMirror) {
    Code(0x200, {0x4EF9, 0x00FF, 0x0100});   // jmp (0xFF0100).l
    MainCPUInit(0);
    // Written after MainCPUInit and as host values, because work RAM takes no part in the
    // conversion of the image.
    WorkRAMWriteWord(0xFF0100, 0x7007, nullptr);   // moveq #7,d0
    WorkRAMWriteWord(0xFF0102, 0x4EF9, nullptr);   // jmp (0xE00200).l
    WorkRAMWriteWord(0xFF0104, 0x00E0, nullptr);
    WorkRAMWriteWord(0xFF0106, 0x0200, nullptr);
    // 0xFF0200 and 0xE00200 are the same byte of work RAM for data. If the fetch list covered the
    // mirror, the jump would run this MOVEQ and D1 would become 9.
    WorkRAMWriteWord(0xFF0200, 0x7209, nullptr);   // moveq #9,d1 (not fetchable at 0xE00200)
    MainCPUExec(500);
    EXPECT_EQ(maincpu.data_regs[0], 7u);
    EXPECT_EQ(maincpu.data_regs[1], 0u);
    EXPECT_EQ(maincpu.pc & 0xFFFFFF, 0xE00200u);
    // A second slice starts with the PC already outside the fetch list; it must neither move on
    // nor run the word there.
    MainCPUExec(500);
    EXPECT_EQ(maincpu.pc & 0xFFFFFF, 0xE00200u);
    EXPECT_EQ(maincpu.data_regs[1], 0u);
}

}  // namespace
