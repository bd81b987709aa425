// The raw CD drive reader: the drive-letter rule, sector positioning, the
// zero-filled destination on every failure, the one interrupt per read, the
// track-start message, and the desktop device backend on a plain file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <initializer_list>
#include <unistd.h>

#include "config.h"
#include "core/sub_cpu.h"
#include "platform/cd_device.h"
#include "platform/headless.h"
#include "segacd/cd_drive.h"
#include "video/osd.h"

namespace {

// Calls per interrupt kind. It sits outside the fixture because the hook is a plain function
// pointer and cannot carry a test object.
int interrupts[8];
int CountInterrupt(int kind) {
    // The mask keeps the index inside the eight counters.
    ++interrupts[kind & 7];
    return 0;
}

class CDDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // config and the interrupt hook are globals, so both are saved before anything below
        // changes them and put back in TearDown.
        saved_config = config;
        saved_interrupt = subcpu_interrupt;
        HostUseBackend(&host_headless);
        HeadlessCDReset();
        ConfigSetDefaults();
        std::memset(interrupts, 0, sizeof interrupts);
        subcpu_interrupt = &CountInterrupt;
        // A non-zero fill, so zeros after a failed read were written by the reader.
        std::memset(buffer, 0xAA, sizeof buffer);
    }
    void TearDown() override {
        subcpu_interrupt = saved_interrupt;
        config = saved_config;
    }
    bool AllZero() const {
        for (uint8_t b : buffer)
            if (b != 0) return false;
        return true;
    }
    Config saved_config;
    int (*saved_interrupt)(int);
    uint8_t buffer[kCDSectorBytes];
};

TEST(CDDevicePathTest, LettersMapToFixedDevices) {
    // A letter's distance from A gives the number, in either case: 'd' is 3 and 'X' is 23. Y is
    // the exception and names /dev/cdrom.
    const struct {
        int letter;
        const char* path;
    } kCases[] = {{'Y', "/dev/cdrom"}, {'y', "/dev/cdrom"}, {'A', "/dev/sr0"},
                  {'d', "/dev/sr3"},   {'X', "/dev/sr23"},  {'Z', "/dev/sr25"}};
    for (const auto& c : kCases) {
        char path[20];
        ASSERT_TRUE(CDDevicePath(c.letter, path, sizeof path)) << c.letter;
        EXPECT_STREQ(path, c.path);
    }
    // 'A' + 0x100 has the low byte of 'A', so it would pass if the value were cut to a char before
    // the check.
    for (int letter : std::initializer_list<int>{'1', '/', '.', ':', 0, 'A' + 0x100, -1}) {
        // Starts non-empty to show that a refusal clears the path.
        char path[20] = "x";
        EXPECT_FALSE(CDDevicePath(letter, path, sizeof path)) << letter;
        EXPECT_STREQ(path, "");
    }
    // "/dev/sr0" needs nine bytes with its terminator, so six are too few.
    char tiny[6];
    EXPECT_FALSE(CDDevicePath('A', tiny, sizeof tiny)) << "a path that does not fit is refused";
}

TEST_F(CDDriveTest, ReadPositionsAtTheSectorOffset) {
    headless_cd.disc_present = true;
    headless_cd.image.resize(32 * kCDSectorBytes);
    // The value changes every third byte and repeats after 768, which does not divide 2048, so a
    // neighbouring sector would not match.
    for (size_t i = 0; i < headless_cd.image.size(); ++i) headless_cd.image[i] = static_cast<uint8_t>(i / 3);
    CDDriveReadSector(16, buffer);
    ASSERT_EQ(headless_cd.seeks.size(), 1u);
    EXPECT_EQ(headless_cd.seeks[0], 32768u);
    EXPECT_EQ(std::memcmp(buffer, headless_cd.image.data() + 32768, kCDSectorBytes), 0);
    ASSERT_EQ(headless_cd.opened.size(), 1u);
    EXPECT_EQ(headless_cd.opened[0], "/dev/cdrom") << "the default letter Y";
    // The device is opened and closed again within each read.
    EXPECT_EQ(headless_cd.closes, 1);
    EXPECT_EQ(interrupts[5], 1);
}

