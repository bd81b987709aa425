// FM chip model: tables, register interface, envelopes, timers and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "sound/ym2612.h"

namespace {

// Programs the FM chip model through its write ports, renders samples and checks both the sound
// and the fields inside ym2612. Reg performs the address and data writes, SineVoice and KeyOn
// prepare an audible tone, and Render advances envelopes, phases and timers by a chosen number of
// samples. Time therefore passes only when Render is called, which lets tests place an event on an
// exact sample. The expected step values follow from the clock and sample rate fixed here: 7600000
// / 144 / 22050 * 4096 is cut to 9803.
constexpr uint32_t kClock = 7600000;
constexpr uint32_t kRate = 22050;

class YM2612Test : public ::testing::Test {
protected:
    void SetUp() override {
        // YM2612Init refuses to run while chips exist, so whatever an earlier test left has to go
        // first.
        YM2612Shutdown();
        ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), 0);
        // Tests that shut down and initialise again must fetch this pointer once more.
        chip = &ym2612.chips[0];
    }
    void TearDown() override { YM2612Shutdown(); }

    void Reg(int address, int value) {
        // Addresses from 0x100 mean the second register bank: Reg(0x1B6, 0x80) writes 0xB6 to port
        // 2 and 0x80 to port 3.
        const int part = address >= 0x100 ? 2 : 0;
        YM2612Write(0, part, static_cast<uint8_t>(address & 0xFF));
        YM2612Write(0, part + 1, static_cast<uint8_t>(value));
    }
    // Returns the left output and fills right on request. Timers and envelopes move as well, so
    // the way samples are split over calls is part of what some tests check.
    std::vector<int16_t> Render(int n, std::vector<int16_t>* right = nullptr) {
        std::vector<int16_t> l(n), r(n);
        int16_t* const bufs[2] = {l.data(), r.data()};
        YM2612Update(0, bufs, n);
        if (right) *right = r;
        return l;
    }
    // Channel c (0-2 part 1) as a single sine carrier: algorithm 7, operator 4
    // at full level, the others silent, fastest attack, no decay.
    void SineVoice(int c, int fnum, int block, int tl4 = 0) {
        const int base = (c >= 3) ? 0x100 + (c - 3) : c;
        Reg(0xB0 + base, 0x07);
        for (int op = 0; op < 4; ++op) {
            // Registers of one channel's operators lie four apart, in the order of the slots
            // array: op 3 is slot 3.
            const int off = base + 4 * op;
            Reg(0x30 + off, 0x01);  // MUL 1
            Reg(0x40 + off, op == 3 ? tl4 : 0x7F);
            Reg(0x50 + off, 0x1F);  // AR 31
            Reg(0x60 + off, 0);
            Reg(0x70 + off, 0);
            Reg(0x80 + off, 0x0F);  // SL 0, RR 15
        }
        // The order matters: the high part is only latched and takes effect with the low write.
        // For 653 (0x28D) and block 4 the values are 0x22 and 0x8D.
        Reg(0xA4 + base, (block << 3) | (fnum >> 8));
        Reg(0xA0 + base, fnum & 0xFF);
    }
    void KeyOn(int c, int ops = 0xF0) {
        // The key register numbers the channels 0-2 and 4-6, so channel index 3 becomes code 4;
        // code 3 selects nothing.
        int code = c < 3 ? c : (c - 3) | 4;
        Reg(0x28, ops | code);
    }
    YM2612Chip* chip = nullptr;
};

// Counts sign changes, two for each cycle of a tone. Zero counts as positive, so silence and a
// constant level both give 0.
int ZeroCrossings(const std::vector<int16_t>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
    }
    return n;
}

