// The Genesis machine on the test cartridges: start, the 262-line frame with
// its budgets and V-interrupt, the Z80's bus and bank window, the bank
// mapper, frame skipping and stop.
#include <gtest/gtest.h>

#include "exit_trap.h"

#include <cstring>
#include <string>

#include "config.h"
#include "core/genesis.h"
#include "core/io.h"
#include "core/main_cpu.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "frontend/video_output.h"
#include "kits/z80/z80.h"
#include "platform/headless.h"
#include "video/osd.h"
#include "video/render.h"
#include "video/vdp.h"

namespace {

int present_calls = 0;
int32_t CountPresent() {
    ++present_calls;
    return 0;
}

class GenesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        saved_present = video.present;
        saved_hook = host_exit_hook;
        HostUseBackend(&host_headless);
        HeadlessReset();
        host_exit_hook = [](int status) { throw ExitCalled{status}; };
        ConfigSetDefaults();
        present_calls = 0;
        video.present = nullptr;
    }
    void TearDown() override {
        if (running) GenesisShutdown();
        if (loaded) RomFree();
        config = saved_config;
        video.present = saved_present;
        host_exit_hook = saved_hook;
    }
    void Boot(const char* name) {
        const std::string path = std::string(TOLVANE_ROM_DIR) + "/" + name + ".bin";
        RomLoad(path.c_str());
        loaded = true;
        ASSERT_EQ(config.system, 1);
        GenesisInit();
        running = true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) GenesisFrame();
    }
    static uint32_t Ram(uint32_t offset) { return WorkRAMReadWord(0xFF0000 + offset, nullptr); }
    static uint32_t RamByte(uint32_t offset) { return WorkRAMReadByte(0xFF0000 + offset, nullptr); }
    static uint32_t Vram(uint32_t address) { return vdp.vram[(address & 0xFFFF) >> 1]; }

    Config saved_config;
    int32_t (*saved_present)();
    HostExitHook saved_hook;
    bool loaded = false;
    bool running = false;
};

TEST_F(GenesisTest, StartHandsTheZ80BusToThe68000) {
    run_quit = 1;
    pad_th[0] = 1;   // the TH lines are not reset by a start
    Boot("gen_cycles");
    EXPECT_EQ(pad_th[0], 1);
    pad_th[0] = 0;
    EXPECT_EQ(z80.busreq, 1);
    EXPECT_EQ(run_quit, 0);
    EXPECT_EQ(io_system, 1);
    EXPECT_EQ(IOReadWord(0xA11100, nullptr), 0u);
    EXPECT_EQ(maincpu.pc, 0x200u);
    EXPECT_EQ(maincpu.sr, 0x2700);
    EXPECT_NE(vdp.vram, nullptr);
    EXPECT_EQ(vdp.status & 0x200, 0x200);
}

TEST_F(GenesisTest, VdpThroughItsPorts) {
    Boot("gen_vdp");
    Frames(6);
    const uint32_t ram[][2] = {
        {0x00, 0x1234}, {0x02, 0x5678}, {0x04, 0x3412}, {0x06, 0xCCAB}, {0x08, 0x0EEE},
        {0x0A, 0x0456}, {0x0C, 0x0002}, {0x0E, 0x0024}, {0x10, 0x0468}, {0x12, 0x0ACE},
        {0x14, 0x0000}, {0x24, 0xE07F}, {0x26, 0x007F}, {0x28, 0x0093},
    };
    for (const auto& r : ram) EXPECT_EQ(Ram(r[0]), r[1]) << "work RAM +" << std::hex << r[0];
    // Two status reads differ exactly in the bits that move on every read.
    EXPECT_EQ(Ram(0x20) ^ Ram(0x22), 0x0328u);
    // Read during the blank: V-blank and V-interrupt bits up.
    EXPECT_EQ(Ram(0x2A) & 0x84, 0x84u);
    EXPECT_EQ(RamByte(0x2D), 0x81u);   // region "JUE"
    // DMA from ROM and from work RAM, word fill, byte fill, empty DMA.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Vram(0x1000 + 2 * i), ((2 * i + 1) << 8 | (2 * i + 2))) << i;
        EXPECT_EQ(Vram(0x1100 + 2 * i), 0xA000 + i) << i;
    }
    for (uint32_t a = 0x2000; a < 0x2020; a += 2) EXPECT_EQ(Vram(a), 0x5A5Au) << std::hex << a;
    EXPECT_EQ(Vram(0x2020), 0x7777u);
    for (uint32_t a = 0x2100; a < 0x2108; a += 2) EXPECT_EQ(Vram(a), 0x00EEu) << std::hex << a;
    EXPECT_EQ(Vram(0x2108), 0x0000u);
    EXPECT_EQ(Vram(0x3000), 0x9999u);
    // Pad 1 with nothing pressed.
    EXPECT_EQ(RamByte(0x3B), 0x7Fu);
    EXPECT_EQ(RamByte(0x3D), 0x3Fu);
}

