// Tone generator model: set-up values, register bytes, integration and mixing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "sound/psg.h"

namespace {

constexpr uint32_t kClock = 3579580;

// Runs chip 0 of the shared module. The chip is zeroed before PSGInit, so that nothing from an
// earlier test shows through in fields the set-up leaves alone.
class PSGTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&psg.chips[0], 0, sizeof(PSGChip));
        PSGInit(0, kClock);
        c = &psg.chips[0];
    }
    // The update adds to what the buffer holds, so the fill value is part of the result.
    std::vector<int16_t> Render(int n, int16_t fill = 0) {
        std::vector<int16_t> out(n, fill);
        PSGUpdate(0, out.data(), n);
        return out;
    }
    // Writes the period as a latch byte with the low four bits and a data byte with the upper six,
    // then the attenuation. Tone(0, 254, 0) sends 0x8E, 0x0F and 0x90. The volume latch must come
    // last: a data byte after it would not reach the period.
    void Tone(int channel, int period, int attenuation) {
        PSGWrite(0, 0x80 | (channel << 5) | (period & 0x0F));
        PSGWrite(0, (period >> 4) & 0x3F);
        PSGWrite(0, 0x90 | (channel << 5) | attenuation);
    }
    PSGChip* c = nullptr;
};

TEST_F(PSGTest, SetUpValues) {
    EXPECT_EQ(c->rate, 22050u);
    // The step is 22050 x 16 x 65536 / 3579580 = 6459.2, without the fraction. Periods are counted
    // in multiples of it.
    EXPECT_EQ(c->step, 6459u);
    // The top level is a third of 32767, and each entry lies 2 dB below the one before. The last
    // entry is 0, true silence, rather than one more step down.
    const uint32_t expected[16] = {10922, 8675, 6891, 5473, 4348, 3453, 2743, 2179,
                                   1731,  1374, 1092, 867,  689,  547,  434,  0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c->vol_table[i], expected[i]) << i;
    for (int r : {0, 2, 4, 6}) EXPECT_EQ(c->regs[r], 0u);
    // Odd registers hold the attenuation, where 15 is silent; even ones hold the tone periods and
    // the noise control.
    for (int r : {1, 3, 5, 7}) EXPECT_EQ(c->regs[r], 15u);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(c->volume[ch], 0u);
        EXPECT_EQ(c->period[ch], 6459u);
        EXPECT_EQ(c->count[ch], 6459);
    }
    EXPECT_EQ(c->rng, 0x0F35u);
    EXPECT_EQ(c->output[3], 1u);
    // Silent after set-up.
    auto out = Render(100);
    for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST_F(PSGTest, GainRaisesLevelsUpToTheCeiling) {
    PSGSetGain(0, 20);  // +4 dB: the table moves up two steps, capped at the top
    EXPECT_EQ(c->vol_table[0], 10922u);
    EXPECT_EQ(c->vol_table[1], 10922u);
    EXPECT_NEAR(c->vol_table[2], 10922.0, 1.0);
    EXPECT_NEAR(c->vol_table[3], 8675.0, 1.0);
    EXPECT_NEAR(c->vol_table[14], 689.0, 1.0);
    // Silence stays at 0 whatever the gain.
    EXPECT_EQ(c->vol_table[15], 0u);
}

TEST_F(PSGTest, RegisterBytes) {
    struct Case {
        std::vector<int> bytes;
        int reg;
        uint32_t value;
        uint32_t period_channel;
        uint32_t period;
    };
    // The data byte supplies the bits above the latch's low four: 0x8E then 0x0F gives 0x0F << 4 |
    // 0x0E = 0x0FE. Bits 6-5 of the latch pick the channel, so 0xA1 addresses tone 1.
    const Case cases[] = {
        {{0x8E, 0x0F}, 0, 0x0FE, 0, 0x0FE * 6459u},
        {{0xA1, 0x3F}, 2, 0x3F1, 1, 0x3F1 * 6459u},
        {{0xC0, 0x00}, 4, 0, 2, 6459u},  // period 0 acts as 1
        {{0xC1, 0x00}, 4, 1, 2, 6459u},
    };
    for (const auto& k : cases) {
        for (int b : k.bytes) PSGWrite(0, b);
        EXPECT_EQ(c->regs[k.reg], k.value);
        EXPECT_EQ(c->period[k.period_channel], k.period);
    }
    PSGWrite(0, 0x90);  // volume 0 code 0
    EXPECT_EQ(c->volume[0], 10922u);
    PSGWrite(0, 0xFF);  // noise volume code 15
    EXPECT_EQ(c->volume[3], 0u);
}

TEST_F(PSGTest, DataBytesAfterNonToneLatchesChangeNothing) {
    for (int latch : {0x90, 0xB0, 0xD0, 0xE0, 0xF0}) {
        // Starts from a new chip for each latch, so the comparison covers the data bytes alone.
        SetUp();
        PSGWrite(0, latch);
        PSGChip before = *c;
        for (int b : {0x00, 0x15, 0x3F, 0x7F}) PSGWrite(0, b);
        EXPECT_EQ(std::memcmp(&before, c, sizeof(PSGChip)), 0) << latch;
    }
}