TEST_F(YM2612Test, TotalLevelSineAndEnvelopeTables) {
    // Entry n is the amplitude at attenuation n, and the same curve negated starts at 8192. From
    // attenuation 4095 on, the output is 0.
    const int32_t* tl = ym2612.tl_table;
    EXPECT_EQ(tl[0], 67108863);
    EXPECT_EQ(tl[4094], 1069);
    EXPECT_EQ(tl[8192], -67108863);
    EXPECT_EQ(tl[8192 + 4094], -1069);
    for (int i : {4095, 5000, 8191, 8192 + 4095, 16383}) EXPECT_EQ(tl[i], 0) << i;
    // Sine positions refer to the entries of their attenuations.
    struct {
        // k is the position in a cycle of 2048. The peak at 512 has entry 0, the trough at 1536
        // has entry 8192, and the zero crossings at 0 and 1024 point to the silent entry 4095.
        int k;
        int entry;
    } const sines[] = {{0, 4095}, {1024, 4095}, {1, 2144}, {1023, 2144}, {256, 128}, {768, 128},
                       {512, 0},  {1025, 8192 + 2144}, {2047, 8192 + 2144}, {1536, 8192}, {1280, 8192 + 128}};
    for (const auto& s : sines) EXPECT_EQ(ym2612.sin_table[s.k], &tl[s.entry]) << s.k;
    // One table serves all envelope phases by position: attack from 0 with falling attenuation,
    // decay from 4096 rising by one per step, and from 8192 a straight ramp falling from 4095 to
    // 0. Position 12288 is silent.
    EXPECT_EQ(ym2612.env_curve[0], 4088);
    EXPECT_EQ(ym2612.env_curve[4094], 0);
    EXPECT_EQ(ym2612.env_curve[4095], 0);
    EXPECT_EQ(ym2612.env_curve[4096], 0);
    EXPECT_EQ(ym2612.env_curve[4096 + 1000], 1000);
    EXPECT_EQ(ym2612.env_curve[8192], 4095);
    EXPECT_EQ(ym2612.env_curve[8192 + 4095], 0);
    EXPECT_EQ(ym2612.env_curve[12288], 4095);
    // The curve falls monotonically over the attack part.
    for (int i = 1; i < 4096; ++i) EXPECT_LE(ym2612.env_curve[i], ym2612.env_curve[i - 1]);
}

TEST_F(YM2612Test, FrequencyBaseAndRateSteps) {
    EXPECT_EQ(chip->freq_base, 9803u);
    EXPECT_DOUBLE_EQ(chip->timer_base, 144.0 / kClock);
    EXPECT_EQ(chip->attack_steps[4], 1609);
    EXPECT_EQ(chip->attack_steps[60], 26372219);
    // The fastest rates reach a limit. 0x0FFFFFFF is just short of 4096 << 16, the whole attack
    // part in one step.
    EXPECT_EQ(chip->attack_steps[61], 26372219);
    EXPECT_EQ(chip->attack_steps[62], 0x0FFFFFFF);
    EXPECT_EQ(chip->attack_steps[63], 0x0FFFFFFF);
    EXPECT_EQ(chip->decay_steps[4], 116);
    for (int r = 60; r < 64; ++r) EXPECT_EQ(chip->decay_steps[r], 1908802) << r;
    // Rate 31 uses index 62, and key scaling can add up to 31, which makes 93. These entries
    // repeat the limit so that such an index still finds a valid step.
    for (int r = 64; r < 94; ++r) {
        EXPECT_EQ(chip->attack_steps[r], 0x0FFFFFFF);
        EXPECT_EQ(chip->decay_steps[r], 1908802);
    }
    for (int r = 0; r < 4; ++r) EXPECT_EQ(chip->attack_steps[r] | chip->decay_steps[r], 0);
    // The division is cut to a whole number before the scaling: 9803 / 4096 gives 2, and 2 * 512 =
    // 1024.
    EXPECT_EQ(chip->fn_table[1], 1024u);
    EXPECT_EQ(chip->fn_table[2047], (2047u * 9803 / 4096) * 512);
    // Detune: rows 4-7 mirror rows 0-3.
    EXPECT_EQ(chip->detune[1][4], static_cast<int32_t>(1 * 9803.0 / 4096 * 8));
    for (int d = 0; d < 4; ++d)
        for (int k = 0; k < 32; ++k) EXPECT_EQ(chip->detune[d + 4][k], -chip->detune[d][k]);
}

