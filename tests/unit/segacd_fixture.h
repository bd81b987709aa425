// A Sega CD machine started over one of the test BIOS images, for the Sega
// CD unit tests; the test's exits and error boxes are trapped.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "config.h"
#include "core/io.h"
#include "core/main_cpu.h"
#include "core/sub_cpu.h"
#include "core/work_ram.h"
#include "frontend/rom_loader.h"
#include "frontend/video_output.h"
#include "kits/m68k/m68k.h"
#include "platform/cd_device.h"
#include "platform/headless.h"
#include "segacd/cd_state.h"
#include "segacd/segacd.h"

struct SegaCDExit {
    int status;
};

class SegaCDTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_config = config;
        saved_present = video.present;
        saved_hook = host_exit_hook;
        HostUseBackend(&host_headless);
        HeadlessReset();
        HeadlessCDReset();
        host_exit_hook = [](int status) { throw SegaCDExit{status}; };
        ConfigSetDefaults();
        video.present = nullptr;
        // The process-wide gate-array state starts from a known point.
        cd.main_flag = cd.sub_flag = 0;
        for (uint32_t& c : cd.comm) c = 0;
        cd.main_bank = cd.sub_bank = 0;
        cd.sub_reset_pending = 0;
    }
    void TearDown() override {
        if (running) SegaCDShutdown();
        if (loaded) RomFree();
        config = saved_config;
        video.present = saved_present;
        host_exit_hook = saved_hook;
    }
    void Boot(const char* name) {
        const std::string path = std::string(TOLVANE_ROM_DIR) + "/" + name + ".bin";
        config.system = 2;
        RomLoad(path.c_str());
        loaded = true;
        SegaCDInit();
        running = true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) SegaCDFrame();
    }
    // 68000 words into PRG-RAM from sub address `address` on (host order).
    static void PrgPut(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            std::memcpy(cd.prg_ram + address, &w, 2);
            address += 2;
        }
    }
    static void PrgPutLong(uint32_t address, uint32_t value) {
        PrgPut(address, {static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
    }
    static uint32_t PrgWord(uint32_t address) {
        uint16_t w;
        std::memcpy(&w, cd.prg_ram + address, 2);
        return w;
    }
    static uint32_t Ram(uint32_t offset) { return WorkRAMReadWord(0xFF0000 + offset, nullptr); }
    // A sub program at 0x200 with its stack at 0x80000; the main CPU's
    // release (bus and reset bits) is made as the gate array would make it.
    static void SubProgram(std::initializer_list<uint16_t> words) {
        PrgPutLong(0, 0x00080000);
        PrgPutLong(4, 0x00000200);
        PrgPut(0x200, words);
        cd.sub_reset_pending = 1;
        cd.main_regs[0x01] = 0x01;
    }

    Config saved_config;
    int32_t (*saved_present)();
    HostExitHook saved_hook;
    bool loaded = false;
    bool running = false;
};
