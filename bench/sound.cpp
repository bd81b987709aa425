// Sample production of both chips with all six FM channels and all four tone
// generator channels sounding, in the line-sized spans the frame renders.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/psg.h"
#include "sound/ym2612.h"

namespace {

// Addresses from 0x100 up select the second register bank. The address byte must precede the data
// byte: Reg(0x1B0, v) writes 0xB0 to port 2, then v to port 3.
void Reg(int address, int value) {
    const int part = address >= 0x100 ? 2 : 0;
    YM2612Write(0, part, static_cast<uint8_t>(address & 0xFF));
    YM2612Write(0, part + 1, static_cast<uint8_t>(value));
}

void SetUpChips() {
    YM2612Shutdown();
    YM2612Init(1, 7600000, 22050, nullptr, nullptr);
    for (int c = 0; c < 6; ++c) {
        const int base = c < 3 ? c : 0x100 + (c - 3);
        Reg(0xB0 + base, 0x38 | (c % 8));  // feedback 7, a different algorithm per channel
        Reg(0xB4 + base, 0xC0);
        for (int op = 0; op < 4; ++op) {
            const int off = base + 4 * op;
            Reg(0x30 + off, 0x01 + op);
            Reg(0x40 + off, 0x10 + 4 * op);
            // The fastest attack with zero decay rates holds each note, so the load does not fade
            // during a run.
            Reg(0x50 + off, 0x1F);
            Reg(0x60 + off, 0x00);
            Reg(0x70 + off, 0x00);
            Reg(0x80 + off, 0x0F);
        }
        // The high frequency byte is latched until the low byte arrives, so 0xA4 goes before 0xA0.
        Reg(0xA4 + base, 0x22);
        Reg(0xA0 + base, 0x69 + 16 * c);
        // Key-on codes skip 3 because bit 2 picks the bank: channel 3 is keyed by 0xF4.
        Reg(0x28, 0xF0 | (c < 3 ? c : (c - 3) | 4));
    }
    PSGInit(0, 3579580);
    const int writes[] = {0x8E, 0x0F, 0x90, 0xA5, 0x0A, 0xB2, 0xC9, 0x05, 0xD4, 0xE4, 0xF3};
    for (int b : writes) PSGWrite(0, b);
}

void BM_SoundSamples(benchmark::State& state) {
    SetUpChips();
    const int span = static_cast<int>(state.range(0));
    std::vector<int16_t> left(span), right(span);
    int16_t* const bufs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        YM2612Update(0, bufs, span);
        PSGUpdateStereo(0, left.data(), right.data(), span);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * span);  // stereo samples
    YM2612Shutdown();
}
// At 22050 Hz and 60 frames a second, a line takes about 1.4 samples and a frame about 367.
BENCHMARK(BM_SoundSamples)->Arg(2)->Arg(367)->Arg(4096);

}  // namespace