TEST_F(GenesisTest, VInterruptOncePerFrameAfterLine223) {
    Boot("gen_vdp");
    Frames(6);
    ASSERT_GT(Ram(0x30), 0u);
    for (int f = 0; f < 5; ++f) {
        const uint32_t before = Ram(0x30);
        GenesisFrame();
        EXPECT_EQ(Ram(0x30), before + 1) << "frame " << f;
        // Taken at the first instruction of line 224 (V counter 0xE0, H40).
        EXPECT_EQ(Ram(0x32), 0xE093u);
        EXPECT_EQ(Ram(0x34) & 0x84, 0x84u);
    }
    // Outside the blank both bits are down again.
    EXPECT_EQ(vdp.status & 0x84, 0);
}

TEST_F(GenesisTest, HInterruptOnEveryThirdVisibleLine) {
    Boot("gen_hint");
    config.hint_enabled = 1;
    Frames(3);
    // Register 10 = 2: the counter reaches -1 on lines 2, 5, ..., 221.
    ASSERT_EQ(Ram(0x00), 74u);
    for (uint32_t k = 0; k < 74; ++k) {
        EXPECT_EQ(RamByte(0x400 + 2 * k), 2 + 3 * k) << k;
        // The handler runs after the line's first 40 cycles: flag 0x02 is down.
        EXPECT_EQ(RamByte(0x401 + 2 * k) & 0x02, 0u) << k;
    }
}

TEST_F(GenesisTest, HInterruptGateClosedByDefault) {
    Boot("gen_hint");
    Frames(3);
    EXPECT_EQ(Ram(0x00), 0u);
}

TEST_F(GenesisTest, FrameBudgetsOfBothCpus) {
    Boot("gen_cycles");
    Frames(2);
    ASSERT_EQ(z80.busreq, 0);
    // The 68000's loop adds 1 every 16 cycles and every slice ends on an
    // instruction boundary: 127856 / 16 a frame.
    for (int f = 0; f < 3; ++f) {
        const uint32_t before = maincpu.data_regs[0];
        GenesisFrame();
        EXPECT_EQ(maincpu.data_regs[0] - before, 127856u / 16) << "frame " << f;
    }
    // The Z80's loop adds 1 every 16 T-states: 133914 a frame, within one
    // loop pass over four frames.
    const uint16_t de0 = z80_kit.regs.de.w;
    Frames(4);
    const int passes = static_cast<uint16_t>(z80_kit.regs.de.w - de0);
    EXPECT_LE(std::abs(passes * 16 - 4 * 133914), 16) << passes;
}

TEST_F(GenesisTest, Z80WritesWorkRamThroughItsBankWindow) {
    Boot("gen_z80");
    Frames(12);
    EXPECT_EQ(Ram(0x00), 0x0000u);
    EXPECT_EQ(Ram(0x02), 0x0100u);
    EXPECT_EQ(RamByte(0x04), 0x00u);
    EXPECT_EQ(RamByte(0x05), 0xC3u);
    EXPECT_EQ(RamByte(0x06), 0x01u);
    EXPECT_EQ(RamByte(0x07), 0x00u);
    const uint32_t z80_ram[] = {'S', 'E', 0x53, 0x77, 0xA5};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(RamByte(0x10 + i), z80_ram[i]) << i;
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(WorkRAMReadByte(0xFF8000 + i, nullptr), 0x50 + i) << i;
    EXPECT_EQ(RamByte(0x50), 0x42u);
    EXPECT_EQ(z80.ram[0x1F30], 0x42);
    auto counter = [](uint32_t offset) { return RamByte(offset) | RamByte(offset + 1) << 8; };
    // The loop and the interrupts ran before the bus was taken back ...
    EXPECT_GT(counter(0x20), 1000u);
    EXPECT_GE(counter(0x22), 2u);
    // ... stood still for the two frames the 68000 held the bus ...
    EXPECT_EQ(counter(0x30), counter(0x20));
    EXPECT_EQ(counter(0x32), counter(0x22));
    // ... and went on for the two frames it was released: one interrupt each.
    EXPECT_GT(counter(0x40), counter(0x30) + 4000);
    EXPECT_EQ(counter(0x42), counter(0x32) + 2);
}

TEST_F(GenesisTest, HeldBusStopsTheZ80ForWholeFrames) {
    Boot("gen_cycles");
    Frames(2);
    z80.busreq = 1;
    const Z80KitRegs before = z80_kit.regs;
    Frames(3);
    EXPECT_EQ(z80_kit.regs.de.w, before.de.w);
    EXPECT_EQ(z80_kit.regs.pc.w, before.pc.w);
    z80.busreq = 0;
    GenesisFrame();
    EXPECT_NE(z80_kit.regs.de.w, before.de.w);
}

