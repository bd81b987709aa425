// The VDP's port handlers: command words, data port, auto-increment, reads by
// access code, memory address masks, registers and their derived values.
#include <gtest/gtest.h>

#include <cstring>

#include "config.h"
#include "video/palette.h"
#include "video/vdp.h"

namespace {

// Sends words and bytes to the VDP's ports and compares what they leave in the global vdp state,
// its three memories and the palette's dirty flags. Command turns an access code and address into
// two control words, Reg builds a register write, and Data and ReadData then use the target so
// selected. The control port remembers a pending first word, so the meaning of a control write
// depends on what came before it. The fixture therefore rebuilds the state for each test. Where a
// test needs an auto-increment, register 15 is set before the command, because a register write
// resets the access code.
constexpr uint32_t kData = 0xC00000;
constexpr uint32_t kControl = 0xC00004;
constexpr uint32_t kHV = 0xC00008;

void Control(uint16_t v) { VDPPortWriteWord(kControl, v, nullptr); }
void Data(uint16_t v) { VDPPortWriteWord(kData, v, nullptr); }
uint16_t ReadData() { return static_cast<uint16_t>(VDPPortReadWord(kData, nullptr)); }
// Example: Reg(15, 2) sends 0x8F02. v must fit in eight bits, or it would spill into the register
// number. The port must also be idle, since after a first command word the same value is taken as
// the second half of that command.
void Reg(int n, int v) { Control(static_cast<uint16_t>(0x8000 | (n << 8) | v)); }

// The two command words for an access code (CD5-CD0) and a 16-bit address:
// CD1-CD0 and A13-A0 in the first, CD5-CD2 in bits 7-4 and A15-A14 in bits
// 1-0 of the second.
void Command(int code, uint32_t address) {
    // Command(5, 0xC000) sends 0x4000 and then 0x0013. A code whose low two bits are 10 would give
    // a first word of register form, so this helper cannot express it; the codes used here all end
    // in 00, 01 or 11.
    Control(static_cast<uint16_t>(((code & 3) << 14) | (address & 0x3FFF)));
    Control(static_cast<uint16_t>(((code & 0x3C) << 2) | ((address >> 14) & 3)));
}

// Write codes are odd and read codes even. The CRAM pair is 3 and 8, so a read code cannot be had
// by clearing bit 0 of the write code.
constexpr int kVramWrite = 1, kCramWrite = 3, kVsramWrite = 5;
constexpr int kVramRead = 0, kVsramRead = 4, kCramRead = 8;

// Gives each test a new VDP with zeroed memories, so an untouched word can be expected to read 0.
class VdpPort : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before VDPInit, which takes the system from here: InitLeavesKnownState expects
        // vdp_system to be 1.
        config.system = 1;
        VDPInit();
        // Has to follow VDPInit, because the three memory pointers are null after VDPFree and
        // exist again only once it has run.
        std::memset(vdp.vram, 0, kVramSize);
        std::memset(vdp.cram, 0, kCramSize);
        std::memset(vdp.vsram, 0, kVsramSize);
        // InitLeavesKnownState makes no claim about code and address, so they are set by hand to
        // give every test the same start.
        vdp.code = 0;
        vdp.address = 0;
        // The palette is a separate global, so flags set by an earlier test would otherwise spoil
        // the tests that count marked entries.
        std::memset(palette.dirty, 0, sizeof(palette.dirty));
    }
    void TearDown() override { VDPFree(); }
};

TEST_F(VdpPort, InitLeavesKnownState) {
    EXPECT_EQ(vdp.status, 0x200);
    EXPECT_EQ(vdp.write_pending, 0);
    EXPECT_EQ(vdp.dma_mode, 0);
    for (int r : vdp.regs) EXPECT_EQ(r, 0);
    // The bases are unsigned, so a sum of 0 means that each is 0 as long as the total does not
    // wrap.
    EXPECT_EQ(vdp.plane_a + vdp.plane_b + vdp.window + vdp.sprite_table + vdp.hscroll_table, 0u);
    EXPECT_EQ(vdp_system, 1);
}

TEST_F(VdpPort, FreeLeavesMemoriesAbsent) {
    VDPFree();
    EXPECT_EQ(vdp.vram, nullptr);
    EXPECT_EQ(vdp.cram, nullptr);
    EXPECT_EQ(vdp.vsram, nullptr);
    VDPInit();  // for TearDown
}

