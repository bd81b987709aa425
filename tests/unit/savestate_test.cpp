/*
 * Saves and loads state files of both layouts, checking the file bytes at fixed offsets and the
 * machine globals after a load. The usual path is to Fill with one seed, save, Fill with another
 * and load, so a value of the first seed can only have come from the file. config.state_format
 * selects the layout for StateSave and StateLoad, config.state_slot ends the file's extension, and
 * the result is read from osd.text.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "config.h"
#include "core/main_cpu.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "savestate/savestate.h"
#include "video/osd.h"
#include "video/vdp.h"

namespace fs = std::filesystem;

// A machine's memories with known contents, without running it.
class StateTest : public ::testing::Test {
protected:
    fs::path dir;
    std::string rom;

    void SetUp() override {
        char tmpl[] = "/tmp/tolvane-state-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // This file is never created. Its path only supplies the folder and base name of the state
        // files.
        rom = (dir / "game.bin").string();
        config = Config{};
        ConfigSetDefaults();
        WorkRAMInit();
        VDPInit();
        Z80Init(1);
        maincpu = CPUContext{};
        // Fill writes through work_ram and the other memories, so it has to follow the init calls.
        Fill(1);
    }
    void TearDown() override {
        VDPFree();
        WorkRAMFree();
        work_ram = nullptr;
        Z80Free();
        fs::remove_all(dir);
    }
    // Distinct contents per seed in every piece a state holds.
    void Fill(int seed) {
        for (int n = 0; n < 8; n++) {
            // With seed 1, D3 becomes 0x11111114 and A7 becomes 0x01000700; the layout tests
            // expect such values literally.
            maincpu.data_regs[n] = 0x11111111u * seed + n;
            maincpu.address_regs[n] = 0x01000000u * seed + 0x100 * n;
        }
        maincpu.pc = 0x200 + 2 * seed;
        maincpu.sr = static_cast<uint16_t>(0x2700 + seed);
        for (uint32_t i = 0; i < kWorkRamSize; i++) work_ram[i] = static_cast<uint8_t>(i * 3 + seed);
        // The size constants count bytes while these arrays hold 16-bit words, hence the halving.
        // Each memory has its own multiplier, so one stored in another's place would show.
        for (uint32_t i = 0; i < kVramSize / 2; i++) vdp.vram[i] = static_cast<uint16_t>(i * 5 + seed);
        for (uint32_t i = 0; i < kCramSize / 2; i++) vdp.cram[i] = static_cast<uint16_t>(i * 7 + seed);
        for (uint32_t i = 0; i < kVsramSize / 2; i++) vdp.vsram[i] = static_cast<uint16_t>(i * 9 + seed);
        for (int n = 0; n < 24; n++) vdp.regs[n] = (n * 11 + seed) & 0xFF;
        vdp.write_pending = seed & 1;
        vdp.address = 0x100 + seed;
        vdp.code = seed & 0x3F;
        vdp.dma_mode = seed & 3;
        vdp.status = 0x200 | seed;
        vdp.hv_counter = 0x1000 + seed;
        vdp.hint_counter = seed;
        // Seed 1 sets the request and seed 2 clears it, which lets a test tell whether a load
        // touched it.
        z80.busreq = seed & 1;
        for (uint32_t i = 0; i < kZ80RamSize; i++) z80.ram[i] = static_cast<uint8_t>(i ^ seed);
    }
    std::vector<uint8_t> Read(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
        // The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 does
        // not fit an int. Nothing checks the length, so at + 3 must lie inside the vector.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
};

TEST_F(StateTest, GnsFileLayout) {
    StateSaveGns(rom.c_str());
    std::string name = (dir / "game.gn0").string();
    EXPECT_EQ(std::string(osd.text), "STATE SAVED: " + name);
    auto b = Read(name);
    ASSERT_EQ(b.size(), kStateGnsSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 5), "GNS10");
    EXPECT_EQ(Le32(b, 0x10), 0x11111111u);     // D0
    EXPECT_EQ(Le32(b, 0x30 + 4 * 7), 0x01000700u);  // A7
    // The program counter for seed 1, 0x200 + 2. The status register after it, 0x2701, is widened
    // to 32 bits.
    EXPECT_EQ(Le32(b, 0x50), 0x202u);
    EXPECT_EQ(Le32(b, 0x54), 0x2701u);
    EXPECT_EQ(b[0x58 + 1], work_ram[1]);       // words low byte first
    EXPECT_EQ(Le32(b, 0x1005C), 0x101u);       // vdp.address
    // Each register takes four bytes, so 24 of them fill 0x10074 to 0x100D3 and VRAM follows at
    // 0x100D4.
    EXPECT_EQ(Le32(b, 0x10074 + 4 * 23), static_cast<uint32_t>(vdp.regs[23]));
    EXPECT_EQ(b[0x100D4 + 2] | b[0x100D4 + 3] << 8, vdp.vram[1]);
    EXPECT_EQ(b[0x20154 + 2] | b[0x20154 + 3] << 8, vdp.vsram[1]);
    EXPECT_EQ(Le32(b, 0x201A4), 1u);           // z80.busreq
    EXPECT_EQ(b[0x201DC + 5], z80.ram[5]);
}

TEST_F(StateTest, GstFileLayout) {
    config.state_format = 1;
    // The slot number becomes the last character of the extension, here ".gs4".
    config.state_slot = 4;
    StateSave(rom.c_str());
    auto b = Read((dir / "game.gs4").string());
    ASSERT_EQ(b.size(), kStateGstSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "GST");
    EXPECT_EQ(b[6], 0xE0);
    EXPECT_EQ(b[7], 0x40);
    EXPECT_EQ(Le32(b, 0x80 + 4), 0x11111112u);  // D1
    EXPECT_EQ(Le32(b, 0xC8), 0x202u);
    // Registers take one byte each here, unlike the four bytes of the GNS layout.
    EXPECT_EQ(b[0xFA + 5], vdp.regs[5]);
    EXPECT_EQ(b[0x112] | b[0x113] << 8, vdp.cram[0]);      // CRAM low byte first
    EXPECT_EQ(b[0x192] << 8 | b[0x193], vdp.vsram[0]);     // VSRAM high byte first
    EXPECT_EQ(b[0x2478], work_ram[1]);                     // 68000 order: address 0 first
    EXPECT_EQ(b[0x12478] << 8 | b[0x12479], vdp.vram[0]);
    EXPECT_EQ(b[0x474 + 9], z80.ram[9]);
    // Spot checks that bytes outside the fields tested above are written as zero.
    for (size_t at : {size_t{0x3}, size_t{0x8}, size_t{0xC0}, size_t{0x1E2}, size_t{0x438}, size_t{0x2474}})
        EXPECT_EQ(b[at], 0) << at;
}

TEST_F(StateTest, BothLayoutsRestoreWhatTheyHold) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        config.state_format = format;
        Fill(1);
        StateSave(rom.c_str());
        Fill(2);
        StateLoad(rom.c_str());
        // The restored memories are copied aside because the Fill(1) below, which rebuilds the
        // expected contents, overwrites them. Had the load done nothing, the copies would hold
        // seed 2 and differ.
        std::vector<uint8_t> ram(work_ram, work_ram + kWorkRamSize);
        std::vector<uint16_t> vram(vdp.vram, vdp.vram + kVramSize / 2);
        std::vector<uint16_t> cram(vdp.cram, vdp.cram + kCramSize / 2);
        std::vector<uint16_t> vsram(vdp.vsram, vdp.vsram + kVsramSize / 2);
        Fill(1);
        EXPECT_EQ(0, memcmp(ram.data(), work_ram, kWorkRamSize));
        EXPECT_EQ(0, memcmp(vram.data(), vdp.vram, kVramSize));
        EXPECT_EQ(0, memcmp(cram.data(), vdp.cram, kCramSize));
        EXPECT_EQ(0, memcmp(vsram.data(), vdp.vsram, kVsramSize));
    }
}

TEST_F(StateTest, LoadRestoresRegistersAndOnlyGnsRestoresAccessState) {
    // Both files hold seed 1 and differ in extension, so they sit side by side and each loader
    // finds its own.
    StateSaveGns(rom.c_str());
    config.state_format = 1;
    StateSave(rom.c_str());
    Fill(2);
    StateLoadGst(rom.c_str());
    EXPECT_EQ(MainCPUGetDReg(3), 0x11111114u);
    EXPECT_EQ(maincpu.pc, 0x202u);
    EXPECT_EQ(maincpu.sr, 0x2701);
    EXPECT_EQ(vdp.address, 0x102u);  // GST leaves the access fields alone
    // The saved value was 1; the 0 is what Fill(2) left.
    EXPECT_EQ(z80.busreq, 0);
    EXPECT_EQ(vdp.regs[1], (11 + 1) & 0xFF);
    EXPECT_EQ(z80.ram[7], 7 ^ 1);
    // Brings back seed 2, so the access fields checked next must come from the GNS file.
    Fill(2);
    StateLoadGns(rom.c_str());
    EXPECT_EQ(vdp.address, 0x101u);
    EXPECT_EQ(vdp.hint_counter, 1);
    EXPECT_EQ(z80.busreq, 1);
    EXPECT_EQ(std::string(osd.text), "STATE LOADED: " + (dir / "game.gn0").string());
}

TEST_F(StateTest, RegisterWritesRecomputeTableBases) {
    // Stored directly, so plane_a is not recomputed here. The base is the register value shifted
    // left by 10: 0x30 << 10 is 0xC000.
    vdp.regs[2] = 0x30;  // plane A at 0xC000
    StateSaveGns(rom.c_str());
    vdp.regs[2] = 0;
    // Moves the base away from 0xC000, so the final check passes only if the load recomputes it.
    VDPWriteRegister(2, 0);
    StateLoadGns(rom.c_str());
    EXPECT_EQ(vdp.plane_a, 0xC000u);
}

TEST_F(StateTest, MagicDecidesWhetherAFileLoads) {
    struct Case {
        const char* magic;
        bool gst;
        bool loads;
    } cases[] = {{"GNS10", false, true}, {"GNS99", false, true}, {"GNX10", false, false},
                 {"GST\x01\x02\x03\x04\x05", true, true}, {"GSU", true, false}};
    // "GNS99" loads and "GNX10" does not, so the digits after the letters are not compared, and
    // neither are the bytes after "GST".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        std::vector<uint8_t> file(c.gst ? kStateGstSize : kStateGnsSize, 0);
        memcpy(file.data(), c.magic, strlen(c.magic));
        Write((dir / (c.gst ? "game.gs0" : "game.gn0")).string(), file);
        Fill(3);
        if (c.gst) StateLoadGst(rom.c_str());
        else StateLoadGns(rom.c_str());
        // The file is zero apart from its magic, so an accepted load clears D0, while a refused
        // one keeps the 0x33333333 of seed 3.
        EXPECT_EQ(maincpu.data_regs[0], c.loads ? 0u : 0x33333333u);
        if (!c.loads) {
            EXPECT_EQ(std::string(osd.text), "FAILED TO LOAD STATE: CORRUPT");
        }
    }
}

TEST_F(StateTest, ShortGnsFileZeroesWhatItLacks) {
    StateSaveGns(rom.c_str());
    std::string name = (dir / "game.gn0").string();
    auto b = Read(name);
    // Cuts right after work RAM, 0x58 + 0x10000. The CPU registers and work RAM survive; the VDP
    // and Z80 parts are missing.
    b.resize(0x10058);
    Write(name, b);
    Fill(2);
    StateLoadGns(rom.c_str());
    EXPECT_EQ(maincpu.data_regs[0], 0x11111111u);
    // 100 * 3 + 1 is 301, which is 45 as a byte. A short file is loaded with zeros for the missing
    // part rather than refused.
    EXPECT_EQ(work_ram[100], static_cast<uint8_t>(300 + 1));
    for (int n = 0; n < 24; n++) EXPECT_EQ(vdp.regs[n], 0) << n;
    EXPECT_EQ(vdp.vram[10], 0);
    EXPECT_EQ(vdp.cram[3], 0);
    EXPECT_EQ(z80.busreq, 0);
    EXPECT_EQ(z80.ram[17], 0);
}

TEST_F(StateTest, SlotIsClampedAndStoredBack) {
    config.state_slot = 12;
    StateSaveGns(rom.c_str());
    // The clamped value goes back into config, so the setting matches the file that was written:
    // 12 becomes 9 and -3 becomes 0.
    EXPECT_EQ(config.state_slot, 9);
    EXPECT_TRUE(fs::exists(dir / "game.gn9"));
    config.state_slot = -3;
    StateSaveGns(rom.c_str());
    EXPECT_EQ(config.state_slot, 0);
    EXPECT_TRUE(fs::exists(dir / "game.gn0"));
}

TEST_F(StateTest, UnknownFormatTouchesNothing) {
    config.state_format = 2;
    // Emptied first, so any message from the two calls would show.
    osd.text[0] = 0;
    StateSave(rom.c_str());
    StateLoad(rom.c_str());
    EXPECT_EQ(osd.text[0], 0);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(StateTest, FailuresAreReportedAndKeepTheEarlierState) {
    // The folder does not exist, so the file can neither be created nor read.
    std::string missing = (dir / "missing" / "game.bin").string();
    StateSaveGns(missing.c_str());
    EXPECT_EQ(std::string(osd.text), "FAILED TO SAVE STATE");
    StateLoadGns(missing.c_str());
    EXPECT_EQ(std::string(osd.text), "FAILED TO LOAD STATE");
    // An empty path yields an empty state file name, and saving reports failure.
    StateSaveGns("");
    EXPECT_EQ(std::string(osd.text), "FAILED TO SAVE STATE");
    EXPECT_TRUE(fs::is_empty(dir));  // no stray temporary file
}

TEST(StateFileName, ExtensionOfTheFileNameIsReplaced) {
    config = Config{};
    config.state_slot = 3;
    // The name is cut at its first dot after a leading one: "game.tar.bin" gives "game" and
    // ".hidden.bin" keeps ".hidden". A path without a usable file name gives an empty result.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/roms/game.bin", "/roms/game.gn3"},
        {"/my.roms/game.bin", "/my.roms/game.gn3"},  // a folder's dot does not cut the name
        {"./game.bin", "./game.gn3"},
        {"/roms/game", "/roms/game.gn3"},
        {"game.tar.bin", "game.gn3"},
        {"/roms/.hidden.bin", "/roms/.hidden.gn3"},
        {"", ""},
        {"/roms/..", ""},
        {"/roms/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StateFileName(c.path, ".gn"), c.name) << c.path;
}