TEST_F(PSGTest, NoiseControlRestartsAndFollowsTone2) {
    Render(500);
    // The two low bits select the rate: the noise period is the step shifted left by 5 plus the
    // rate, so 5 here and 7 for rate 2 below.
    PSGWrite(0, 0xE4);  // white noise, rate 0
    EXPECT_EQ(c->noise_fb, 0x12000u);
    EXPECT_EQ(c->period[3], 6459u << 5);
    EXPECT_EQ(c->rng, 0x0F35u);
    EXPECT_EQ(c->output[3], 1u);
    // The value is 0xF0: the volume latch of channel 3 with code 0, the loudest.
    PSGWrite(0, 0xFF & 0xF0);  // noise audible
    Render(3000);
    EXPECT_NE(c->rng, 0x0F35u);
    PSGWrite(0, 0xE2);  // periodic, rate 2
    EXPECT_EQ(c->noise_fb, 0x8000u);
    EXPECT_EQ(c->period[3], 6459u << 7);
    EXPECT_EQ(c->rng, 0x0F35u);
    PSGWrite(0, 0xE3);  // rate 3: twice tone 2's period, also on later changes
    // Tone 2 gets period 0x25 only after rate 3 was chosen, so the tone write itself has to carry
    // the new period over to the noise channel.
    PSGWrite(0, 0xC5);
    PSGWrite(0, 0x02);
    EXPECT_EQ(c->period[3], 2 * 0x25 * 6459u);
}

TEST_F(PSGTest, FullHighSampleClampsAndBufferClamps) {
    // The outputs start high with counts that outlast the sample, so each channel adds its full
    // level. The sum 4 x 10922 = 43688 must be held at 32767.
    for (int ch = 0; ch < 4; ++ch) {
        c->output[ch] = 1;
        c->count[ch] = 0x40000;
        c->period[ch] = 0x40000;
        c->volume[ch] = c->vol_table[0];
    }
    c->rng = 0xFFFF;
    auto out = Render(1);
    EXPECT_EQ(out[0], 32767);
    // One channel fully high: 10922 on top of what the buffer holds.
    SetUp();
    c->output[0] = 1;
    c->count[0] = 0x40000;
    c->period[0] = 0x40000;
    c->volume[0] = c->vol_table[0];
    struct {
        // The limit applies to the sum with the buffer: 30000 + 10922 = 40922 is cut to 32767,
        // while -20000 + 10922 = -9078 fits.
        int16_t before, after;
    } const cases[] = {{0, 10922}, {20000, 30922}, {30000, 32767}, {-20000, -9078}};
    for (const auto& k : cases) EXPECT_EQ(Render(1, k.before)[0], k.after) << k.before;
}

TEST_F(PSGTest, ZeroSamplesChangeNothing) {
    Tone(0, 100, 0);
    PSGChip before = *c;
    int16_t sample = 123;
    PSGUpdate(0, &sample, 0);
    EXPECT_EQ(sample, 123);
    EXPECT_EQ(std::memcmp(&before, c, sizeof(PSGChip)), 0);
}

TEST_F(PSGTest, ToneHasThePitchAndLevel) {
    // Period 254: 3579580 / (32 * 254) = 440.4 Hz.
    Tone(0, 254, 0);
    auto out = Render(22050);
    // The wave swings between 0 and its level and does not go negative, so crossings are counted
    // around the mean instead of zero.
    const double mean = std::accumulate(out.begin(), out.end(), 0.0) / out.size();
    int crossings = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if ((out[i - 1] < mean) != (out[i] < mean)) ++crossings;
    }
    // There are two crossings per cycle and 22050 samples make one second, so half the crossings
    // is the frequency in hertz.
    EXPECT_NEAR(crossings / 2.0, kClock / (32.0 * 254), 1.5);
    EXPECT_NEAR(mean, 10922 / 2.0, 150);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 10922);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
    // Attenuation 2 dB per step.
    Tone(0, 254, 3);
    // Three steps make 6 dB, about half of 10922: entry 3 of the level table.
    out = Render(22050);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 5473);
}

TEST_F(PSGTest, SilentChannelsKeepTheirPhaseAndStereoMatchesMono) {
    Tone(1, 300, 15);
    const int32_t count = c->count[1];
    const uint32_t output = c->output[1];
    Render(735);
    EXPECT_EQ(c->count[1], count);
    EXPECT_EQ(c->output[1], output);
    // Stereo rendering advances the chip once and adds the same samples to both sides.
    Tone(2, 77, 1);
    // Keeps the state before the stereo run, so that the mono run can start from the same point
    // and must end in the same one.
    PSGChip copy = *c;
    // Different fills on the two sides show that the samples are added to each buffer and do not
    // replace its contents.
    std::vector<int16_t> l(300, 100), r(300, -50);
    PSGUpdateStereo(0, l.data(), r.data(), 300);
    PSGChip after = *c;
    *c = copy;
    auto mono = Render(300);
    EXPECT_EQ(std::memcmp(&after, c, sizeof(PSGChip)), 0);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(l[i], mono[i] + 100);
        EXPECT_EQ(r[i], mono[i] - 50);
    }
}

TEST(PSGBounds, ChipsOutsideTheModuleAreIgnored) {
    int16_t sample = 7;
    PSGWrite(-1, 0x90);
    PSGWrite(kPSGChips, 0x90);
    PSGUpdate(kPSGChips, &sample, 1);
    EXPECT_EQ(PSGInit(9, kClock), 0);
    EXPECT_EQ(sample, 7);
    // A chip never set up renders nothing instead of looping.
    std::memset(&psg.chips[3], 0, sizeof(PSGChip));
    // An audible level keeps the channel from being passed over as silent, although its period is
    // 0 and counting by it would make no progress.
    psg.chips[3].volume[0] = 10922;
    PSGUpdate(3, &sample, 1);
    EXPECT_EQ(sample, 7);
}

}  // namespace