TEST_F(VdpPort, FirstWriteAfterSimpleCommand) {
    Reg(15, 2);
    // 0x4000 carries CD1-CD0 = 01 and address bits of 0. Only the second word completes the
    // command, which the pending flag shows.
    Control(0x4000);
    EXPECT_EQ(vdp.write_pending, 1);
    Control(0x0000);
    EXPECT_EQ(vdp.write_pending, 0);
    EXPECT_EQ(vdp.code, 1);
    EXPECT_EQ(vdp.address, 0u);
    Data(0x1234);
    // vram is indexed in words while vdp.address counts bytes, so one write with increment 2 fills
    // word 0 and leaves the address at 2.
    EXPECT_EQ(vdp.vram[0], 0x1234);
    EXPECT_EQ(vdp.address, 2u);
}

// The two control words as sent, with the code and the address they must produce together.
struct CommandCase {
    uint16_t first, second;
    int code;
    uint32_t address;
};

TEST_F(VdpPort, CommandWordsDecodeCodeAndAddress) {
    // Worked case 0x4000, 0x0083: bits 7-4 of the second word are 8, which gives CD5 (0x20), and
    // the first word adds 1, so the code is 0x21. Bits 1-0 are 3, which gives 3 << 14 = 0xC000.
    const CommandCase cases[] = {
        {0x4000, 0x0000, 0x01, 0x0000},  // VRAM write 0
        {0xC000, 0x0000, 0x03, 0x0000},  // CRAM write 0
        {0x4000, 0x0010, 0x05, 0x0000},  // VSRAM write 0
        {0x0000, 0x0000, 0x00, 0x0000},  // VRAM read 0
        {0x0000, 0x0010, 0x04, 0x0000},  // VSRAM read 0
        {0x0000, 0x0020, 0x08, 0x0000},  // CRAM read 0
        {0x7FFF, 0x0003, 0x01, 0xFFFF},  // VRAM write 0xFFFF
        {0x6000, 0x0002, 0x01, 0xA000},  // VRAM write 0xA000
        {0x4000, 0x0083, 0x21, 0xC000},  // VRAM write with CD5 (length 0: no transfer)
        {0xC000, 0xFF00, 0x03, 0x0000},  // top bits of the second word are ignored
    };
    // The cases share one VDP without a reset. That works because a full command replaces both
    // code and address and leaves nothing pending.
    for (const auto& c : cases) {
        Control(c.first);
        Control(c.second);
        EXPECT_EQ(vdp.code, c.code) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(vdp.address, c.address) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(vdp.write_pending, 0);
    }
}

TEST_F(VdpPort, FirstWordKeepsHighAddressBitsUntilSecond) {
    Command(kVramWrite, 0xC000);
    // The first word replaces the low 14 address bits at once: 0x0123 joins the 0xC000 left by the
    // previous command. A15-A14 change only when the second word arrives.
    Control(0x4123);
    EXPECT_EQ(vdp.write_pending, 1);
    EXPECT_EQ(vdp.address, 0xC123u);
    EXPECT_EQ(vdp.code, 1);
    Control(0x0000);
    EXPECT_EQ(vdp.address, 0x0123u);
}

TEST_F(VdpPort, SecondWordClearsBitsAboveSixteen) {
    Reg(15, 4);
    // 0xFFFE + 4 = 0x10002, so the stored address can exceed 16 bits.
    Command(kVramWrite, 0xFFFE);
    Data(0);
    EXPECT_EQ(vdp.address, 0x10002u);  // auto-increment does not wrap
    // The first word clears the low 14 bits and leaves bit 16 standing. Only the second word
    // brings the address back into the 64K range.
    Control(0x4000);
    EXPECT_EQ(vdp.address, 0x10000u);
    Control(0x0000);
    EXPECT_EQ(vdp.address, 0u);
}

TEST_F(VdpPort, RegisterWriteWhileIdle) {
    Command(kCramWrite, 0x0040);
    Control(0x8F02);
    EXPECT_EQ(vdp.regs[15], 2);
    // The register write drops the CRAM write code but keeps the address. Data sent after a
    // register write thus needs a new command first.
    EXPECT_EQ(vdp.code, 0);
    EXPECT_EQ(vdp.address, 0x40u);
    EXPECT_EQ(vdp.write_pending, 0);
}