TEST_F(YM2612Test, InitRefusesSecondSetupAndResetState) {
    EXPECT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), -1);
    EXPECT_EQ(chip->mode, 0u);
    EXPECT_EQ(chip->irq_mask, 3);
    EXPECT_EQ(chip->type, 0x0C);
    for (const auto& ch : chip->channels) {
        EXPECT_EQ(ch.pan, 3);
        EXPECT_EQ(ch.algorithm, 0);
        EXPECT_EQ(ch.connect4, &ym2612.sink[3]);
        EXPECT_EQ(ch.connect1, &ym2612.mod2);
        for (const auto& s : ch.slots) {
            EXPECT_EQ(s.state, EG_OFF);
            // 0x30000000 is position 12288 << 16, the silent entry of the curve. The end lies one
            // above it, so an idle operator has not reached its end.
            EXPECT_EQ(s.env_count, 0x30000000);
            EXPECT_EQ(s.env_end, 0x30000001);
            // Sustain level 0 is the start of the decay part.
            EXPECT_EQ(s.sl, 4096 << 16);
        }
    }
}

TEST_F(YM2612Test, WritesWithoutEffectLeaveTheChipUnchanged) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> writes;  // (port, value)
    };
    // Both key-on values, 0x03 and 0xF7, end in the bits 11, so the channel code is rejected
    // whatever the other bits say.
    const Case cases[] = {
        {"data before any address", {{1, 0x55}, {3, 0x55}}},
        {"key-on channel code 3", {{0, 0x28}, {1, 0x03}, {1, 0xF7}}},
        {"part-2 mode registers", {{2, 0x22}, {3, 0xFF}, {2, 0x27}, {3, 0x3F}, {2, 0x28}, {3, 0xF0}}},
        {"part-2 channel 3 frequencies", {{2, 0xA9}, {3, 0x12}, {2, 0xAD}, {3, 0x22}, {2, 0xA8}, {3, 0x40}}},
        {"registers 0xB8-0xBF", {{0, 0xB8}, {1, 0xFF}, {0, 0xBD}, {1, 0xFF}, {2, 0xBA}, {3, 0xFF}}},
        {"LFO and unused", {{0, 0x22}, {1, 0x0F}, {0, 0x29}, {1, 0xFF}, {0, 0x2C}, {1, 0xFF}}},
        {"channel code 3 registers", {{0, 0x33}, {1, 0xFF}, {0, 0xB3}, {1, 0xFF}, {2, 0x4F}, {3, 0x00}}},
    };
    for (const auto& c : cases) {
        // Each case needs a new chip, since a write that did have an effect would otherwise be
        // part of the next snapshot.
        YM2612Shutdown();
        ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), 0);
        chip = &ym2612.chips[0];
        // Reset the latches to a known place, then snapshot.
        std::vector<uint8_t> before(sizeof(YM2612Chip));
        std::memcpy(before.data(), chip, sizeof(YM2612Chip));
        for (auto [port, value] : c.writes) YM2612Write(0, port, static_cast<uint8_t>(value));
        // Address writes do change the two latches, which is expected. They are put back so that
        // the comparison of the whole structure reports other changes only.
        chip->address = before[offsetof(YM2612Chip, address)];
        chip->address2 = before[offsetof(YM2612Chip, address2)];
        EXPECT_EQ(std::memcmp(before.data(), chip, sizeof(YM2612Chip)), 0) << c.what;
    }
}