TEST_F(GenesisTest, StuckMainCpuLeavesTheRestOfTheFrameRunning) {
    Boot("gen_cycles");
    Frames(2);
    maincpu.pc = 0x500000;   // no fetch entry there
    const uint32_t d0 = maincpu.data_regs[0];
    const uint16_t de = z80_kit.regs.de.w;
    Frames(2);
    EXPECT_EQ(maincpu.data_regs[0], d0);
    EXPECT_EQ(maincpu.pc, 0x500000u);
    EXPECT_NE(z80_kit.regs.de.w, de);
    EXPECT_EQ(vdp.hv_counter >> 8, 0xFF);   // line 261 was the last one set
}

TEST_F(GenesisTest, SkippedFramesAdvanceEverythingButThePicture) {
    Boot("gen_vdp");
    Frames(6);
    video.present = &CountPresent;
    osd.timer = 10;
    config.frame_skip_count = 1;
    uint32_t vints = Ram(0x30);
    GenesisFrame();
    EXPECT_EQ(render.line_callback, &RenderLineSkip);
    EXPECT_EQ(present_calls, 0);
    EXPECT_EQ(osd.timer, 10);
    EXPECT_EQ(Ram(0x30), vints + 1);
    config.frame_skip_count = 0;
    GenesisFrame();
    EXPECT_EQ(render.line_callback, &RenderLine);
    EXPECT_EQ(present_calls, 1);
    EXPECT_EQ(osd.timer, 9);
    EXPECT_EQ(Ram(0x30), vints + 2);
    // Without a present hook the frame still runs.
    video.present = nullptr;
    GenesisFrame();
    EXPECT_EQ(Ram(0x30), vints + 3);
    osd.timer = 0;
}

TEST_F(GenesisTest, BankMapperCartridge) {
    Boot("gen_mapper");
    EXPECT_EQ(config.ssf2_mapper, 1);
    ASSERT_NE(rom_copy, nullptr);
    // F1 during the run chooses the next run's system only.
    config.system = 2;
    Frames(1);
    const uint32_t expected[][2] = {{0x00, 0x1111}, {0x02, 0x2222}, {0x04, 0x2222}, {0x06, 0x2222},
                                    {0x08, 0x0100}, {0x0A, 0x0100}, {0x0C, 0xAA55}};
    for (const auto& e : expected) EXPECT_EQ(Ram(e[0]), e[1]) << std::hex << e[0];
    GenesisShutdown();
    running = false;
    EXPECT_EQ(rom_copy, nullptr);
}

TEST_F(GenesisTest, StartOfAnUnknownSystemIsRefused) {
    const std::string path = std::string(TOLVANE_ROM_DIR) + "/gen_cycles.bin";
    RomLoad(path.c_str());
    loaded = true;
    config.system = 3;
    try {
        GenesisInit();
        ADD_FAILURE() << "the start went on";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, 1);
        ASSERT_FALSE(headless.boxes.empty());
        EXPECT_EQ(headless.boxes.back().caption, "Tolvane - Internal Error");
        EXPECT_EQ(headless.boxes.back().text, "MainCPUInit(): Unknown system type (config.system = 3)\n");
    }
    // Release what the start allocated before it ended.
    WorkRAMFree();
    Z80Free();
}

TEST_F(GenesisTest, OddFrameBitFlipsOnlyWhileInterlaced) {
    Boot("gen_cycles");
    for (int f = 0; f < 3; ++f) {
        GenesisFrame();
        EXPECT_EQ(vdp.status & 0x10, 0) << f;
    }
    VDPWriteRegister(12, 0x06);
    int previous = vdp.status & 0x10;
    for (int f = 0; f < 4; ++f) {
        GenesisFrame();
        EXPECT_EQ(vdp.status & 0x10, previous ^ 0x10) << f;
        previous = vdp.status & 0x10;
    }
}

TEST_F(GenesisTest, ShutdownReleasesTheMachine) {
    Boot("gen_vdp");
    Frames(1);
    GenesisShutdown();
    running = false;
    EXPECT_EQ(vdp.vram, nullptr);
    EXPECT_EQ(vdp.cram, nullptr);
    EXPECT_EQ(rom_copy, nullptr);
    // A second run on the same image starts afresh.
    RomFree();
    loaded = false;
    Boot("gen_vdp");
    Frames(6);
    EXPECT_EQ(Ram(0x00), 0x1234u);
    EXPECT_GT(Ram(0x30), 0u);
}

TEST_F(GenesisTest, RenderLineSkipDrawsNothing) {
    static uint8_t before[kRenderFrameBytes];
    std::memcpy(before, render.frame, kRenderFrameBytes);
    for (int line = 0; line < 224; ++line) RenderLineSkip(line);
    EXPECT_EQ(0, std::memcmp(before, render.frame, kRenderFrameBytes));
}

}  // namespace
