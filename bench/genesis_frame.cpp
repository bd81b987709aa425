// Whole Genesis frames on a busy cartridge: the 68000 polls the VDP and
// moves data by DMA every frame, the Z80 runs a driver-like loop. The main
// figure is skipped frames (no rendering, no presentation); the rendered
// figure adds the scanline renderer.
#include <benchmark/benchmark.h>

#include <string>

#include "config.h"
#include "core/genesis.h"
#include "core/main_cpu.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "platform/headless.h"

namespace {

void GenesisBoot() {
    HostUseBackend(&host_headless);
    HeadlessReset();
    ConfigSetDefaults();
    const std::string path = std::string(TOLVANE_ROM_DIR) + "/gen_busy.bin";
    RomLoad(path.c_str());
    GenesisInit();
    // Let the cartridge start its Z80 and its frame loop.
    for (int i = 0; i < 10; ++i) GenesisFrame();
}

void GenesisStop() {
    GenesisShutdown();
    RomFree();
    config.frame_skip_count = 0;
}

void BM_GenesisFrameSkipped(benchmark::State& state) {
    GenesisBoot();
    config.frame_skip_count = 1;   // every frame skipped
    for (auto _ : state) GenesisFrame();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    GenesisStop();
}
BENCHMARK(BM_GenesisFrameSkipped)->Unit(benchmark::kMicrosecond);

void BM_GenesisFrameRendered(benchmark::State& state) {
    GenesisBoot();
    config.frame_skip_count = 0;
    for (auto _ : state) GenesisFrame();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    GenesisStop();
}
BENCHMARK(BM_GenesisFrameRendered)->Unit(benchmark::kMicrosecond);

// The frame's own cost: the same machine with the 68000 halted (every slice
// returns at once) and the Z80 bus held, so what is left is the line loop,
// the VDP hooks, the slice entries and the sound step.
void BM_GenesisFrameIdleCPUs(benchmark::State& state) {
    GenesisBoot();
    config.frame_skip_count = 1;
    maincpu.halted = 1;
    z80.busreq = 1;
    for (auto _ : state) GenesisFrame();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    GenesisStop();
}
BENCHMARK(BM_GenesisFrameIdleCPUs)->Unit(benchmark::kMicrosecond);

}  // namespace