TEST_F(YM2612Test, KeyOnSelectsChannelsAndOperators) {
    Reg(0x28, 0xF4);  // all operators of channel 4
    for (const auto& s : chip->channels[3].slots) EXPECT_EQ(s.state, EG_ATTACK);
    for (int c : {0, 1, 2, 4, 5})
        for (const auto& s : chip->channels[c].slots) EXPECT_EQ(s.state, EG_OFF);
    // Bits 4-7 are operators 1, 2, 3, 4 = slots 0, 2, 1, 3.
    struct {
        // The key bits follow operator numbers while the slots follow register order, so the two
        // middle ones are crossed.
        int bit;
        int slot;
    } const ops[] = {{0x10, 0}, {0x20, 2}, {0x40, 1}, {0x80, 3}};
    for (const auto& op : ops) {
        Reg(0x28, 0x01);  // all off on channel 2
        // Key-off moves an attacking operator to release and not to off, so the state is forced to
        // make the comparison below exact.
        for (auto& s : chip->channels[1].slots) s.state = EG_OFF;
        Reg(0x28, op.bit | 0x01);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(chip->channels[1].slots[i].state, i == op.slot ? EG_ATTACK : EG_OFF);
    }
    // CSM mode shuts channel 3 out of the key register.
    Reg(0x27, 0x80);
    Reg(0x28, 0xF2);
    for (const auto& s : chip->channels[2].slots) EXPECT_EQ(s.state, EG_OFF);
}

TEST_F(YM2612Test, SecondKeyOnDoesNotRestartAndKeyOffMapsAttenuation) {
    SineVoice(0, 0x200, 4);
    // The zero rate keeps operator 1 in attack while operator 4 passes on to sustain, so one
    // key-off can later be observed from attack.
    Reg(0x50, 0x00);  // operator 1 AR 0: stays in attack
    KeyOn(0);
    Render(20);
    YM2612Slot& s = chip->channels[0].slots[3];
    ASSERT_EQ(s.state, EG_SUSTAIN);
    const uint32_t phase = s.phase;
    const int32_t env = s.env_count;
    // The operators are already keyed, so phase and envelope must go on from where they are.
    KeyOn(0);
    EXPECT_EQ(s.phase, phase);
    EXPECT_EQ(s.env_count, env);
    // AR 0 holds the attack at attenuation 4088.
    YM2612Slot& op1 = chip->channels[0].slots[0];
    EXPECT_EQ(op1.state, EG_ATTACK);
    EXPECT_EQ(op1.attack_step, 0);
    EXPECT_EQ(op1.env_count, 0);
    EXPECT_EQ(ym2612.env_curve[op1.env_count >> 16], 4088);
    // Key-off in attack at position 2048 (attenuation 15) goes to decay position 4111.
    op1.env_count = 2048 << 16;
    Reg(0x28, 0x00);
    EXPECT_EQ(op1.state, EG_RELEASE);
    // The curve gives attenuation 15 at the old position, and the release has to start at the same
    // loudness: 4096 + 15 = 4111. Without the mapping the level would jump.
    EXPECT_EQ(op1.env_count, 4111 << 16);
    EXPECT_EQ(op1.env_end, 8192 << 16);
    EXPECT_EQ(op1.env_step, op1.release_step);
    // Key-off of a releasing operator changes nothing.
    op1.env_count = 5000 << 16;
    Reg(0x28, 0x00);
    EXPECT_EQ(op1.env_count, 5000 << 16);
}

TEST_F(YM2612Test, AttackRate31ReachesFullLevelInOneSample) {
    SineVoice(0, 0x200, 4);
    KeyOn(0, 0x80);
    YM2612Slot& s = chip->channels[0].slots[3];
    for (int k = 0; k < 32; ++k) EXPECT_EQ(s.ar_row[k], 0x0FFFFFFF);
    Render(1);
    // One step leads to 0x0FFFFFFF, position 4095, where the attenuation is 0 but the end at 4096
    // has not been reached. The next sample crosses it and changes the state.
    EXPECT_EQ(s.state, EG_ATTACK);
    EXPECT_EQ(ym2612.env_curve[s.env_count >> 16], 0);
    Render(1);
    EXPECT_EQ(s.state, EG_DECAY);
}

