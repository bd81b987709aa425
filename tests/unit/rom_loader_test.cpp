/*
 * Writes cartridge files into a fresh temporary folder, runs RomLoad on them and checks the bytes,
 * size and config values it leaves behind. Load drives every file-based case: it frees the
 * previous image, clears the headless record and turns a fatal exit into the text of the error
 * box. Interleave builds the .smd form of an image from Pattern, so a decoded file can be compared
 * with the image it came from. Since config is reset only in SetUp, two loads in one test share
 * it, and the system detection test depends on that.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "config.h"
#include "exit_trap.h"
#include "frontend/rom_loader.h"

namespace fs = std::filesystem;

class RomLoaderTest : public ::testing::Test {
protected:
    fs::path dir;
    ExitTrap trap;
    void SetUp() override {
        char tmpl[] = "/tmp/tolvane-rom-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        config = Config{};
        ConfigSetDefaults();
        // Load and TearDown free any non-null image, so the pointer has to start out null.
        rom_data = nullptr;
    }
    void TearDown() override {
        if (rom_data) RomFree();
        rom_data = nullptr;
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = dir / name;
        // A name may carry a folder, as in "dir.smd/game.bin", and fopen does not create folders.
        fs::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        // An empty vector may hand out a null data pointer, so an empty file comes from opening
        // and closing alone.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p.string();
    }
    // Loads and returns the error text, or "" when the load succeeded.
    std::string Load(const std::string& path) {
        if (rom_data) RomFree();  // the previous load's image
        rom_data = nullptr;
        // Clears the recorded boxes, so the count of exactly one below belongs to this load.
        HeadlessReset();
        try {
            RomLoad(path.c_str());
        } catch (const ExitCalled& e) {
            // A refused file must end in exit status 1 after a single error box.
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(headless.boxes.size(), 1u);
            EXPECT_EQ(headless.boxes.back().caption, "Tolvane - Error");
            return headless.boxes.back().text;
        }
        EXPECT_TRUE(headless.boxes.empty());
        return "";
    }
};

// A raw image whose bytes tell their offset, and its interleaved file.
static std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // i * 7 alone repeats every 256 bytes, so misplaced blocks could go unnoticed. The added i >>
    // 9 changes every 512 bytes: byte 0 is 0, byte 512 is 1.
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return v;
}

// Puts a filler header first, then for each whole block the odd-offset bytes followed by the
// even-offset ones: image[k + 1], image[k + 3] and so on, then image[k], image[k + 2]. A partial
// last block of the image is dropped.
static std::vector<uint8_t> Interleave(const std::vector<uint8_t>& image, size_t trailing) {
    std::vector<uint8_t> file(kSmdHeader, 0xEE);
    for (size_t k = 0; k + kSmdBlock <= image.size(); k += kSmdBlock) {
        for (size_t j = 0; j < kSmdBlock / 2; j++) file.push_back(image[k + 2 * j + 1]);
        for (size_t j = 0; j < kSmdBlock / 2; j++) file.push_back(image[k + 2 * j]);
    }
    // The trailing bytes are not zero, so zeros found there after a load were put there by the
    // loader.
    file.insert(file.end(), trailing, 0x5A);
    return file;
}

TEST_F(RomLoaderTest, FormFollowsTheFileNameOnly) {
    const auto image = Pattern(2 * kSmdBlock);
    const auto smd = Interleave(image, 0);
    struct Case {
        const char* name;
        bool interleaved_file;
        const char* error;  // null: loads as the image
    } cases[] = {
        {"game.gen.smd", false, nullptr},      // ".gen" is found: raw
        {"dir.smd/game.bin", false, nullptr},  // the folder does not count
        {"dir.bin/game.smd", true, nullptr},
        {"Mixed/GAME.BIN", false, nullptr},    // any case; the file opens by its real name
        {"game.32X", false, nullptr},
        {"game.SMD", true, nullptr},
        {"dir.bin/game.txt", false, "Unrecognized ROM format: "},
        {"game", false, "Unrecognized ROM format: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms hold the same image, so decoding a raw file or copying an interleaved one
        // unchanged fails the comparison below.
        std::string path = Write(c.name, c.interleaved_file ? smd : image);
        std::string error = Load(path);
        if (c.error) {
            EXPECT_EQ(error, std::string(c.error) + path + "\n");
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_EQ(rom_size, image.size());
        EXPECT_EQ(0, memcmp(rom_data, image.data(), image.size()));
    }
}

TEST_F(RomLoaderTest, RawImagesGetAZeroFilledAreaOfAtLeastFourMegabytes) {
    auto image = Pattern(1048576);
    ASSERT_EQ(Load(Write("a.bin", image)), "");
    EXPECT_EQ(rom_size, 1048576u);
    // Samples the first byte after the image, one further on and the last of the area. rom_size
    // still counts only the file's bytes.
    for (uint32_t a : {1048576u, 2000000u, kRomArea - 1}) EXPECT_EQ(rom_data[a], 0) << a;

    // A 5 MB + 1 byte image: its own area, made even with a zero byte, so the
    // word swap reaches the last byte without leaving it.
    image = Pattern(5 * 1048576 + 1);
    ASSERT_EQ(Load(Write("b.bin", image)), "");
    EXPECT_EQ(rom_size, image.size());
    EXPECT_EQ(rom_data[image.size() - 1], image.back());
    EXPECT_EQ(rom_data[image.size()], 0);
    // The size is odd, 5242881, so the swap must round up to a whole pair: the last byte trades
    // places with the padding zero.
    RomByteSwap(rom_data, rom_size);
    EXPECT_EQ(rom_data[image.size()], image.back());
    EXPECT_EQ(rom_data[image.size() - 1], 0);
    EXPECT_EQ(rom_data[0], image[1]);
}

TEST_F(RomLoaderTest, InterleavedFileDecodesWholeBlocksAndZeroesTheRest) {
    const auto image = Pattern(3 * kSmdBlock);
    ASSERT_EQ(Load(Write("game.smd", Interleave(image, 100))), "");
    // The size is the file's length without its header. The 100 bytes that fill no block still
    // count, although they read as zero.
    EXPECT_EQ(rom_size, 3 * kSmdBlock + 100);
    EXPECT_EQ(0, memcmp(rom_data, image.data(), image.size()));
    for (uint32_t a = 3 * kSmdBlock; a < 3 * kSmdBlock + 100; a++) ASSERT_EQ(rom_data[a], 0) << a;
}

TEST_F(RomLoaderTest, InterleavedFileShorterThanItsHeaderIsRefused) {
    std::string path = Write("short.smd", std::vector<uint8_t>(300, 1));
    EXPECT_EQ(Load(path), "Unrecognized ROM format: " + path + "\n");
    // A file that is all header is accepted and gives an empty image. Only a shorter one is
    // refused.
    path = Write("header.smd", std::vector<uint8_t>(512, 1));
    EXPECT_EQ(Load(path), "");
    EXPECT_EQ(rom_size, 0u);
}

TEST_F(RomLoaderTest, SmdBlockDecodesHalvesIntoBytePairs) {
    std::vector<uint8_t> block(kSmdBlock, 0x11);
    // The first half supplies the odd output bytes and the second half the even ones.
    std::fill(block.begin() + kSmdBlock / 2, block.end(), 0x22);
    std::vector<uint8_t> out(kSmdBlock);
    RomSmdDecodeBlock(out.data(), block.data());
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 0x22);
        ASSERT_EQ(out[i + 1], 0x11);
    }
}

TEST_F(RomLoaderTest, SegaCDBiosMustBeExactly128K) {
    config.system = 2;
    auto bios = Pattern(kSegaCDBiosSize);
    EXPECT_EQ(Load(Write("bios.bin", bios)), "");
    EXPECT_EQ(rom_size, kSegaCDBiosSize);
    EXPECT_EQ(0, memcmp(rom_data, bios.data(), bios.size()));
    EXPECT_EQ(config.system, 2);
    // One byte too many, 131073, is enough for a refusal.
    bios.push_back(0);
    EXPECT_EQ(Load(Write("bios2.bin", bios)), "Sega CD BIOS must be 131072 bytes\n");
}

TEST_F(RomLoaderTest, ThirtyTwoXMarkIsDetectedOnlyWhileTheSystemIsUnknown) {
    auto image = Pattern(0x200);
    memcpy(image.data() + 0x100, "SEGA 32X", 8);
    ASSERT_EQ(Load(Write("a.32x", image)), "");
    EXPECT_EQ(config.system, 3);

    // Zero stands for the unknown system. A plain image settles it as 1, and the marked image
    // loaded next no longer changes it.
    config.system = 0;
    ASSERT_EQ(Load(Write("plain.bin", Pattern(0x200))), "");
    EXPECT_EQ(config.system, 1);
    ASSERT_EQ(Load(Write("b.32x", image)), "");
    EXPECT_EQ(config.system, 1);  // once Genesis, a later 32X image runs as Genesis
}

TEST_F(RomLoaderTest, BankMapperFollowsEachCartridge) {
    auto image = Pattern(0x200);
    memcpy(image.data() + 0x120, "SUPER STREET FIGHTER2 The New Challengers", 41);
    ASSERT_EQ(Load(Write("m.bin", image)), "");
    EXPECT_EQ(config.ssf2_mapper, 1);
    // Offset 40 is the last of the 41 characters, so the whole name must match, case included. The
    // 0 also shows that the flag set by the first cartridge does not linger.
    image[0x120 + 40] = 'S';
    ASSERT_EQ(Load(Write("n.bin", image)), "");
    EXPECT_EQ(config.ssf2_mapper, 0);
}

TEST_F(RomLoaderTest, OnlyReadableRegularFilesLoad) {
    std::string missing = (dir / "missing.bin").string();
    EXPECT_EQ(Load(missing), "File could not be opened: " + missing + "\n");
    HeadlessReset();
    fs::create_directories(dir / "folder.bin");
    std::string folder = (dir / "folder.bin").string();
    EXPECT_EQ(Load(folder), "File could not be opened: " + folder + "\n");
    HeadlessReset();
    std::string fifo = (dir / "pipe.bin").string();
    // Opening a pipe for reading normally waits for a writer, so a loader that simply opened it
    // would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Load(fifo), "File could not be opened: " + fifo + "\n");
}

TEST(RomByteSwap, SwapsEveryWord) {
    uint8_t b[6] = {1, 2, 3, 4, 5, 6};
    // The length covers four of the six bytes; the last two must stay as they were.
    RomByteSwap(b, 4);
    const uint8_t expected[6] = {2, 1, 4, 3, 5, 6};
    EXPECT_EQ(0, memcmp(b, expected, 6));
}
