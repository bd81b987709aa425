// Tone generator model: three square-wave channels and one noise channel,
// each with a 4-bit attenuation, rendered by integrating the waves over each
// output sample in 16.16 fixed point (0x10000 is one sample).
#pragma once
#include <cstdint>

constexpr int kPSGChips = 4;

struct PSGChip {
    uint32_t rate;
    uint32_t step;           // one tone tick (16 clocks) in 16.16 samples
    uint32_t vol_table[16];
    uint32_t regs[8];        // 0/2/4 tone periods, 1/3/5/7 volumes, 6 noise control
    uint32_t last_reg;
    uint32_t volume[4];
    uint32_t rng;            // noise shift register
    uint32_t noise_fb;       // 0x12000 white, 0x8000 periodic
    uint32_t period[4];
    int32_t count[4];
    uint32_t output[4];
};

struct PSGModule {
    PSGChip chips[kPSGChips];
};

extern PSGModule psg;

int PSGInit(int chip, uint32_t clock);
void PSGWrite(int chip, int byte);
// Adds n samples into buffer, clamping to 16 bits.
void PSGUpdate(int chip, int16_t* buffer, int n);
// The same samples added into both channels' buffers (the chip advances once).
void PSGUpdateStereo(int chip, int16_t* left, int16_t* right, int n);

void PSGSetClock(int chip, uint32_t clock);
void PSGSetGain(int chip, int gain);