TEST_F(YM2612Test, LevelSustainAndFrequencyLatches) {
    Reg(0x40, 127);
    // Other levels are multiplied by 32, as the value 1 below shows. 127 would give 4064, yet it
    // is stored as 4095 so that the operator is silent.
    EXPECT_EQ(chip->channels[0].slots[0].tl, 4095u);
    Reg(0x44, 1);
    EXPECT_EQ(chip->channels[0].slots[1].tl, 32u);
    EXPECT_EQ(chip->channels[0].slots[1].tll, 32u);
    Reg(0x88, 0xF0);
    // Level 15 counts as 31 steps: 4096 + 31 * 128 = 8064. Level 3 is taken as it is.
    EXPECT_EQ(chip->channels[0].slots[2].sl, 8064 << 16);
    Reg(0x8C, 0x30);
    EXPECT_EQ(chip->channels[0].slots[3].sl, (4096 + 3 * 128) << 16);
    // The block/high latch acts only with the next low write.
    YM2612Channel& ch = chip->channels[1];
    const uint32_t fc = ch.fc;
    const uint8_t kc = ch.kcode;
    Reg(0xA5, (5 << 3) | 0x04);
    EXPECT_EQ(ch.fc, fc);
    EXPECT_EQ(ch.kcode, kc);
    Reg(0xA1, 0x69);
    EXPECT_EQ(ch.kcode, 5 * 4 + 2);  // F-number 0x469: bits 10-7 = 8
    // The shift is 7 minus the block: block 5 shifts by 2, and block 3 below shifts by 4.
    EXPECT_EQ(ch.fc, chip->fn_table[0x469] >> 2);
    // -1 marks the channel's phase steps as out of date; the next update computes them again.
    EXPECT_EQ(ch.slots[0].incr, -1);
    // Channel 3 special frequencies are latched apart.
    Reg(0xAD, (3 << 3) | 1);
    Reg(0xA9, 0x00);
    EXPECT_EQ(chip->fc3[1], chip->fn_table[0x100] >> 4);
    EXPECT_EQ(chip->kcode3[1], 12);
}

TEST_F(YM2612Test, RateWritesReachTheRunningState) {
    struct Case {
        int reg;
        uint8_t state;
        int value;
        // Names the step field that the register feeds, so one loop can cover all four rates.
        int32_t YM2612Slot::*step;
        int32_t expected_index;  // entry of the step table at key-scale index 0
        bool attack;
    } const cases[] = {
        {0x50, EG_ATTACK, 0x0A, &YM2612Slot::attack_step, 2 * 10, true},
        {0x60, EG_DECAY, 0x85, &YM2612Slot::decay_step, 2 * 5, false},
        {0x70, EG_SUSTAIN, 0x07, &YM2612Slot::sustain_step, 2 * 7, false},
        {0x80, EG_RELEASE, 0x03, &YM2612Slot::release_step, 4 * 3 + 2, false},
    };
    for (const auto& c : cases) {
        YM2612Slot& s = chip->channels[1].slots[2];
        s.state = c.state;
        // An arbitrary marker: it must be replaced while the operator is in the matching state and
        // must survive otherwise.
        s.env_step = 12345;
        Reg(c.reg + 0x09, c.value);  // channel 2, register offset +8: slot 2
        const int32_t want = c.attack ? chip->attack_steps[c.expected_index] : chip->decay_steps[c.expected_index];
        EXPECT_EQ(s.*c.step, want) << std::hex << c.reg;
        EXPECT_EQ(s.env_step, want) << std::hex << c.reg;
        // In another state the running step stays.
        s.state = EG_OFF;
        s.env_step = 12345;
        Reg(c.reg + 0x09, c.value);
        EXPECT_EQ(s.env_step, 12345) << std::hex << c.reg;
    }
    // Code 0 takes the zero row.
    Reg(0x59, 0x00);
    EXPECT_EQ(chip->channels[1].slots[2].ar_row, ym2612.zero_rates.data());
    // A marked channel is refreshed by the next update, even of no samples.
    Reg(0x35, 0x03);
    // The write addressed slot 1, but the mark is kept in slot 0 for the whole channel.
    EXPECT_EQ(chip->channels[1].slots[0].incr, -1);
    Render(0);
    EXPECT_NE(chip->channels[1].slots[0].incr, -1);
}