TEST_F(CDDriveTest, NoDiscLeavesZerosAndStillInterrupts) {
    // No disc is set after the reset in SetUp, so the open fails. The caller still gets its
    // interrupt, as after a good read.
    CDDriveReadSector(16, buffer);
    EXPECT_TRUE(AllZero());
    EXPECT_EQ(interrupts[5], 1);
    EXPECT_EQ(headless_cd.opens, 0);
    EXPECT_EQ(headless_cd.closes, 0) << "nothing to close";
    EXPECT_TRUE(headless_cd.seeks.empty());
}

TEST_F(CDDriveTest, ShortReadLeavesTheRestZero) {
    headless_cd.disc_present = true;
    // The image ends 100 bytes into sector 1, so the read comes back short.
    headless_cd.image.assign(kCDSectorBytes + 100, 0x5A);
    CDDriveReadSector(1, buffer);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[99], 0x5A);
    EXPECT_EQ(buffer[100], 0);
    EXPECT_EQ(buffer[2047], 0);
    EXPECT_EQ(interrupts[5], 1);
    EXPECT_EQ(headless_cd.closes, 1);
}

TEST_F(CDDriveTest, FarSectorsAndUnknownLettersOpenNothing) {
    headless_cd.disc_present = true;
    headless_cd.image.assign(kCDSectorBytes, 0x11);
    // The limit itself is already refused; the last valid sector is one below it.
    CDDriveReadSector(kCDDriveMaxSector, buffer);
    EXPECT_TRUE(AllZero());
    config.cd_drive = '?';
    std::memset(buffer, 0xAA, sizeof buffer);
    CDDriveReadSector(0, buffer);
    EXPECT_TRUE(AllZero());
    EXPECT_EQ(headless_cd.opens, 0);
    // Both refused reads raised their interrupt.
    EXPECT_EQ(interrupts[5], 2);
    // The last sector below the limit is positioned beyond 2 GB exactly.
    config.cd_drive = 'C';
    CDDriveReadSector(kCDDriveMaxSector - 1, buffer);
    ASSERT_EQ(headless_cd.seeks.size(), 1u);
    // Multiplied in 64 bits, so the expected offset is not cut short.
    EXPECT_EQ(headless_cd.seeks[0], uint64_t{kCDDriveMaxSector - 1} * 2048);
    EXPECT_EQ(headless_cd.opened.back(), "/dev/sr2");
}

TEST_F(CDDriveTest, TrackStartShowsTheTrackForSeventyFrames) {
    // Cleared first, so the 70 must come from the call.
    osd.timer = 0;
    EXPECT_EQ(CDDriveTrackStart(3), 0);
    EXPECT_STREQ(osd.text, "FALIED TO GET START OF TRACK 3");
    EXPECT_EQ(osd.timer, 70);
}

TEST(CDDesktopDeviceTest, ReadsAPlainFileByOffset) {
    char path[] = "/tmp/tolvane_cd_XXXXXX";
    // mkstemp replaces the X characters in path, which is then used to open the file again.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string data(3 * 2048, '\0');
    // 251 is prime and does not divide 2048, so each 2048-byte block starts at a different value
    // and a wrong offset shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);

    CDDevice* device = cd_device_desktop.open(path);
    ASSERT_NE(device, nullptr);
    uint8_t out[2048];
    EXPECT_TRUE(cd_device_desktop.seek(device, 2048));
    EXPECT_EQ(cd_device_desktop.read(device, out, sizeof out), 2048u);
    EXPECT_EQ(std::memcmp(out, data.data() + 2048, 2048), 0);
    // 2 * 2048 + 1000 is 5096, which leaves 1048 of the file's 6144 bytes.
    EXPECT_TRUE(cd_device_desktop.seek(device, 2 * 2048 + 1000));
    EXPECT_EQ(cd_device_desktop.read(device, out, sizeof out), 1048u) << "short at the end";
    cd_device_desktop.close(device);
    unlink(path);
    // A path that cannot be opened gives null, so callers must test the device before using it.
    EXPECT_EQ(cd_device_desktop.open("/nonexistent/tolvane-cd"), nullptr);
    EXPECT_EQ(cd_device_desktop.open(""), nullptr);
}

TEST(CDDesktopDeviceTest, BackendFollowsTheHost) {
    HostUseBackend(&host_desktop);
    EXPECT_EQ(CDDeviceBackend(), &cd_device_desktop);
    // Checks the second mapping and also leaves the headless host selected for whatever runs next.
    HostUseBackend(&host_headless);
    EXPECT_EQ(CDDeviceBackend(), &cd_device_headless);
}

}  // namespace
