// Whole-frame rendering (224 lines) of a busy scene: both planes full of
// patterns with mixed priorities, a window, 80 sprites, per-line horizontal
// scroll and 2-cell column vertical scroll.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "video/render.h"
#include "video/tile_draw.h"
#include "video/vdp.h"

namespace {

struct BusyScene {
    std::vector<uint16_t> vram = std::vector<uint16_t>(32768);
    std::vector<uint16_t> cram = std::vector<uint16_t>(64);
    std::vector<uint16_t> vsram = std::vector<uint16_t>(40);
    VDPState saved = vdp;

    // coherent: a scene laid out like a game's rather than random: plane A
    // half empty cells, priorities in bands (a high status bar, high
    // foreground rows), an eighth of the cells flipped.
    explicit BusyScene(bool shadow, bool coherent = false) {
        vdp = VDPState{};
        vdp.vram = vram.data();
        vdp.cram = cram.data();
        vdp.vsram = vsram.data();
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        // Patterns 0-511 (16 KB) with mostly opaque pixels.
        for (int i = 0; i < 8192; ++i) vram[i] = static_cast<uint16_t>(next() | 0x1111);
        vdp.regs[1] = 0x40;
        vdp.regs[12] = shadow ? 0x89 : 0x81;
        vdp.regs[11] = 0x07;  // column vertical scroll, per-line horizontal scroll
        vdp.regs[16] = 0x01;  // 64 x 32 planes
        vdp.plane_a = 0xC000;
        vdp.plane_b = 0xE000;
        vdp.window = 0xA000;
        vdp.sprite_table = 0xBC00;
        vdp.hscroll_table = 0xB000;
        for (int i = 0; i < 64 * 32; ++i) {
            uint16_t a = static_cast<uint16_t>(next() & 0xF9FF);  // pattern 0-511, flips, palette, priority
            uint16_t b = static_cast<uint16_t>(next() & 0xF9FF);
            if (coherent) {
                const int row = i / 64;
                const uint32_t r = next();
                const uint16_t flips = (r & 7) == 0 ? static_cast<uint16_t>(r & 0x1800) : 0;
                const uint16_t pattern = static_cast<uint16_t>(1 + (r >> 4) % 255);
                a = (r & 0x100) ? 0 : static_cast<uint16_t>(pattern | flips | 0x2000 | ((row >= 24) ? 0x8000 : 0));
                b = static_cast<uint16_t>((1 + (r >> 12) % 255) | flips | ((row % 8 == 7) ? 0x8000 : 0));
            }
            vram[(0xC000 >> 1) + i] = a;
            vram[(0xE000 >> 1) + i] = b;
        }
        if (coherent)
            for (int k = 0; k < 16; ++k) vram[k] = 0;  // pattern 0 blank
        for (int i = 0; i < 32 * 64; ++i) vram[(0xA000 >> 1) + i] = static_cast<uint16_t>(next() & 0xF9FF);
        vdp.regs[17] = 0x8E;  // window on the right from column 28
        vdp.regs[18] = 0x00;
        vdp.window_col_start = 28;
        vdp.window_col_end = 39;
        vdp.window_row_start = 0;
        vdp.window_row_end = 27;
        for (int line = 0; line < 224; ++line) {
            vram[(0xB000 >> 1) + line * 2] = static_cast<uint16_t>(line * 3);
            vram[(0xB000 >> 1) + line * 2 + 1] = static_cast<uint16_t>(0x400 - line);
        }
        for (int k = 0; k < 40; ++k) vsram[k] = static_cast<uint16_t>(k * 5);
        // 80 sprites of 2 x 2 cells spread over the screen, linked in order.
        for (int n = 0; n < 80; ++n) {
            uint32_t at = (0xBC00 >> 1) + n * 4;
            vram[at] = static_cast<uint16_t>(128 + (n * 37) % 224);
            vram[at + 1] = static_cast<uint16_t>((0x5 << 8) | (n < 79 ? n + 1 : 0));
            vram[at + 2] = static_cast<uint16_t>((next() & 0xF800) | (n * 4));
            vram[at + 3] = static_cast<uint16_t>(128 + (n * 53) % 320);
        }
        RenderSetTileSource(vdp.vram, vdp.regs);
    }
    ~BusyScene() { vdp = saved; }
};

void RenderFrame() {
    for (int line = 0; line < 224; ++line) RenderLine(line);
}

void BM_RenderBusyFrame(benchmark::State& state) {
    BusyScene scene(state.range(0) != 0);
    for (auto _ : state) {
        RenderFrame();
        benchmark::DoNotOptimize(render.frame[1000]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBusyFrame)->Arg(0)->Arg(1)->ArgName("shadow_highlight");

// The busy scene with VRAM counted as changed before every frame, as when a
// game stores into VRAM in every vertical blank: nothing the renderer keeps
// from VRAM outlives a frame.
void BM_RenderBusyFrameVramStored(benchmark::State& state) {
    BusyScene scene(state.range(0) != 0);
    for (auto _ : state) {
        ++vdp.vram_changes;
        RenderFrame();
        benchmark::DoNotOptimize(render.frame[1000]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBusyFrameVramStored)->Arg(0)->Arg(1)->ArgName("shadow_highlight");

// The busy scene with an entry of every row of both planes and the window
// stored anew before every frame: every plane and window row the renderer
// keeps is rebuilt each frame.
void BM_RenderBusyFrameRowsStored(benchmark::State& state) {
    BusyScene scene(state.range(0) != 0);
    uint16_t flip = 0;
    for (auto _ : state) {
        flip ^= 0x0800;
        for (int row = 0; row < 32; ++row)
            for (uint32_t base : {0xC000u, 0xE000u, 0xA000u}) vdp.vram[(base >> 1) + row * 64 + 3] ^= flip;
        ++vdp.vram_changes;
        RenderFrame();
        benchmark::DoNotOptimize(render.frame[1000]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBusyFrameRowsStored)->Arg(0)->Arg(1)->ArgName("shadow_highlight");

void BM_RenderGameLikeFrame(benchmark::State& state) {
    BusyScene scene(state.range(0) != 0, true);
    for (auto _ : state) {
        RenderFrame();
        benchmark::DoNotOptimize(render.frame[1000]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderGameLikeFrame)->Arg(0)->Arg(1)->ArgName("shadow_highlight");

void BM_RenderDisplayOff(benchmark::State& state) {
    BusyScene scene(false);
    vdp.regs[1] = 0;
    for (auto _ : state) {
        RenderFrame();
        benchmark::DoNotOptimize(render.frame[1000]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDisplayOff);

}  // namespace