TEST_F(YM2612Test, TimerLoadAndRunning) {
    Reg(0x24, 0);
    Reg(0x25, 0);
    Reg(0x27, 0x15);
    // The count holds samples of the chip with 12 fraction bits, and each output sample takes 9803
    // from it.
    EXPECT_EQ(chip->ta_count, 1024 * 4096);
    Render(10);
    const int32_t running = chip->ta_count;
    EXPECT_EQ(running, 1024 * 4096 - 10 * 9803);
    Reg(0x27, 0x15);  // neither restarts nor stops it
    EXPECT_EQ(chip->ta_count, running);
    Reg(0x27, 0x00);  // a clear load bit leaves it too
    EXPECT_EQ(chip->ta_count, running);
    Reg(0x26, 255);
    Reg(0x27, 0x02);
    // Timer B counts in units of 16: (256 - 255) * 16 * 4096 = 65536.
    EXPECT_EQ(chip->tb_count, 65536);
}

TEST_F(YM2612Test, TimerAExpiresAfterItsPeriodAndRaisesStatus) {
    Reg(0x24, 0);
    Reg(0x25, 0);
    Reg(0x27, 0x05);  // load A, flag A enabled
    // 427 * 9803 = 4185881 leaves 8423 of the period, less than one more step.
    Render(427);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    Render(1);  // (1024 * 4096) / 9803 = 427.9: the 428th sample overflows
    // The count stops at 0 and does not carry the excess over, so the timer waits for a new load.
    EXPECT_EQ(chip->ta_count, 0);
    for (int port = 0; port < 4; ++port) EXPECT_EQ(YM2612Read(0, port), 1);
    EXPECT_EQ(chip->irq, 1);
    Render(1000);  // stopped until reloaded
    EXPECT_EQ(chip->ta_count, 0);
    Reg(0x27, 0x10);  // reset flag A
    EXPECT_EQ(YM2612Read(0, 0), 0);
    EXPECT_EQ(chip->irq, 0);
}

TEST_F(YM2612Test, TimerBOverflowsOnlyAtTheEndOfACall) {
    Reg(0x26, 255);  // 65536 / 9803 = 6.7 samples
    Reg(0x27, 0x0A);
    // The timer would expire after seven samples, but a single call of 100 takes all its steps at
    // the end and raises the flag once.
    Render(100);
    EXPECT_EQ(YM2612Read(0, 0), 2);
    Reg(0x27, 0x20);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    // The count is 0 after the overflow, so the load bit starts a full period.
    Reg(0x27, 0x0A);
    Render(6);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    Render(0);  // n = 0: the step decrements by nothing
    // 65536 - 58818 = 6718, which the seventh sample exceeds.
    EXPECT_EQ(chip->tb_count, 65536 - 6 * 9803);
    Render(1);
    EXPECT_EQ(YM2612Read(0, 0), 2);
    // Without flag enable B the overflow sets nothing.
    Reg(0x27, 0x22);
    Render(7);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    EXPECT_EQ(chip->tb_count, 0);
}

TEST_F(YM2612Test, CsmOverflowRekeysChannel3WithoutStatus) {
    SineVoice(2, 0x300, 4);
    Reg(0x24, 0xFF);
    Reg(0x25, 0x03);  // ta = 1023: overflow on the first sample
    // CSM mode and load for timer A without its flag enable: the overflow keys the channel but
    // leaves the status at 0.
    Reg(0x27, 0x81);
    for (const auto& s : chip->channels[2].slots) EXPECT_EQ(s.state, EG_OFF);
    Render(1);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    EXPECT_EQ(chip->ta_count, 0);
    for (const auto& s : chip->channels[2].slots) {
        EXPECT_EQ(s.state, EG_ATTACK);
        EXPECT_EQ(s.phase, 0u);
        // AR 31 would move the count within one sample, so 0 shows that the new key-on comes after
        // the envelope step of this sample.
        EXPECT_EQ(s.env_count, 0);
    }
}