TEST_F(VdpPort, RegisterFormAfterFirstWordIsSecondWord) {
    // With this word pending, the next one is not examined for the register form, so register 15
    // stays 0.
    Control(0x4000);
    Control(0x8F02);
    EXPECT_EQ(vdp.regs[15], 0);
    EXPECT_EQ(vdp.code, 1);           // CD5-CD2 from bits 7-4 (0)
    EXPECT_EQ(vdp.address, 0x8000u);  // A15-A14 from bits 1-0 (10)
    EXPECT_EQ(vdp.dma_mode, 0);
}

TEST_F(VdpPort, AnyReadReturnsToIdle) {
    using Read = void (*)();
    // Lambdas without captures convert to plain function pointers, which lets one table mix word
    // and byte accesses. The last two entries are data port writes, which must end the pending
    // state as well.
    const Read reads[] = {
        [] { VDPPortReadWord(0xC00004, nullptr); },
        [] { VDPPortReadWord(0xC00006, nullptr); },
        [] { VDPPortReadByte(0xC00004, nullptr); },
        [] { VDPPortReadByte(0xC00007, nullptr); },
        [] { VDPPortReadByte(0xC00001, nullptr); },
        [] { VDPPortReadWord(0xC00000, nullptr); },
        [] { VDPPortWriteWord(0xC00002, 0, nullptr); },
        [] { VDPPortWriteByte(0xC00003, 0, nullptr); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        // Cleared directly and not through the port, so that the pending logic under test is not
        // touched and a 2 left by the previous round cannot pass for success.
        vdp.regs[15] = 0;
        Control(0x4000);
        reads[i]();
        EXPECT_EQ(vdp.write_pending, 0) << i;
        // This word tells the two states apart: idle, it loads register 15; with a first word
        // pending, it would complete the command and leave the register at 0.
        Control(0x8F02);
        EXPECT_EQ(vdp.regs[15], 2) << "access " << i << " left a pending first word";
    }
}

TEST_F(VdpPort, OddVramWordWriteSwapsBytes) {
    Command(kVramWrite, 0x0101);
    // Bit 0 of the address does not move the write to another word. It swaps the two bytes within
    // word 0x80.
    Data(0x1234);
    EXPECT_EQ(vdp.vram[0x100 / 2], 0x3412);
}

TEST_F(VdpPort, VramByteWritesLandInHostOrderedStorage) {
    // A known starting value shows which half is replaced and that the other half survives.
    vdp.vram[0x100 / 2] = 0x5566;
    Command(kVramWrite, 0x0100);
    // The port's parity is set against the address's parity on purpose. The VDP address picks the
    // byte: even 0x100 goes to the low half of the word, odd 0x101 to the high half.
    VDPPortWriteByte(0xC00001, 0xAB, nullptr);
    EXPECT_EQ(vdp.vram[0x100 / 2], 0x55AB);
    Command(kVramWrite, 0x0101);
    VDPPortWriteByte(0xC00000, 0xCD, nullptr);
    EXPECT_EQ(vdp.vram[0x100 / 2], 0xCDAB);
}

TEST_F(VdpPort, ByteWritesToOtherMemoriesStoreNothingButAdvance) {
    Reg(15, 2);
    Command(kCramWrite, 0x0000);
    VDPPortWriteByte(0xC00000, 0xEE, nullptr);
    EXPECT_EQ(vdp.cram[0], 0);
    // The increment takes place although nothing was stored, so a run of byte writes still moves
    // through the address range.
    EXPECT_EQ(vdp.address, 2u);
    Command(kVsramWrite, 0x0000);
    VDPPortWriteByte(0xC00000, 0xEE, nullptr);
    EXPECT_EQ(vdp.vsram[0], 0);
    EXPECT_EQ(vdp.address, 2u);
}

TEST_F(VdpPort, AutoIncrementSteps) {
    // Three word writes of 0x1122, 0x3344, 0x5566 from address 0.
    struct Case { int increment; uint32_t end; uint16_t words[4]; };
    // Increment 4 writes at addresses 0, 4 and 8, which are words 0, 2 and 4; the third value
    // falls outside the four words compared. Increment 0 writes word 0 three times and the last
    // value stays.
    const Case cases[] = {
        {2, 6, {0x1122, 0x3344, 0x5566, 0x0000}},
        {0, 0, {0x5566, 0x0000, 0x0000, 0x0000}},
        {4, 12, {0x1122, 0x0000, 0x3344, 0x0000}},
        // Address 1 stores the swapped value over word 0, address 2 is word 1.
        {1, 3, {0x4433, 0x5566, 0x0000, 0x0000}},
        {3, 9, {0x1122, 0x4433, 0x0000, 0x5566}},  // address 3: word 1 swapped; 6: word 3
    };
    for (const auto& c : cases) {
        // Values left by the previous increment would otherwise show up in words that this case
        // must leave at 0.
        std::memset(vdp.vram, 0, kVramSize);
        // Setting register 15 after the command would clear the write code, and the three data
        // words would not reach VRAM.
        Reg(15, c.increment);
        Command(kVramWrite, 0x0000);
        Data(0x1122);
        Data(0x3344);
        Data(0x5566);
        EXPECT_EQ(vdp.address, c.end) << c.increment;
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(vdp.vram[w], c.words[w]) << "increment " << c.increment << " word " << w;
    }
}

TEST_F(VdpPort, ReadsByWholeCode) {
    // Each memory gets its own value at its own address, so a read that picks the wrong memory
    // cannot match by accident.
    Reg(15, 2);
    Command(kVramWrite, 0x2000);
    Data(0xAAAA);
    Data(0xBBBB);
    Command(kCramWrite, 0x0010);
    Data(0x0EEE);
    Command(kVsramWrite, 0x0006);
    Data(0x03FF);

    struct Case { int code; uint32_t address; uint16_t expected; };
    // The masked cases reach the same word by another address: 0x90 & 0x7E = 0x10 and 0x86 & 0x7E
    // = 0x06.
    const Case cases[] = {
        {kVramRead, 0x2000, 0xAAAA},
        {kVramRead, 0x2002, 0xBBBB},
        {kVramRead, 0x2003, 0xBBBB},   // word reads ignore bit 0
        {kCramRead, 0x0010, 0x0EEE},
        {kCramRead, 0x0090, 0x0EEE},   // CRAM address & 0x7E
        {kVsramRead, 0x0006, 0x03FF},
        {kVsramRead, 0x0086, 0x03FF},  // VSRAM address & 0x7E
        {kVramWrite, 0x2000, 0},       // write codes read nothing
        {kCramWrite, 0x0010, 0},
        {kVsramWrite, 0x0006, 0},
        {0x20, 0x2000, 0},             // CD5 set: nothing
        {0x0C, 0x2000, 0},
    };
    for (const auto& c : cases) {
        Command(c.code, c.address);
        EXPECT_EQ(ReadData(), c.expected) << "code " << c.code << " address " << c.address;
        // This holds for the codes that return 0 too: the address advances whether or not a memory
        // was read.
        EXPECT_EQ(vdp.address, c.address + 2) << "reads advance by register 15";
    }
}

TEST_F(VdpPort, CramAndVsramAddressesMaskTo7E) {
    Command(kCramWrite, 0x00A2);  // & 0x7E = 0x22: entry 17
    Data(0x0222);
    EXPECT_EQ(vdp.cram[17], 0x0222);
    Command(kVsramWrite, 0x0102);  // & 0x7E = 0x02: word 1
    Data(0x0155);
    EXPECT_EQ(vdp.vsram[1], 0x0155);
}

TEST_F(VdpPort, VramWordAddressWrapsAt64K) {
    Reg(15, 2);
    Command(kVramWrite, 0xFFFE);
    Data(0x1111);
    // The address itself is now 0x10000. The wrap happens when the word is selected and not in the
    // counter.
    Data(0x2222);  // address 0x10000 selects word 0
    EXPECT_EQ(vdp.vram[0x7FFF], 0x1111);
    EXPECT_EQ(vdp.vram[0], 0x2222);
}

TEST_F(VdpPort, VsramWordsAbove39DoNotExist) {
    Reg(15, 2);
    Command(kVsramWrite, 0x0000);
    // The 64 writes cover the whole range that the 0x7E mask can reach. Writes 40 to 63 must be
    // dropped and not folded back, or the first words would hold later values.
    for (int i = 0; i < 64; ++i) Data(static_cast<uint16_t>(0x100 + i));
    for (int i = 0; i < kVsramWords; ++i) EXPECT_EQ(vdp.vsram[i], 0x100 + i);
    for (int word = 40; word < 64; ++word) {
        Command(kVsramRead, static_cast<uint32_t>(word * 2));
        EXPECT_EQ(ReadData(), 0) << word;
    }
    Command(kVsramRead, 39 * 2);
    EXPECT_EQ(ReadData(), 0x100 + 39);
}

TEST_F(VdpPort, CramWriteMarksExactlyItsEntry) {
    Command(kCramWrite, 0x0022);
    Data(0x0E00);
    // Byte address 0x22 is entry 17. A neighbour marked by mistake would fail here as well as a
    // missing mark.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette.dirty[i], i == 17 ? 1 : 0) << i;
}

TEST_F(VdpPort, StatusReadsToggleTheirBits) {
    // The bits flip before the value is returned, so the first read gives 0x200 ^ 0x328 = 0x128
    // and the second gives 0x200 again.
    const uint32_t first = VDPPortReadWord(0xC00004, nullptr);
    const uint32_t second = VDPPortReadWord(0xC00006, nullptr);
    EXPECT_EQ(first, 0x200u ^ 0x328u);
    EXPECT_EQ(first ^ second, 0x328u);

    vdp.status = 0x200;
    // A byte read flips only the bits in the half it returns. From 0x128 the next even read gives
    // 0x228, hence 0x02, and the odd read after it gives 0x200, hence 0x00.
    EXPECT_EQ(VDPPortReadByte(0xC00004, nullptr), 0x01u);  // 0x200 ^ 0x300 = 0x100
    EXPECT_EQ(vdp.status, 0x100);
    EXPECT_EQ(VDPPortReadByte(0xC00007, nullptr), 0x28u);  // low byte toggles 0x20, 0x08
    EXPECT_EQ(vdp.status, 0x128);
    EXPECT_EQ(VDPPortReadByte(0xC00006, nullptr), 0x02u);
    EXPECT_EQ(VDPPortReadByte(0xC00005, nullptr), 0x00u);
    EXPECT_EQ(vdp.status, 0x200);
}

TEST_F(VdpPort, StatusReadsShowFrameBits) {
    vdp.status = 0x200 | 0x80 | 0x04 | 0x02;
    // The mask 0x96 leaves out the toggling bits 0x20 and 0x08, so the result does not depend on
    // how many reads came before. Bit 0x10 is in the mask to show that it stays clear.
    EXPECT_EQ(VDPPortReadWord(0xC00004, nullptr) & 0x96u, 0x86u);
    EXPECT_EQ(VDPPortReadByte(0xC00005, nullptr) & 0x96u, 0x86u);
}

TEST_F(VdpPort, HVCounterPorts) {
    // The ports return the stored counter unchanged: even bytes give its high half, odd bytes its
    // low half.
    vdp.hv_counter = 0xE593;
    EXPECT_EQ(VDPPortReadWord(kHV, nullptr), 0xE593u);
    EXPECT_EQ(VDPPortReadWord(0xC0000A, nullptr), 0xE593u);
    EXPECT_EQ(VDPPortReadByte(0xC00008, nullptr), 0xE5u);
    EXPECT_EQ(VDPPortReadByte(0xC0000A, nullptr), 0xE5u);
    EXPECT_EQ(VDPPortReadByte(0xC00009, nullptr), 0x93u);
    EXPECT_EQ(VDPPortReadByte(0xC0000B, nullptr), 0x93u);
}

TEST_F(VdpPort, UnmappedPortAccessesAreAnsweredOrDropped) {
    vdp.status = 0x200;
    EXPECT_EQ(VDPPortReadWord(0xC0000C, nullptr), 0u);
    EXPECT_EQ(VDPPortReadWord(0xC00010, nullptr), 0u);
    EXPECT_EQ(VDPPortReadByte(0xC0001F, nullptr), 0u);
    EXPECT_EQ(VDPPortReadByte(0xC00002, nullptr), 0u);
    // The reads above must not have toggled anything, as a status port read would have done.
    EXPECT_EQ(vdp.status, 0x200);
    // Control-port bytes and writes past the ports change nothing.
    VDPPortWriteByte(0xC00004, 0x8F, nullptr);
    VDPPortWriteByte(0xC00005, 0x02, nullptr);
    VDPPortWriteWord(0xC00010, 0x8F02, nullptr);
    VDPPortWriteWord(0xC00008, 0x8F02, nullptr);
    EXPECT_EQ(vdp.regs[15], 0);
    EXPECT_EQ(vdp.write_pending, 0);
}

TEST_F(VdpPort, LongAccessesAreTwoWords) {
    Reg(15, 2);
    // The high word goes first, so one long write supplies a complete command and leaves the port
    // idle.
    VDPPortWriteLong(kControl, 0x40000000);  // command: VRAM write 0
    // The second half goes to 0xC00002, which is also the data port. Increment 2 puts the halves
    // in adjacent words.
    VDPPortWriteLong(kData, 0x11112222);
    EXPECT_EQ(vdp.vram[0], 0x1111);
    EXPECT_EQ(vdp.vram[1], 0x2222);
    VDPPortWriteLong(kControl, 0x00000000);  // VRAM read 0
    EXPECT_EQ(VDPPortReadLong(kData), 0x11112222u);
    vdp.hv_counter = 0x1234;
    EXPECT_EQ(VDPPortReadLong(kHV), 0x12341234u);        // 0xC00008 and 0xC0000A
    EXPECT_EQ(VDPPortReadLong(0xC0000A), 0x12340000u);  // 0xC0000C reads 0
}

struct BaseCase {
    int reg, value;
    // A pointer to member lets a single loop check a different base field for each register.
    uint32_t VDPState::*field;
    uint32_t expected;
};

TEST_F(VdpPort, TableBasesFromRegisters) {
    // The unused bits are masked before the shift. Register 2: (0xFF & 0x38) << 10 = 0xE000.
    // Register 4: (0xFA & 0x07) << 13 = 0x4000. Register 5: (0xFF & 0x7F) << 9 = 0xFE00.
    const BaseCase cases[] = {
        {2, 0x30, &VDPState::plane_a, 0xC000},
        {2, 0xFF, &VDPState::plane_a, 0xE000},
        {2, 0x07, &VDPState::plane_a, 0x0000},
        {3, 0x3E, &VDPState::window, 0xF800},
        {3, 0x3F, &VDPState::window, 0xF800},
        {3, 0x2C, &VDPState::window, 0xB000},
        {4, 0x07, &VDPState::plane_b, 0xE000},
        {4, 0xFA, &VDPState::plane_b, 0x4000},
        {5, 0x7F, &VDPState::sprite_table, 0xFE00},
        {5, 0xFF, &VDPState::sprite_table, 0xFE00},
        {5, 0x78, &VDPState::sprite_table, 0xF000},
        {13, 0x3F, &VDPState::hscroll_table, 0xFC00},
        {13, 0xFF, &VDPState::hscroll_table, 0xFC00},
        {13, 0x2E, &VDPState::hscroll_table, 0xB800},
    };
    for (const auto& c : cases) {
        Reg(c.reg, c.value);
        // The register keeps the raw value; masking affects just the derived base.
        EXPECT_EQ(vdp.regs[c.reg], c.value);
        EXPECT_EQ(vdp.*c.field, c.expected) << "register " << c.reg << " = " << c.value;
        EXPECT_LT(vdp.*c.field, kVramSize);
    }
}

// Register values and the inclusive column range they must give.
struct WindowCase {
    int r12, r17;
    int col_start, col_end;
};

TEST_F(VdpPort, WindowColumnsFromRegisters12And17) {
    // The low five bits of register 17 count pairs of columns: 0x85 gives 5 * 2 = 10. With bit 7
    // set the range runs from there to the last column, otherwise from 0 to 9. A count of 0 means
    // the full width. 0x9F gives start 62 and end 31, an empty range that code using these bounds
    // must accept.
    const WindowCase cases[] = {
        {0x81, 0x85, 10, 39}, {0x81, 0x05, 0, 9},  {0x81, 0x00, 0, 39}, {0x81, 0x80, 0, 39},
        {0x00, 0x85, 10, 31}, {0x00, 0x05, 0, 9},  {0x00, 0x00, 0, 31}, {0x00, 0x9F, 62, 31},
    };
    for (const auto& c : cases) {
        Reg(12, c.r12);
        Reg(17, c.r17);
        EXPECT_EQ(vdp.window_col_start, c.col_start) << c.r12 << " " << c.r17;
        EXPECT_EQ(vdp.window_col_end, c.col_end) << c.r12 << " " << c.r17;
    }
}

TEST_F(VdpPort, Register12RecomputesWindowColumns) {
    Reg(12, 0x81);
    Reg(17, 0x85);
    EXPECT_EQ(vdp.window_col_end, 39);
    // Register 17 is not written again, so the new end must come from its stored value.
    Reg(12, 0x00);
    EXPECT_EQ(vdp.window_col_start, 10);
    EXPECT_EQ(vdp.window_col_end, 31);
    Reg(17, 0x00);
    Reg(12, 0x01);
    EXPECT_EQ(vdp.window_col_end, 39);
}

TEST_F(VdpPort, WindowRowsFromRegister18) {
    struct Case { int r18, start, end; };
    // Rows count singly, against a last row of 27. A position of 0, or of 28 and more such as 0x9C
    // (28) and 0x9F (31), gives the full height, unlike the columns, where a start past the end is
    // kept.
    const Case cases[] = {
        {0x9C, 0, 27}, {0x00, 0, 27}, {0x85, 5, 27}, {0x05, 0, 4},
        {0x9F, 0, 27}, {0x1B, 0, 26}, {0x80, 0, 27}, {0x9B, 27, 27},
    };
    for (const auto& c : cases) {
        Reg(18, c.r18);
        EXPECT_EQ(vdp.window_row_start, c.start) << c.r18;
        EXPECT_EQ(vdp.window_row_end, c.end) << c.r18;
    }
}

TEST_F(VdpPort, InitKeepsWindowBounds) {
    Reg(17, 0x85);
    Reg(18, 0x05);
    VDPFree();
    VDPInit();
    // The register is 0 again, which would mean full width if it were evaluated. The bounds still
    // hold the values from before, until register 12, 17 or 18 is written.
    EXPECT_EQ(vdp.regs[17], 0);
    EXPECT_EQ(vdp.window_col_start, 10);
    EXPECT_EQ(vdp.window_row_end, 4);
}

TEST_F(VdpPort, Register1DisplayBitMarksWholePalette) {
    // 0x20 has bit 0x40 clear and must mark nothing; 0x64 has it set.
    Reg(1, 0x20);
    for (int flag : palette.dirty) EXPECT_EQ(flag, 0);
    Reg(1, 0x64);
    for (int flag : palette.dirty) EXPECT_EQ(flag, 1);
}

TEST_F(VdpPort, RegisterNumbers24To31ChangeNothing) {
    Reg(15, 2);
    Reg(2, 0x30);
    Reg(17, 0x85);
    Command(kCramWrite, 0x0040);
    // A structure copy also copies the memory pointers, so it cannot reveal changes in VRAM, CRAM
    // or VSRAM. It serves for the fields compared below.
    const VDPState before = vdp;
    for (int n = 24; n < 32; ++n) {
        // Both routes are tried: the control port and the direct call behind it.
        Control(static_cast<uint16_t>(0x8000 | (n << 8) | 0xFF));
        VDPWriteRegister(n, 0x7F);
    }
    EXPECT_EQ(0, std::memcmp(before.regs, vdp.regs, sizeof(vdp.regs)));
    // Writing an existing register would have reset the code to 0; a number without a register
    // must leave it alone.
    EXPECT_EQ(vdp.code, before.code);
    EXPECT_EQ(vdp.address, before.address);
    EXPECT_EQ(vdp.write_pending, before.write_pending);
    EXPECT_EQ(vdp.plane_a, before.plane_a);
    EXPECT_EQ(vdp.plane_b, before.plane_b);
    EXPECT_EQ(vdp.window, before.window);
    EXPECT_EQ(vdp.sprite_table, before.sprite_table);
    EXPECT_EQ(vdp.hscroll_table, before.hscroll_table);
    EXPECT_EQ(vdp.window_col_start, before.window_col_start);
    EXPECT_EQ(vdp.window_col_end, before.window_col_end);
    EXPECT_EQ(vdp.window_row_start, before.window_row_start);
    EXPECT_EQ(vdp.window_row_end, before.window_row_end);
    EXPECT_EQ(vdp.status, before.status);
    EXPECT_EQ(vdp.dma_mode, before.dma_mode);
    // The command still stands: the next data write goes to CRAM.
    Data(0x0123);
    EXPECT_EQ(vdp.cram[0x20], 0x0123);
}

TEST_F(VdpPort, RegisterValuesKeepEightBits) {
    // Called directly, because a control word has no room for a ninth bit.
    VDPWriteRegister(7, 0x13F);
    EXPECT_EQ(vdp.regs[7], 0x3F);
    Control(0x8AFF);
    EXPECT_EQ(vdp.regs[10], 0xFF);
    Control(0x9F12);  // 0x1F: register 31, none
    Control(0xB712);  // 0x37 & 0x1F = 23
    EXPECT_EQ(vdp.regs[23], 0x12);
}

}  // namespace
