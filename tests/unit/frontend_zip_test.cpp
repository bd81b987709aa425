// Zip loading: which entry runs, under which name it is extracted, that no
// existing file is touched, that our copy is deleted, and the failure boxes.
#include <sys/stat.h>
#include <zip.h>
#include <cstring>
#include "frontend/rom_dialog.h"
#include "frontend/rom_loader.h"
#include "frontend/zip_loader.h"
#include "tests/unit/frontend_fixture.h"

namespace {

// Builds small archives with the zip library's writer, loads them through RomLoadZip, and checks
// the return value, the recorded message boxes and the files left behind. The extracted copy is
// gone once a load returns, so a hook on the first pass of the run records its path and bytes,
// then posts the command that ends the run. Tests that expect no run check instead that the pass
// count stayed 0. The name rules are also tested alone, on ZipEntryFileName, without an archive.
struct Entry {
    std::string name;
    std::vector<uint8_t> data;
};

// Writes an archive of stored (uncompressed) entries.
void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // Method 0 stores the bytes as they are, which lets the CRC test damage image data at a
        // computed offset. No extra field is given, so the data starts right after the name.
        ASSERT_EQ(zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
        // An entry without data is still opened and closed, which leaves a zero-length entry in
        // the archive.
        if (!e.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), e.data.size()), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The cartridge as an interleaved image: a 512-byte header, then each 16 KB
// block with the odd bytes in its first half and the even bytes in its second.
std::vector<uint8_t> Interleave(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out(512, 0);
    // The header's first byte is the number of 16 KB blocks: a 32 KB image gives 2.
    out[0] = static_cast<uint8_t>(raw.size() / 16384);
    out[1] = 3;
    out[8] = 0xAA;
    out[9] = 0xBB;
    // The size of raw must be a multiple of 16384, because each pass reads a whole block.
    for (size_t block = 0; block < raw.size(); block += 16384) {
        std::vector<uint8_t> encoded(16384);
        for (size_t i = 0; i < 8192; i++) {
            // In the second block, i = 1 takes raw[16387] to encoded[1] and raw[16386] to
            // encoded[8193].
            encoded[i] = raw[block + 2 * i + 1];
            encoded[8192 + i] = raw[block + 2 * i];
        }
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

struct ZipFixture : FrontendFixture {
    ScratchDirectory scratch;
    std::vector<uint8_t> rom = ReadFile(Rom("fe_color.bin"));
    std::vector<std::string> present_during_run;  // the files that existed at pass 1
    std::string path_during_run;
    std::vector<uint8_t> copy_during_run;

    void SetUp() override {
        FrontendFixture::SetUp();
        MakeMainWindow();
        on_pass = [this](int n) {
            // Only the first pass records, so a later one could not replace what was seen then.
            if (n != 1) return;
            path_during_run = rom_path;
            copy_during_run = ReadFile(rom_path);
            // Both spellings of GAME.SMD are probed so that a change of case during extraction
            // would show up.
            for (const char* name : {"GAME.SMD", "game.smd", "A.BIN", "B.SMD", "Game.bin", "Game-1.bin"})
                if (Exists(name)) present_during_run.push_back(name);
            // Ends the run, so that RomLoadZip returns to the test.
            HeadlessPost(HostMsgKind::kCommand, kCmdFreeRom);
        };
    }
    int Load(const std::vector<Entry>& entries) {
        WriteZip("pack.zip", entries);
        return RomLoadZip("pack.zip");
    }
};

TEST(FrontendZipNames, OnlyTheLastComponentOfAUsableNameIsKept) {
    struct Case {
        const char* stored;
        bool usable;
        const char* name;
    } cases[] = {
        {"game.bin", true, "game.bin"},      {"roms/Game.bin", true, "Game.bin"},
        {"c:\\roms\\X.SMD", true, "X.SMD"},  {"d:Y.bin", true, "Y.bin"},
        {"", false, ""},                     {"roms/", false, ""},
        {"..", false, ""},                   {"a/.", false, ""},
        {"x/..", false, ""},
    };
    for (const Case& c : cases) {
        char out[kZipNameSize];
        EXPECT_EQ(ZipEntryFileName(c.stored, std::strlen(c.stored), out, sizeof out), c.usable) << c.stored;
        // After a refusal the contents of out are left unchecked; only the return value counts.
        if (c.usable) {
            EXPECT_STREQ(out, c.name);
        }
    }
    std::string long_name = std::string(124, 'n') + ".bin";  // 128 characters: no room for the terminator
    char out[kZipNameSize];
    EXPECT_FALSE(ZipEntryFileName(long_name.c_str(), long_name.size(), out, sizeof out));
    // 127 characters and the terminator fill the buffer exactly: the longest name accepted.
    long_name.erase(0, 1);
    EXPECT_TRUE(ZipEntryFileName(long_name.c_str(), long_name.size(), out, sizeof out));
    // A stored length that disagrees with the text (a NUL inside).
    EXPECT_FALSE(ZipEntryFileName("ab", 5, out, sizeof out));
}

TEST_F(ZipFixture, TheFirstImageEntryRunsUnderItsStoredNameAndIsDeletedAfterwards) {
    EXPECT_EQ(Load({{"README.TXT", {'h', 'i'}}, {"GAME.SMD", Interleave(rom)}}), 0);
    EXPECT_EQ(path_during_run, "GAME.SMD");
    EXPECT_EQ(present_during_run, (std::vector<std::string>{"GAME.SMD"}));
    // The file on disk keeps the interleaved form: extraction copies the entry's bytes unchanged.
    EXPECT_EQ(copy_during_run, Interleave(rom));
    EXPECT_FALSE(Exists("GAME.SMD"));
    EXPECT_TRUE(headless.boxes.empty());
    EXPECT_EQ(pass, 1);
}

TEST_F(ZipFixture, TheFirstMatchWins) {
    EXPECT_EQ(Load({{"A.BIN", rom}, {"B.SMD", Interleave(rom)}}), 0);
    EXPECT_EQ(path_during_run, "A.BIN");
    EXPECT_EQ(present_during_run, (std::vector<std::string>{"A.BIN"}));
    EXPECT_FALSE(Exists("A.BIN"));
}

TEST_F(ZipFixture, ADirectoryInTheStoredNameIsDroppedAndTheCaseKept) {
    EXPECT_EQ(Load({{"roms/Game.bin", rom}}), 0);
    EXPECT_EQ(path_during_run, "Game.bin");
    EXPECT_FALSE(Exists("Game.bin"));
    EXPECT_FALSE(Exists("roms"));
}

TEST_F(ZipFixture, AnExistingFileIsNeitherOverwrittenNorDeleted) {
    {
        // The inner scope closes the stream, so the text is on disk before the load starts.
        std::ofstream keep("Game.bin");
        keep << "precious";
    }
    EXPECT_EQ(Load({{"Game.bin", rom}}), 0);
    EXPECT_EQ(path_during_run, "Game-1.bin");
    EXPECT_EQ(copy_during_run, rom);
    std::vector<uint8_t> kept = ReadFile("Game.bin");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    EXPECT_FALSE(Exists("Game-1.bin"));
}

TEST_F(ZipFixture, ASymbolicLinkUnderTheNameIsNotFollowed) {
    // Nothing exists at the target, so creating a file through the link would make it appear
    // there.
    std::string target = scratch.path + "/elsewhere.bin";
    ASSERT_EQ(symlink(target.c_str(), "Game.bin"), 0);
    EXPECT_EQ(Load({{"Game.bin", rom}}), 0);
    EXPECT_EQ(path_during_run, "Game-1.bin");
    EXPECT_FALSE(Exists(target));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and fail on the absent target.
    EXPECT_EQ(lstat("Game.bin", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ZipFixture, UnusableNamesAreSkipped) {
    std::string too_long = std::string(130, 'x') + ".bin";
    // The names fail in turn for length (134 characters), for ending in "..", and for having
    // nothing after the last slash. Each is passed over and the search goes on to A.BIN.
    EXPECT_EQ(Load({{too_long, rom}, {"../..", rom}, {"dir/.bin/", {}}, {"A.BIN", rom}}), 0);
    EXPECT_EQ(path_during_run, "A.BIN");
}

TEST_F(ZipFixture, NoImageOrAnEmptyImageShowsTheNoImageBoxAndRunsNothing) {
    // In the second archive EMPTY.BIN is the first match, and its lack of data ends the search:
    // B.BIN is not tried in its place.
    for (const std::vector<Entry>& entries :
         {std::vector<Entry>{{"README.TXT", {'x'}}}, std::vector<Entry>{{"EMPTY.BIN", {}}, {"B.BIN", rom}}}) {
        // Clears the boxes of the previous archive, so that the count of one holds for each.
        HeadlessReset();
        // Finding no image returns 0, as a finished run does; an archive that cannot be opened
        // returns -1.
        EXPECT_EQ(Load(entries), 0);
        ASSERT_EQ(headless.boxes.size(), 1u);
        EXPECT_EQ(headless.boxes[0].text, WinLoadString(kZipMsgNoImage));
        // Without this check, a missing string resource could make the comparison above pass with
        // two empty texts.
        EXPECT_FALSE(headless.boxes[0].text.empty());
        EXPECT_EQ(headless.boxes[0].caption, "Tolvane");
        EXPECT_EQ(headless.boxes[0].owner, main_hwnd);
        EXPECT_EQ(pass, 0);
        std::remove("pack.zip");
    }
}

TEST_F(ZipFixture, AnArchiveThatCannotBeOpenedNamesItself) {
    EXPECT_EQ(RomLoadZip("Missing.ZIP"), -1);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, std::string(WinLoadString(kZipMsgOpenArchive)) + ": Missing.ZIP");
    EXPECT_EQ(headless.boxes[0].caption, "Tolvane");
}

TEST_F(ZipFixture, ADamagedImageShowsTheCrcBoxAndLeavesNoFile) {
    WriteZip("pack.zip", {{"A.BIN", rom}});
    // Flip a byte of the stored data (it follows the 30-byte local header and the name).
    std::vector<uint8_t> archive = ReadFile("pack.zip");
    // The name "A.BIN" has 5 characters, so this is archive byte 371, which holds image byte
    // 0x150. The stored CRC stays as it was and no longer matches.
    archive[30 + 5 + 0x150] ^= 0xFF;
    {
        std::ofstream out("pack.zip", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    EXPECT_EQ(RomLoadZip("pack.zip"), -1);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, WinLoadString(kZipMsgCrc));
    EXPECT_FALSE(Exists("A.BIN"));
    EXPECT_EQ(pass, 0);
}

TEST_F(ZipFixture, AFailedCreateShowsABoxAndStartsNoRun) {
    WriteZip("pack.zip", {{"A.BIN", rom}});
    // The full path is needed because the current directory changes before the load.
    std::string archive = scratch.path + "/pack.zip";
    // A current directory that was removed takes no new file, not even root's.
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((scratch.path + "/gone").c_str()), 0);
    EXPECT_EQ(RomLoadZip(archive.c_str()), -1);
    // Goes back before the checks, so that even a failed ASSERT leaves the test in an existing
    // directory.
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, std::string(WinLoadString(kZipMsgCreate)) + ": A.BIN");
    EXPECT_EQ(pass, 0);
}

TEST_F(ZipFixture, OurCopyIsDeletedWhenTheRunEndsThroughAnErrorBox) {
    config.system = 3;  // refused by the run loop with the internal-error box
    WriteZip("pack.zip", {{"A.BIN", rom}});
    // The exit arrives as an exception, so the statements that follow the run inside RomLoadZip
    // are not reached.
    EXPECT_THROW(RomLoadZip("pack.zip"), ExitCalled);
    RomFree();  // the process would have ended here
    EXPECT_FALSE(Exists("A.BIN"));
    // The recorded name must be empty too, so that no deleted copy is still listed as extracted.
    EXPECT_STREQ(ZipExtractedFile(), "");
}

}  // namespace