// Globals, because the handler is a plain function and cannot carry a test object.
int level_calls = 0;
int last_level = -1;
void IrqHandler(int, int level) {
    ++level_calls;
    last_level = level;
}

TEST_F(YM2612Test, InterruptHandlerFollowsTheLine) {
    // The fixture's chip has no handler, and a second YM2612Init would be refused while it exists.
    YM2612Shutdown();
    ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, IrqHandler), 0);
    chip = &ym2612.chips[0];
    // Reset after the initialisation, so that only calls caused by the test are counted.
    level_calls = 0;
    Reg(0x24, 0xFF);
    Reg(0x25, 0x03);
    Reg(0x27, 0x05);
    Render(1);
    EXPECT_EQ(level_calls, 1);
    EXPECT_EQ(last_level, 1);
    EXPECT_EQ(YM2612TimerOver(0, 0), 1);  // already high: no second call
    EXPECT_EQ(level_calls, 1);
    // The handler is called on a change of the line, so clearing the flag brings the second call,
    // with level 0.
    Reg(0x27, 0x10);
    EXPECT_EQ(level_calls, 2);
    EXPECT_EQ(last_level, 0);
}

TEST_F(YM2612Test, DacReplacesChannel6) {
    Reg(0x2B, 0x80);
    // The DAC byte is scaled by 64 and not centred: 0x80 gives 8192, 0xFF gives 16320 and 0 gives
    // 0.
    for (auto [value, expected] : {std::pair{0x80, 8192}, {0xFF, 0x3FC0000 >> 12}, {0x00, 0}}) {
        Reg(0x2A, value);
        std::vector<int16_t> r;
        auto l = Render(4, &r);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(l[i], expected);
            EXPECT_EQ(r[i], expected);
        }
    }
    // Pan of channel 6 routes the DAC too.
    Reg(0x1B6, 0x80);
    Reg(0x2A, 0x80);
    std::vector<int16_t> r;
    auto l = Render(2, &r);
    EXPECT_EQ(l[0], 8192);
    EXPECT_EQ(r[0], 0);
}

TEST_F(YM2612Test, ToneHasTheProgrammedPitch) {
    // F-number 653, block 4: 653 * 2^3 * (7.6 MHz / 144) / 2^20 = 262.9 Hz.
    SineVoice(0, 653, 4);
    KeyOn(0);
    // One second of sound, so half the number of zero crossings is the frequency in hertz.
    auto l = Render(static_cast<int>(kRate));
    const double expected = 653 * 8 * (kClock / 144.0) / 1048576.0;
    EXPECT_NEAR(ZeroCrossings(l) / 2.0, expected, 1.5);
    int peak = 0;
    for (int16_t v : l) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 16000);  // full-level sine: 67108863 >> 12 = 16383
    EXPECT_LE(peak, 16384);
    // Multiple 2 doubles it.
    Reg(0x3C, 0x02);
    l = Render(static_cast<int>(kRate));
    EXPECT_NEAR(ZeroCrossings(l) / 2.0, 2 * expected, 2.5);
}

