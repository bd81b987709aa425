// Tone generator model. The square waves are integrated over each output
// sample in 16.16 fixed point, so edges between samples give in-between
// levels instead of aliasing.
#include "sound/psg.h"

#include "sound/sound.h"

// Turns register writes into square waves and noise and mixes them into the caller's sample
// buffers. PSGInit comes first: it takes the output rate and sets `step`, the length of one period
// unit, from which all periods are built. PSGWrite then updates periods, volumes and the noise
// setting, and the two update functions pass their buffers to Render. Counters, output levels and
// the noise register stay in the chip between calls, so a wave runs on smoothly from one buffer to
// the next.
PSGModule psg;

namespace {

PSGChip* ChipAt(int chip) {
    if (chip < 0 || chip >= kPSGChips) return nullptr;
    return &psg.chips[chip];
}

void SetTonePeriod(PSGChip* c, uint32_t r) {
    uint32_t period = c->step * c->regs[r];
    // A register value of 0 counts as 1. A zero period would never lift the count above zero in
    // Render's tone loop.
    c->period[r / 2] = period ? period : c->step;
    // In noise mode 3 the noise follows tone channel 2, so its period has to move along with it.
    if (r == 4 && (c->regs[6] & 3) == 3) c->period[3] = 2 * c->period[2];
}

inline int16_t Add16(int16_t old, uint32_t out) {
    int32_t v = old + static_cast<int32_t>(out >> 16);
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<int16_t>(v);
}

// Renders n samples, adding each into left[i] and, when given, right[i].
void Render(PSGChip* c, int16_t* left, int16_t* right, int n) {
    // A chip that was never set up has no tick length; it stays silent.
    if (n <= 0 || c->step == 0) return;
    const int64_t span = static_cast<int64_t>(n) * 0x10000;
    for (int ch = 0; ch < 4; ++ch) {
        // A silent channel's count is raised by the whole span, so no edge falls inside it. After
        // n samples the count is back at its old value, and the wave resumes where it stopped.
        if (c->volume[ch] == 0 && c->count[ch] <= span) {
            c->count[ch] = static_cast<int32_t>(c->count[ch] + span);
        }
    }
    for (int i = 0; i < n; ++i) {
        uint32_t h[4] = {0, 0, 0, 0};
        for (int ch = 0; ch < 3; ++ch) {
            int32_t count = c->count[ch];
            const int32_t period = static_cast<int32_t>(c->period[ch]);
            uint32_t hi = 0;
            // `hi` gathers the time the output is high within this sample. With the output high,
            // 0x4000 left and a period of 0x20000, hi becomes 0x4000 and the wave turns low: a
            // quarter of full level.
            if (c->output[ch]) hi += count;
            count -= 0x10000;
            while (count <= 0) {
                count += period;
                if (count > 0) {
                    c->output[ch] ^= 1;
                    if (c->output[ch]) hi += period;
                    break;
                }
                // The period is shorter than the sample, so two edges passed. Whichever level came
                // first, the output was high for exactly one of the two half-waves, hence one
                // period is added and the level stays.
                count += period;
                hi += period;
            }
            // The last high stretch was added in full; the part beyond this sample is taken off
            // again.
            if (c->output[ch]) hi -= count;
            c->count[ch] = count;
            h[ch] = hi;
        }
        {
            int32_t left_time = 0x10000;
            int32_t count = c->count[3];
            const int32_t period = static_cast<int32_t>(c->period[3]);
            uint32_t hi = 0;
            while (left_time > 0) {
                // Each pass covers the time to the next shift or to the end of the sample,
                // whichever is nearer.
                int32_t e = count < left_time ? count : left_time;
                if (c->output[3]) hi += count;
                count -= e;
                if (count <= 0) {
                    // The feedback is applied before the shift: 0x0F35 has bit 0 set, so with
                    // 0x8000 it becomes 0x8F35, then 0x479A, and the output goes low.
                    if (c->rng & 1) c->rng ^= c->noise_fb;
                    c->rng >>= 1;
                    c->output[3] = c->rng & 1;
                    count += period;
                    if (c->output[3]) hi += period;
                }
                if (c->output[3]) hi -= count;
                // A count that starts at or below zero still moves on by
                // its period above, so the loop always ends.
                left_time -= e > 0 ? e : 0;
                if (e <= 0 && count <= 0) break;
            }
            c->count[3] = count;
            h[3] = hi;
        }
        uint32_t out = h[0] * c->volume[0] + h[1] * c->volume[1] + h[2] * c->volume[2] + h[3] * c->volume[3];
        // Table volumes reach at most 10922, so four full channels sum to 43688 * 65536, which
        // still fits 32 bits and can be cut to 0x7FFF here.
        if (out > 0x7FFF0000u) out = 0x7FFF0000u;
        left[i] = Add16(left[i], out);
        if (right) right[i] = Add16(right[i], out);
    }
}

}  // namespace

