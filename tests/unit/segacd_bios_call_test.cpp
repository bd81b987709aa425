// The BIOS entry patch, the BIOS-call handler's functions and the CD time
// routines.
#include "segacd_fixture.h"

#include "segacd/bios_call.h"
#include "segacd/cd_drive.h"
#include "segacd/cd_memory.h"
#include "video/osd.h"

namespace {

// Calls the BIOS handler directly on a booted machine. SetUp plants three entry addresses in
// PRG-RAM and patches them; each test then sets sub CPU registers, uses Call and inspects
// registers, PRG-RAM and the cd state. No sub CPU instruction has to run for this.
class BiosCallTest : public SegaCDTest {
protected:
    void SetUp() override {
        SegaCDTest::SetUp();
        Boot("cd_idle");
        // CDBiosPatch reads the entry addresses from these three longs, so they must be in place
        // before it runs. In this order they become bios_entry[0], [1] and [2].
        PrgPutLong(0x5F24, kCdbios);
        PrgPutLong(0x5F1E, kCdboot);
        PrgPutLong(0x5F18, kBuram);
        CDBiosPatch();
        // Drops anything pending from the boot, so a test sees only the interrupts its own call
        // raises.
        subcpu.irq_pending = 0;
    }
    // A call at `entry` with function code d0.
    static void Call(uint32_t entry, uint32_t d0) {
        // The handler tells which entry was called from the program counter, so it is set before
        // the call.
        SubCPUSetPC(entry);
        SubCPUSetDReg(0, d0);
        CDBiosCall();
    }
    static constexpr uint32_t kCdbios = 0x1000;
    static constexpr uint32_t kCdboot = 0x1100;
    static constexpr uint32_t kBuram = 0x1200;
};

TEST(CDTimeTest, ByteToBcd) {
    // Only the low byte counts, so 0x10A is taken as 10 and gives 0x10. Values from 100 up do not
    // fit two digits and give 0.
    const uint32_t kCases[][2] = {{0, 0x00}, {9, 0x09}, {45, 0x45}, {99, 0x99}, {100, 0}, {0x10A, 0x10}, {255, 0}};
    for (const auto& c : kCases) EXPECT_EQ(CDByteToBcd(c[0]), c[1]) << c[0];
}

TEST(CDTimeTest, LbaToMsf) {
    // The result adds the 150-sector lead-in, two seconds at 75 sectors each, and packs minute,
    // second and frame as BCD above a zero byte. For 4350 the sum is 4500, exactly one minute:
    // 0x01000000.
    const uint32_t kCases[][2] = {{0, 0x00020000},    {16, 0x00021600},     {75, 0x00030000},
                                  {4350, 0x01000000}, {333000, 0x74020000}, {74, 0x00027400}};
    for (const auto& c : kCases) EXPECT_EQ(CDLbaToMsf(c[0]), c[1]) << c[0];
}

TEST_F(BiosCallTest, PatchWritesTrapWordAndReturnAtEachEntry) {
    for (uint32_t e : {kCdbios, kCdboot, kBuram}) {
        EXPECT_EQ(PrgWord(e), 0xFFFFu) << std::hex << e;
        // 0x4E75 is the 68000's RTS, so the routine returns to its caller once the trap word has
        // been handled.
        EXPECT_EQ(PrgWord(e + 2), 0x4E75u) << std::hex << e;
    }
    EXPECT_EQ(cd.bios_entry[0], kCdbios);
    EXPECT_EQ(cd.bios_entry[1], kCdboot);
    EXPECT_EQ(cd.bios_entry[2], kBuram);
}

TEST_F(BiosCallTest, EntriesOutsidePrgRamAreRecordedButNotWritten) {
    PrgPutLong(0x5F24, 0x7FFFE);   // its four bytes would reach past PRG-RAM
    PrgPutLong(0x5F1E, 0x1301);    // odd
    PrgPutLong(0x5F18, 0x00FF0000);
    // Known words at the targets show whether the patch wrote there.
    PrgPut(0x1300, {0x1111, 0x2222});
    PrgPut(0x7FFFE, {0x3333});
    CDBiosPatch();
    EXPECT_EQ(cd.bios_entry[0], 0x7FFFEu);
    EXPECT_EQ(cd.bios_entry[1], 0x1301u);
    EXPECT_EQ(cd.bios_entry[2], 0x00FF0000u);
    EXPECT_EQ(PrgWord(0x7FFFE), 0x3333u);
    EXPECT_EQ(PrgWord(0x1300), 0x1111u);
    EXPECT_EQ(PrgWord(0x1302), 0x2222u);
}

TEST_F(BiosCallTest, UnknownCodeAndOtherEntriesChangeNothing) {
    // D0 = 0x1234 acts as code 0x34, which does nothing.
    SubCPUSetSR(0x2701);
    // The entries other than kCdbios get code 0x80, which clears carry at kCdbios; the unchanged
    // status register shows that the entry decides.
    for (uint32_t entry : {kCdbios, kCdboot, kBuram, 0x4444u}) {
        Call(entry, entry == kCdbios ? 0x1234 : 0x80);
        EXPECT_EQ(subcpu.sr, 0x2701) << std::hex << entry;
        EXPECT_EQ(subcpu.data_regs[0], entry == kCdbios ? 0x1234u : 0x80u);
        EXPECT_EQ(subcpu.irq_pending, 0);
    }
}

TEST_F(BiosCallTest, RecordsTheSectorRequest) {
    // A0 points to two longs, the first sector and the number of sectors.
    SubCPUSetAReg(0, 0x3000);
    PrgPutLong(0x3000, 16);
    PrgPutLong(0x3004, 3);
    SubCPUSetSR(0x2701);
    Call(kCdbios, 0x20);
    EXPECT_EQ(cd.sector, 16u);
    EXPECT_EQ(cd.sector_count, 3u);
    EXPECT_EQ(subcpu.sr, 0x2701) << "carry unchanged";
}

TEST_F(BiosCallTest, CarryClearingCodes) {
    for (uint32_t code : {0x80u, 0x8Au, 0x18Au}) {
        // Extend and carry are both set, and only carry may go: 0x2711 becomes 0x2710. Code 0x18A
        // acts as 0x8A, since the low byte alone is used.
        SubCPUSetSR(0x2711);
        Call(kCdbios, code);
        EXPECT_EQ(subcpu.sr, 0x2710) << std::hex << code;
    }
}

TEST_F(BiosCallTest, StatusBlockAfterTheEntry) {
    cd.sector = 16;
    // Fills the 32 bytes of the block with a non-zero pattern, so the zeros expected below must
    // have been written.
    for (uint32_t o = 4; o < 36; o += 2) PrgPut(kCdbios + o, {0xEEEE});
    SubCPUSetAReg(7, 0x7F000);
    SubCPUSetSR(0x2701);
    Call(kCdbios, 0x81);
    const uint32_t b = kCdbios + 4;
    EXPECT_EQ(subcpu.address_regs[0], b);
    // Words 4 and 5 hold the time of sector 16, 0x00021600.
    const uint32_t expected[16] = {0x0000, 0x0021, 0, 0, 0x0002, 0x1600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(PrgWord(b + 2 * i), expected[i]) << i;
    EXPECT_EQ(PrgWord(kCdbios), 0xFFFFu) << "the entry itself stays patched";
    EXPECT_EQ(subcpu.sr, 0x2701);
}

TEST_F(BiosCallTest, StatusBlockIsNotWrittenPastPrgRam) {
    PrgPutLong(0x5F24, 0x7FFF0);
    CDBiosPatch();
    PrgPut(0x7FFF4, {0x5555});
    // The block would run from 0x7FFF4 to 0x80013, past the end of PRG-RAM. It is skipped whole,
    // even the words that would fit, but A0 still receives its address.
    Call(0x7FFF0, 0x81);
    EXPECT_EQ(subcpu.address_regs[0], 0x7FFF4u);
    EXPECT_EQ(PrgWord(0x7FFF4), 0x5555u);
}

TEST_F(BiosCallTest, TrackStartGivesTwoSecondsAndShowsTheTrack) {
    osd.timer = 0;
    // Only the low word is the track number, so 0x12340003 means track 3.
    SubCPUSetDReg(1, 0x12340003);
    Call(kCdbios, 0x83);
    EXPECT_EQ(subcpu.data_regs[0], 0x00020000u);
    EXPECT_STREQ(osd.text, "FALIED TO GET START OF TRACK 3");
    EXPECT_EQ(osd.timer, kOSDFrames);
}

TEST_F(BiosCallTest, CurrentTimeWithTheLowBitsOfSubByte4) {
    cd.sector = 16;
    // The low three bits of 0x0D are 5, and they fill the byte that the packed time leaves free.
    cd.sub_regs[0x04] = 0x0D;
    SubCPUSetSR(0x2701);
    Call(kCdbios, 0x8B);
    EXPECT_EQ(subcpu.data_regs[0], 0x00021605u);
    EXPECT_EQ(subcpu.sr, 0x2700);
}

TEST_F(BiosCallTest, TransferOfNoSectors) {
    cd.sector = 0;
    cd.sector_count = 0;
    cd.sub_regs[0x04] = 0x02;
    SubCPUSetAReg(0, 0x4000);
    SubCPUSetAReg(1, 0x5000);
    SubCPUSetAReg(7, 0x7F000);
    SubCPUSetSR(0x2701);
    // With a count of zero no device is opened and A0 stays, yet the four-byte time is still
    // stored through A1 and both interrupts are raised.
    Call(kCdbios, 0x8C);
    EXPECT_EQ(subcpu.address_regs[0], 0x4000u);
    EXPECT_EQ(subcpu.address_regs[1], 0x5004u);
    EXPECT_EQ(PrgWord(0x5000), 0x0002u);
    EXPECT_EQ(PrgWord(0x5002), 0x0002u);
    EXPECT_EQ(subcpu.sr, 0x2700);
    EXPECT_EQ(subcpu.irq_pending, (1 << 5) | (1 << 4)) << "kind 6 (level 5) and kind 5 (level 4)";
    EXPECT_EQ(headless_cd.opens, 0);
}

TEST_F(BiosCallTest, TransferStoresSectorsInSubCPUOrder) {
    headless_cd.disc_present = true;
    headless_cd.image.resize(20 * kCDSectorBytes);
    // i * 7 repeats from sector to sector because 7 * 2048 is a multiple of 256. Adding the sector
    // number makes equal offsets in different sectors differ.
    for (size_t i = 0; i < headless_cd.image.size(); ++i) headless_cd.image[i] = static_cast<uint8_t>(i * 7 + i / 2048);
    cd.sector = 16;
    cd.sector_count = 2;
    const uint32_t a0 = 0x10000;
    SubCPUSetAReg(0, a0);
    SubCPUSetAReg(1, 0x5000);
    Call(kCdbios, 0x8C);
    EXPECT_EQ(subcpu.address_regs[0], a0 + 2 * kCDSectorStride);
    ASSERT_EQ(headless_cd.seeks.size(), 2u);
    EXPECT_EQ(headless_cd.seeks[0], 16u * 2048);
    EXPECT_EQ(headless_cd.seeks[1], 17u * 2048);
    EXPECT_EQ(headless_cd.closes, 2);
    for (uint32_t s = 0; s < 2; ++s) {
        // Each sector occupies one stride in memory, with its data starting at a fixed offset
        // inside it.
        const uint32_t base = a0 + kCDSectorDataOffset + s * kCDSectorStride;
        for (uint32_t b : {0u, 1u, 2u, 1001u, 2047u}) {
            EXPECT_EQ(CDSubBusReadByte(base + b), headless_cd.image[(16 + s) * 2048 + b]) << s << ":" << b;
        }
    }
    // The stored time is that of the first sector, 16, not of the last one read.
    EXPECT_EQ(PrgWord(0x5000), 0x0002u);
    EXPECT_EQ(PrgWord(0x5002), 0x1600u);
}

TEST_F(BiosCallTest, SectorsThatDoNotFitAreNotStored) {
    headless_cd.disc_present = true;
    // The disc holds no zeros, so zeros in memory later mean that nothing was stored.
    headless_cd.image.assign(4 * kCDSectorBytes, 0xAB);
    cd.sector = 0;
    cd.sector_count = 1;
    // 0x7FA00 + 288 + 2048 lies past the end of PRG-RAM.
    SubCPUSetAReg(0, 0x7FA00);
    SubCPUSetAReg(1, 0x5000);
    Call(kCdbios, 0x8C);
    EXPECT_EQ(subcpu.address_regs[0], 0x7FA00u + kCDSectorStride);
    // 0x7FA00 + 288 is 0x7FB20, where the data would begin. A sector that does not fit is not
    // stored in part, though A0 advances all the same.
    EXPECT_EQ(PrgWord(0x7FB20), 0u);
    EXPECT_EQ(PrgWord(0x7FFFE), 0u);
    EXPECT_EQ(headless_cd.opens, 1) << "the sector is still read";
    // In 2M mode word RAM above 0x0C0000 has no memory for the sub CPU.
    SubCPUSetAReg(0, 0x0C0000);
    // The count is still 1 from above: a transfer does not use up the request.
    Call(kCdbios, 0x8C);
    EXPECT_EQ(subcpu.address_regs[0], 0x0C0000u + kCDSectorStride);
}

}  // namespace
