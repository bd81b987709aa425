// Emulated Z80 instructions per second on a sound-driver-like loop run
// through the machine's own Z80 glue: RAM polling, FM chip and tone
// generator writes, bank register loads, window reads and port writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "config.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "kits/z80/z80.h"

namespace {

std::vector<uint8_t> LoadDriver() {
    std::vector<uint8_t> image;
    if (FILE* f = std::fopen(TOLVANE_ROM_DIR "/z80_driver.z80.bin", "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) image.insert(image.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return image;
}

// Runs the driver in slices of one video line's worth of Z80 cycles.
void BM_Z80DriverLoop(benchmark::State& state) {
    const std::vector<uint8_t> driver = LoadDriver();
    if (driver.empty() || driver.size() > kZ80RamSize) {
        state.SkipWithError("z80_driver.z80.bin missing");
        return;
    }
    static std::vector<uint8_t> cartridge(0x40000, 0x5A);
    uint8_t* saved_rom = rom_data;
    const uint32_t saved_size = rom_size;
    rom_data = cartridge.data();
    rom_size = static_cast<uint32_t>(cartridge.size());
    const int saved_sound = config.sound_enabled;
    config.sound_enabled = 0;   // the chips' own work is not the Z80's

    Z80Init(0);
    std::memset(z80.ram, 0, kZ80RamSize);
    std::memcpy(z80.ram, driver.data(), driver.size());
    z80.busreq = 0;

    constexpr int kLineCycles = 228;
    const uint32_t first = z80_kit.regs.instructions;
    for (auto _ : state) Z80Exec(kLineCycles);
    const uint32_t executed = z80_kit.regs.instructions - first;

    state.counters["instructions"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
    state.counters["cycles"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLineCycles,
                                                  benchmark::Counter::kIsRate);
    Z80Free();
    rom_data = saved_rom;
    rom_size = saved_size;
    config.sound_enabled = saved_sound;
}
BENCHMARK(BM_Z80DriverLoop);

}  // namespace