void PSGSetClock(int chip, uint32_t clock) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr || clock == 0) return;
    // One unit is 16 clocks, measured in output samples as 16.16 fixed point. Rate 22050 and clock
    // 3579545 give 6459; tone value 254 then makes a half-wave of about 25 samples, close to 440
    // Hz.
    c->step = static_cast<uint32_t>(static_cast<double>(c->rate) * 65536.0 * 16.0 / clock);
}

void PSGSetGain(int chip, int gain) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr) return;
    double v = 10922.0;
    // Each gain step raises the level by 0.2 dB, and each table entry below lies 2 dB under the
    // one before. At gain 0 the table starts 10922, 8675; higher gains flatten its top at 10922.
    for (int i = 0; i < (gain & 0xFF); ++i) v *= 1.023292992;
    for (int i = 0; i < 15; ++i) {
        c->vol_table[i] = v > 10922.0 ? 10922 : static_cast<uint32_t>(v);
        v /= 1.258925412;
    }
    c->vol_table[15] = 0;
}

int PSGInit(int chip, uint32_t clock) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr) return 0;
    // The rate is copied, so a later change of sound.rate needs another PSGInit.
    c->rate = sound.rate;
    PSGSetClock(chip, clock);
    PSGSetGain(chip, 0);
    for (auto& v : c->volume) v = 0;
    c->last_reg = 0;
    for (int r = 0; r < 8; r += 2) {
        c->regs[r] = 0;
        c->regs[r + 1] = 15;
    }
    for (int ch = 0; ch < 4; ++ch) {
        c->output[ch] = 0;
        c->count[ch] = static_cast<int32_t>(c->step);
        c->period[ch] = c->step;
    }
    // The start value must not be zero: the feedback acts only on a set bit 0, so a zero register
    // would stay zero.
    c->rng = 0x0F35;
    c->output[3] = c->rng & 1;
    return 0;
}

void PSGWrite(int chip, int byte) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr) return;
    byte &= 0xFF;
    // Bit 7 marks a byte that selects a register and gives its low four bits; a byte without it
    // fills the upper six bits of the tone selected last. 0x8E then 0x0F sets tone 0 to 0xFE, or
    // 254.
    if (byte & 0x80) {
        uint32_t r = (byte >> 4) & 7;
        c->last_reg = r;
        c->regs[r] = (c->regs[r] & 0x3F0) | (byte & 0x0F);
        switch (r) {
        case 0: case 2: case 4:
            SetTonePeriod(c, r);
            break;
        case 6: {
            c->noise_fb = (c->regs[6] & 4) ? 0x12000 : 0x8000;
            uint32_t n = c->regs[6] & 3;
            // Settings 0, 1 and 2 give 32, 64 and 128 units per shift.
            c->period[3] = n == 3 ? 2 * c->period[2] : c->step << (5 + n);
            c->rng = 0x0F35;
            c->output[3] = c->rng & 1;
            break;
        }
        default:
            c->volume[r / 2] = c->vol_table[byte & 0x0F];
            break;
        }
    } else if (c->last_reg == 0 || c->last_reg == 2 || c->last_reg == 4) {
        // A data byte that follows a volume or noise selection never gets here and is ignored.
        uint32_t r = c->last_reg;
        c->regs[r] = (c->regs[r] & 0x0F) | ((byte & 0x3F) << 4);
        SetTonePeriod(c, r);
    }
}

void PSGUpdate(int chip, int16_t* buffer, int n) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr || buffer == nullptr) return;
    Render(c, buffer, nullptr, n);
}

void PSGUpdateStereo(int chip, int16_t* left, int16_t* right, int n) {
    PSGChip* c = ChipAt(chip);
    if (c == nullptr || left == nullptr) return;
    Render(c, left, right, n);
}