TEST_F(YM2612Test, PanRoutesChannels) {
    struct {
        int pan;
        bool left, right;
    } const cases[] = {{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
    for (const auto& c : cases) {
        SineVoice(0, 653, 4);
        Reg(0xB4, c.pan);
        KeyOn(0);
        std::vector<int16_t> r;
        auto l = Render(500, &r);
        EXPECT_EQ(ZeroCrossings(l) > 0, c.left) << c.pan;
        EXPECT_EQ(ZeroCrossings(r) > 0, c.right) << c.pan;
        // Without the key-off, the next round's KeyOn would find the operators already keyed and
        // not start them again.
        Reg(0x28, 0x00);
    }
}

TEST_F(YM2612Test, OutputClampsAtBothEnds) {
    for (int c = 0; c < 3; ++c) {
        const int base = c;
        SineVoice(c, 653, 4);
        // In algorithm 7 all four operators reach the output, so three channels can add up to 12 *
        // 16383 = 196596. The sum has to be limited and not wrapped.
        for (int op = 0; op < 4; ++op) Reg(0x40 + base + 4 * op, 0);
        KeyOn(c);
    }
    auto l = Render(400);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 32767);
    EXPECT_EQ(*std::min_element(l.begin(), l.end()), -32768);
}

TEST_F(YM2612Test, FeedbackShapesOperator1) {
    auto voice = [&](int fb) {
        // A new chip for each call, so the two renderings differ in the feedback setting alone.
        // The lambda also renews chip, which the checks afterwards read.
        YM2612Shutdown();
        YM2612Init(1, kClock, kRate, nullptr, nullptr);
        chip = &ym2612.chips[0];
        SineVoice(0, 653, 4);
        Reg(0x40, 0);                 // operator 1 audible
        Reg(0xB0, 0x07 | (fb << 3));  // algorithm 7
        KeyOn(0, 0x10);
        return Render(200);
    };
    auto plain = voice(0);
    EXPECT_EQ(chip->channels[0].fb_out, 0);  // no feedback: never stored
    auto fed = voice(7);
    EXPECT_NE(chip->channels[0].fb_out, 0);
    EXPECT_EQ(chip->channels[0].fb_shift, 1);
    EXPECT_NE(plain, fed);
}

TEST_F(YM2612Test, SustainRateZeroHoldsAndSsgRepeatsTheRamp) {
    SineVoice(0, 653, 4);
    Reg(0x8C, 0x4F);   // SL 4
    Reg(0x6C, 0x1F);   // fast decay to it
    KeyOn(0, 0x80);
    Render(200);
    YM2612Slot& s = chip->channels[0].slots[3];
    EXPECT_EQ(s.state, EG_SUSTAIN);
    // The decay step is large, so equality shows that the envelope is set exactly to the level and
    // does not overshoot it. With sustain rate 0 it then stays there.
    EXPECT_EQ(s.env_count, s.sl);
    Render(2000);
    EXPECT_EQ(s.env_count, s.sl);
    // SSG 0x8: the falling ramp repeats at the decay rate.
    Reg(0x28, 0x00);
    // The key-off leaves the operator in release; forcing it off gives the SSG run a defined
    // start.
    s.state = EG_OFF;
    Reg(0x9C, 0x08);
    KeyOn(0, 0x80);
    EXPECT_EQ(s.state, EG_SSG_ATTACK);
    int restarts = 0;
    int32_t prev = 0;
    for (int i = 0; i < 2000; ++i) {
        Render(1);
        // Within one ramp the position only grows, so a smaller value than before means that a new
        // ramp has begun.
        if (s.state == EG_SSG_DECAY && s.env_count < prev) ++restarts;
        prev = s.env_count;
        EXPECT_NE(s.state, EG_SUSTAIN);
    }
    EXPECT_EQ(s.state, EG_SSG_DECAY);
    // 4096 * 65536 / 1908802 is about 141. In 2000 samples that allows 14 ramps, and the bound of
    // 12 leaves room for the start.
    EXPECT_GE(restarts, 12);  // DR 31: a ramp of 4096 positions takes about 141 samples
}

TEST(YM2612NoChip, EntryPointsDoNothing) {
    // This test has no fixture, so it makes sure itself that no chip exists.
    YM2612Shutdown();
    EXPECT_EQ(YM2612Write(0, 0, 0x28), 0);
    EXPECT_EQ(YM2612Write(0, 1, 0xF0), 0);
    EXPECT_EQ(YM2612Read(0, 0), 0);
    // Known contents show that the update leaves both buffers untouched and does not fill them
    // with silence.
    int16_t l[4] = {1, 2, 3, 4}, r[4] = {5, 6, 7, 8};
    int16_t* const bufs[2] = {l, r};
    YM2612Update(0, bufs, 4);
    EXPECT_EQ(l[3], 4);
    EXPECT_EQ(r[0], 5);
    YM2612Reset(0);
    EXPECT_EQ(YM2612TimerOver(0, 1), 0);
    YM2612Shutdown();  // twice is harmless
}

}  // namespace
