// FM synthesiser model: tables, chip records, register interface and the
// sample loop. Everything per sample is integer arithmetic over tables built
// once when the first chips are created.
#include "sound/ym2612.h"

#include <cmath>
#include <cstring>
#include <new>

// Turns register writes into FM samples. YM2612Init must come first: it builds the shared sine and
// envelope tables, allocates the chips and resets each one. Writes that change pitch or key
// scaling store -1 in slot 0's incr, and YM2612Update refreshes such channels before its sample
// loop. In the loop each operator advances its phase and envelope, looks up a sine value and adds
// it through a connect pointer to a modulation input or an output sink. Those inputs and sinks
// live in the one ym2612 module, so updates of different chips must not overlap.
YM2612Module ym2612 = [] {
    YM2612Module m{};
    m.ksl_table.fill(0);
    m.keycode_table = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
    for (int n = 0; n < 15; ++n) m.sl_table[n] = (4096 + 128 * n) << 16;
    // The last sustain level leaves the even spacing: 8064 is 4096 + 128 * 31, so it sits at step
    // 31, not 15.
    m.sl_table[15] = 8064 << 16;
    // Multiples are stored doubled so that multiple 0 can stand for one half; multiple 1 is
    // therefore 2.
    m.mul_table[0] = 1;
    for (int n = 1; n < 16; ++n) m.mul_table[n] = 2 * n;
    m.dt_table[0] = {};
    m.dt_table[1] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                     2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8};
    m.dt_table[2] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
                     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16};
    m.dt_table[3] = {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7,
                     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22};
    m.zero_rates.fill(0);
    return m;
}();

namespace {

constexpr int kTlHalf = 8192;
constexpr int kSilence = 4095;

// Gives null for a bad index or before set-up; the public calls that take an index then return
// without touching anything, so YM2612Update leaves its buffers as they were.
YM2612Chip* ChipAt(int chip) {
    if (ym2612.chips == nullptr || chip < 0 || chip >= ym2612.chip_count) return nullptr;
    return &ym2612.chips[chip];
}

// The handler runs only when the line rises, not for each further flag. Passing 0 bits just
// re-evaluates the line against irq_mask, as YM2612Reset does.
void StatusSet(YM2612Chip* chip, int bits) {
    chip->status |= bits;
    if (chip->irq == 0 && (chip->status & chip->irq_mask) != 0) {
        chip->irq = 1;
        if (chip->irq_handler) chip->irq_handler(chip->index, 1);
    }
}

// Phase base and key code of an F-number / block pair.
void FrequencyFrom(const YM2612Chip* chip, uint8_t fn_h, int value, uint32_t* fc, uint8_t* kcode) {
    // Example: fn_h 0x22 and value 0x69 give F-number 2 * 256 + 105 = 617 and block 4. Then 617 >>
    // 7 is 4, whose table entry is 0, so the key code is 16 and the phase base is fn_table[617] >>
    // 3.
    int fnum = (fn_h & 7) * 256 + (value & 0xFF);
    int block = fn_h >> 3;
    *kcode = static_cast<uint8_t>(block * 4 + ym2612.keycode_table[fnum >> 7]);
    *fc = chip->fn_table[fnum] >> (7 - block);
}

// Returns a pointer into the step table rather than a step, so that the key scale value can be
// added later as an index. Code 0 gets a row of zeros, which freezes the envelope whatever the
// key.
const int32_t* RateRow(const int32_t* steps, int code, int scale) {
    return code == 0 ? ym2612.zero_rates.data() : steps + scale * code;
}

// Derives everything that depends on pitch. The four steps are reloaded only when the scaled key
// code changes, which is why the rate writes also fetch their own step at once. env_step is left
// alone, so a running phase keeps its speed until its next state change or rate write.
void RefreshSlot(YM2612Slot* slot, uint32_t fc, int kcode) {
    slot->incr = static_cast<int32_t>((fc + static_cast<uint32_t>(slot->dt_row[kcode])) * slot->mul);
    int k = kcode >> slot->ksr_shift;
    if (k != slot->ksr) {
        slot->ksr = static_cast<uint8_t>(k);
        slot->attack_step = slot->ar_row[k];
        slot->decay_step = slot->dr_row[k];
        slot->sustain_step = slot->sr_row[k];
        slot->release_step = slot->rr_row[k];
    }
    slot->tll = slot->tl + ym2612.ksl_table[kcode];
}

void RefreshChannel(YM2612Channel* ch) {
    // Slot 0 carries the marker for the whole channel: a write to any operator sets it here, and
    // the refresh replaces it with a real increment.
    if (ch->slots[0].incr != -1) return;
    for (auto& slot : ch->slots) RefreshSlot(&slot, ch->fc, ch->kcode);
}

void RefreshChannel3(const YM2612Chip* chip, YM2612Channel* ch) {
    if (ch->slots[0].incr != -1) return;
    // With either mode bit set, three operators take their own frequencies and only operator 4
    // follows the channel's. The indices look shuffled because slots are kept in register order,
    // with slot 1 as operator 3 and slot 2 as operator 2.
    if (chip->mode & 0xC0) {
        RefreshSlot(&ch->slots[0], chip->fc3[1], chip->kcode3[1]);  // operator 1
        RefreshSlot(&ch->slots[2], chip->fc3[2], chip->kcode3[2]);  // operator 2
        RefreshSlot(&ch->slots[1], chip->fc3[0], chip->kcode3[0]);  // operator 3
        RefreshSlot(&ch->slots[3], ch->fc, ch->kcode);              // operator 4
    } else {
        for (auto& slot : ch->slots) RefreshSlot(&slot, ch->fc, ch->kcode);
    }
}

// A sine entry points into tl_table at that angle's own attenuation, so indexing by the envelope
// adds the two logarithmically and no multiplication is needed. Bits 13 to 23 of the phase choose
// one of 2048 angles, making one cycle 2^24.
inline int32_t Sine(uint32_t phase, int attenuation) {
    return ym2612.sin_table[(phase >> 13) & 0x7FF][attenuation];
}

// Called once env_count reaches env_end. Each case sets a fresh start position and drops any
// overshoot, which keeps env_count >> 16 inside the section of env_curve that belongs to the new
// state.
inline void EnvelopeEnd(YM2612Slot* s) {
    switch (s->state) {
    case EG_ATTACK:
        s->state = EG_DECAY;
        s->env_count = kYMEnvDecay;
        s->env_end = s->sl;
        s->env_step = s->decay_step;
        break;
    case EG_DECAY:
        s->state = EG_SUSTAIN;
        s->env_count = s->sl;
        s->env_end = kYMEnvSsg;
        s->env_step = s->sustain_step;
        break;
    case EG_SUSTAIN:
    case EG_RELEASE:
        // Sustain runs out into silence but keeps its state; release ends off.
        if (s->state == EG_RELEASE) s->state = EG_OFF;
        s->env_count = kYMEnvOff;
        s->env_end = kYMEnvOff + 1;
        s->env_step = 0;
        break;
    case EG_SSG_ATTACK:
        // Bit 2 of ssg starts with the inverted, rising section; bit 1 alternates between the two
        // sections at each end, and without it the same section restarts.
        if (s->ssg & 4) {
            s->state = EG_SSG_INVERT;
            s->env_count = s->sl + kYMEnvDecay;
            s->env_end = kYMEnvOff;
            s->env_step = s->sustain_step;
        } else {
            s->state = EG_SSG_DECAY;
            s->env_count = kYMEnvDecay;
            s->env_end = kYMEnvSsg;
            s->env_step = s->decay_step;
        }
        break;
    case EG_SSG_INVERT:
        if (s->ssg & 2) {
            s->state = EG_SSG_DECAY;
            s->env_count = kYMEnvDecay;
            s->env_end = kYMEnvSsg;
            s->env_step = s->decay_step;
        } else {
            s->env_count = s->sl + kYMEnvDecay;
        }
        // The hold bit must be tested after the branch above, because that branch may have just
        // loaded a moving step.
        if (s->ssg & 1) s->env_step = 0;
        break;
    case EG_SSG_DECAY:
        if (s->ssg & 2) {
            s->state = EG_SSG_INVERT;
            s->env_count = s->sl + kYMEnvDecay;
            s->env_end = kYMEnvOff;
            s->env_step = s->sustain_step;
        } else {
            s->env_count = kYMEnvDecay;
        }
        if (s->ssg & 1) s->env_step = 0;
        break;
    default:
        // EG_OFF never reaches its end; a forced position is parked off.
        s->env_count = kYMEnvOff;
        s->env_end = kYMEnvOff + 1;
        s->env_step = 0;
        break;
    }
}

// Advances phase and envelope by one sample and returns the total attenuation. It must run for
// silent operators too, or their envelopes would stop and their phases drift from the others.
inline int CalcEnvelope(YM2612Slot* s) {
    s->phase += static_cast<uint32_t>(s->incr);
    s->env_count += s->env_step;
    if (s->env_count >= s->env_end) EnvelopeEnd(s);
    return static_cast<int>(s->tll) + ym2612.env_curve[s->env_count >> 16];
}

inline void CalcChannel(YM2612Channel* ch) {
    // The modulation inputs are shared by all channels, so they are cleared before each one.
    // Operators then run in the order 1, 2, 3, 4, so each modulator has written its sum before its
    // target reads it.
    ym2612.mod2 = ym2612.mod3 = ym2612.mod4 = 0;
    // Operator 1 (slot 0).
    YM2612Slot* s = &ch->slots[0];
    int a = CalcEnvelope(s);
    if (a < kSilence) {
        int32_t out;
        if (ch->fb_shift != 0) {
            int32_t previous = ch->fb_out;
            // The operator's last raw output, shifted down, bends its own phase. What it sends on
            // is the mean of the last two outputs, while fb_out keeps the unaveraged value for the
            // next sample.
            ch->fb_out = Sine(s->phase + static_cast<uint32_t>(ch->fb_out >> ch->fb_shift), a);
            out = (previous + ch->fb_out) / 2;
        } else {
            out = Sine(s->phase, a);
        }
        // A null connect1 marks algorithm 5, where operator 1 modulates the other three and one
        // pointer could not name them all.
        if (ch->connect1 == nullptr) {
            ym2612.mod2 = ym2612.mod3 = ym2612.mod4 = out;
        } else {
            *ch->connect1 += out;
        }
    }
    // Operator 2 (slot 2).
    s = &ch->slots[2];
    a = CalcEnvelope(s);
    // A full-scale modulator of almost 2^26 shifts the phase by nearly four cycles; the mask in
    // Sine wraps it.
    if (a < kSilence) *ch->connect2 += Sine(s->phase + static_cast<uint32_t>(ym2612.mod2), a);
    // Operator 3 (slot 1).
    s = &ch->slots[1];
    a = CalcEnvelope(s);
    if (a < kSilence) *ch->connect3 += Sine(s->phase + static_cast<uint32_t>(ym2612.mod3), a);
    // Operator 4 (slot 3).
    s = &ch->slots[3];
    a = CalcEnvelope(s);
    if (a < kSilence) *ch->connect4 += Sine(s->phase + static_cast<uint32_t>(ym2612.mod4), a);
}

inline int32_t Clamp(int64_t value, int32_t maximum, int32_t minimum) {
    if (value > maximum) return maximum;
    if (value < minimum) return minimum;
    return static_cast<int32_t>(value);
}

// Keys channel 3 off and on again in one go. Key off has to come first because YM2612KeyOn ignores
// an operator that is still sounding; total levels held back in this mode are applied in between.
void CsmKeyCycle(YM2612Chip* chip) {
    YM2612Channel* ch = &chip->channels[2];
    static constexpr int kOrder[4] = {0, 2, 1, 3};  // operators 1, 2, 3, 4
    for (int i : kOrder) YM2612KeyOff(ch, i);
    for (int i : kOrder) ch->slots[i].tll = ch->slots[i].tl + ym2612.ksl_table[ch->kcode];
    for (int i : kOrder) YM2612KeyOn(ch, i);
}

void TimerAStep(YM2612Chip* chip) {
    // A zero count means the timer is stopped. With a timer handler installed the host keeps time
    // and reports expiry through YM2612TimerOver, so counting here as well would fire twice.
    if (chip->ta_count == 0 || chip->timer_handler != nullptr) return;
    // freq_base is chip samples per output sample times 4096. At clock 7600000 and rate 22050 it
    // is 9803, so a full load of 1024 * 4096 runs out after 428 samples.
    chip->ta_count -= static_cast<int32_t>(chip->freq_base);
    if (chip->ta_count > 0) return;
    if (chip->mode & 4) StatusSet(chip, 1);
    chip->ta_count = 0;
    if (chip->mode & 0x80) CsmKeyCycle(chip);
}

void TimerBStep(YM2612Chip* chip, int n) {
    if (chip->tb_count == 0 || chip->timer_handler != nullptr) return;
    // Timer B is charged for the whole block at once, so its flag appears at the end of an update.
    // The 64-bit product keeps a long block from overflowing.
    int64_t count = static_cast<int64_t>(chip->tb_count) - static_cast<int64_t>(n) * chip->freq_base;
    if (count > 0) {
        chip->tb_count = static_cast<int32_t>(count);
        return;
    }
    if (chip->mode & 8) StatusSet(chip, 2);
    chip->tb_count = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

int YM2612InitTables() {
    // Each half holds 8192 entries though only 4095 are non-zero. The zero tail lets a sine offset
    // plus an envelope run past the audible range without a bounds check: at worst 4095 + 4094 =
    // 8189.
    ym2612.tl_table = new (std::nothrow) int32_t[2 * kTlHalf];
    if (ym2612.tl_table == nullptr) return 0;
    int32_t* tl = ym2612.tl_table;
    for (int i = 0; i < 2 * kTlHalf; ++i) tl[i] = 0;
    for (int i = 0; i < kSilence; ++i) {
        // Each step is 0.0234375 dB, so 256 steps make 6 dB, about half the amplitude. The second
        // half of the table holds the same values negated.
        double v = 67108863.0 / std::pow(10.0, i * 0.0234375 / 20.0);
        tl[i] = static_cast<int32_t>(v);
        tl[kTlHalf + i] = -tl[i];
    }
    // The zero crossings are set by hand, since 1 / sin(0) has no finite logarithm; they point at
    // the silent tail.
    ym2612.sin_table[0] = &tl[kSilence];
    ym2612.sin_table[1024] = &tl[kSilence];
    // One quarter wave is mirrored into four. Entry 1 has a sine of about 0.00307, or 50.26 dB
    // down, giving j = 2144; entry 512 is the peak with j = 0.
    for (int i = 1; i <= 512; ++i) {
        double x = std::sin(i * 6.28318530715978 / 2048.0);
        int j = static_cast<int>(20.0 * std::log10(1.0 / x) / 0.0234375);
        ym2612.sin_table[i] = &tl[j];
        ym2612.sin_table[1024 - i] = &tl[j];
        ym2612.sin_table[1024 + i] = &tl[kTlHalf + j];
        ym2612.sin_table[2048 - i] = &tl[kTlHalf + j];
    }
    for (int i = 0; i < 4096; ++i) {
        // Three sections of 4096 lie end to end: attack falls steeply from 4088 to 0, decay rises
        // evenly, and the third is the decay reversed for inverted envelopes. The single entry
        // after them is the silent parking place.
        ym2612.env_curve[i] = static_cast<int32_t>(std::pow((4095 - i) / 4096.0, 8.0) * 4096.0);
        ym2612.env_curve[4096 + i] = i;
        ym2612.env_curve[8192 + i] = 4095 - i;
    }
    ym2612.env_curve[12288] = 4095;
    return 1;
}

void YM2612FreeTables() {
    delete[] ym2612.tl_table;
    ym2612.tl_table = nullptr;
    // These entries point into the block just freed, so they must go with it.
    ym2612.sin_table.fill(nullptr);
}

void YM2612InitTimeTables(YM2612Chip* chip, const std::array<std::array<int8_t, 32>, 4>& dt,
                          int attack_divisor, int decay_divisor) {
    for (int d = 0; d < 4; ++d) {
        for (int k = 0; k < 32; ++k) {
            // Entries 4 to 7 repeat 0 to 3 with the sign turned, matching the register's three-bit
            // detune field, whose top bit means downwards.
            chip->detune[d][k] = static_cast<int32_t>(dt[d][k] * static_cast<double>(chip->freq_base) / 4096.0 * 8.0);
            chip->detune[d + 4][k] = -chip->detune[d][k];
        }
    }
    // The lowest four steps stand still. Release code 0 with key scale 0 or 1 reads index 2 or 3
    // and so never fades.
    for (int r = 0; r < 4; ++r) chip->attack_steps[r] = chip->decay_steps[r] = 0;
    for (int r = 4; r < 64; ++r) {
        double x = chip->freq_base / 4096.0;
        // Steps double every four rates, with quarters in between, so rate 6 is 1.5 times rate 4.
        // From rate 60 the quarters are dropped. The factor 2^28 is the length of one envelope
        // section, 4096 << 16.
        if (r < 60) x *= 1.0 + (r % 4) / 4.0;
        x *= std::ldexp(1.0, r / 4 - 1) * std::ldexp(1.0, 28);
        chip->attack_steps[r] = static_cast<int32_t>(x / attack_divisor);
        chip->decay_steps[r] = static_cast<int32_t>(x / decay_divisor);
    }
    // The two fastest attacks cover nearly the whole section in one step: 0x0FFFFFFF >> 16 is
    // 4095, its loudest entry.
    chip->attack_steps[62] = chip->attack_steps[63] = 0x0FFFFFFF;
    // Rate code 31 gives row 62, and the key scale adds up to 31, so index 93 can be reached and
    // must hold a valid step.
    for (int r = 64; r < 94; ++r) {
        chip->attack_steps[r] = chip->attack_steps[63];
        chip->decay_steps[r] = chip->decay_steps[63];
    }
}

void YM2612SetPrescaler(YM2612Chip* chip, double freq_prescaler, double timer_prescaler) {
    // A zero rate would divide by zero; with a zero base the pitch and rates below 62 stand still
    // instead.
    if (chip->rate == 0) {
        chip->freq_base = 0;
        chip->timer_base = 0;
    } else {
        chip->freq_base = static_cast<uint32_t>(static_cast<double>(chip->clock) * 4096.0 / chip->rate / freq_prescaler);
        chip->timer_base = chip->clock ? timer_prescaler / chip->clock : 0;
    }
    YM2612InitTimeTables(chip, ym2612.dt_table, 399128, 5514396);
    // With freq_base 9803, entry 617 is 1476 * 512 = 755712. Block 4 shifts it to 94464, and
    // multiple 1, stored as 2, makes 188928 per sample, about 89 samples a cycle or 248 Hz at
    // 22050.
    for (uint32_t i = 0; i < 2048; ++i) chip->fn_table[i] = (i * chip->freq_base / 4096) * 512;
}

// ---------------------------------------------------------------------------
// Registers

void YM2612StatusReset(YM2612Chip* chip, int bits) {
    chip->status &= static_cast<uint8_t>(~bits);
    // The line drops only when no enabled flag is left, so clearing one timer's flag keeps it up
    // while the other is pending.
    if (chip->irq == 1 && (chip->status & chip->irq_mask) == 0) {
        chip->irq = 0;
        if (chip->irq_handler) chip->irq_handler(chip->index, 0);
    }
}

// Wires the operators by pointer so that the sample loop needs no switch. Call it after any change
// to algorithm or pan, since both decide the targets. Pan 3 feeds both sides, 2 left, 1 right, and
// 0 goes to a sink the mix does not read.
void YM2612SetAlgorithm(YM2612Channel* ch) {
    int32_t* sink = &ym2612.sink[ch->pan & 3];
    int32_t* mod2 = &ym2612.mod2;
    int32_t* mod3 = &ym2612.mod3;
    int32_t* mod4 = &ym2612.mod4;
    ch->connect4 = sink;
    switch (ch->algorithm & 7) {
    case 0: ch->connect1 = mod2; ch->connect2 = mod3; ch->connect3 = mod4; break;
    case 1: ch->connect1 = mod3; ch->connect2 = mod3; ch->connect3 = mod4; break;
    case 2: ch->connect1 = mod4; ch->connect2 = mod3; ch->connect3 = mod4; break;
    case 3: ch->connect1 = mod2; ch->connect2 = mod4; ch->connect3 = mod4; break;
    case 4: ch->connect1 = mod2; ch->connect2 = sink; ch->connect3 = mod4; break;
    case 5: ch->connect1 = nullptr; ch->connect2 = sink; ch->connect3 = sink; break;
    case 6: ch->connect1 = mod2; ch->connect2 = sink; ch->connect3 = sink; break;
    default: ch->connect1 = sink; ch->connect2 = sink; ch->connect3 = sink; break;
    }
}

void YM2612KeyOn(YM2612Channel* ch, int i) {
    YM2612Slot* s = &ch->slots[i];
    // A repeated key on does not restart a sounding note; only an operator that is off or
    // releasing starts afresh.
    if (s->state != EG_OFF && s->state != EG_RELEASE) return;
    s->phase = 0;
    if (i == 0) ch->fb_out = 0;
    s->state = (s->ssg & 8) ? EG_SSG_ATTACK : EG_ATTACK;
    s->env_step = s->attack_step;
    s->env_count = kYMEnvAttack;
    s->env_end = kYMEnvDecay;
}

void YM2612KeyOff(YM2612Channel* ch, int i) {
    YM2612Slot* s = &ch->slots[i];
    if (s->state < EG_SUSTAIN) return;
    s->state = EG_RELEASE;
    // Release runs along the decay section, so a position elsewhere is moved to the decay entry of
    // equal attenuation and the level does not jump. Half-way through the attack, index 2048 reads
    // 15, so the count becomes 4111 << 16, which also reads 15.
    if ((s->env_count & 0x10000000) == 0) {
        s->env_count = (4096 + ym2612.env_curve[s->env_count >> 16]) << 16;
    }
    s->env_end = kYMEnvSsg;
    s->env_step = s->release_step;
}

void YM2612WriteMode(YM2612Chip* chip, int address, int value) {
    value &= 0xFF;
    switch (address) {
    case 0x24: chip->ta = (chip->ta & 3) | (static_cast<uint32_t>(value) << 2); break;
    case 0x25: chip->ta = (chip->ta & 0x3FC) | (value & 3); break;
    case 0x26: chip->tb = static_cast<uint8_t>(value); break;
    case 0x27:
        chip->mode = value;
        if (value & 0x20) YM2612StatusReset(chip, 2);
        if (value & 0x10) YM2612StatusReset(chip, 1);
        // Setting the load bit loads a stopped timer only; a running one keeps its count. One unit
        // of timer B is 65536, sixteen units of timer A.
        if ((value & 2) && chip->tb_count == 0) {
            chip->tb_count = (256 - chip->tb) * 65536;
            if (chip->timer_handler) chip->timer_handler(chip->index, 1, chip->tb_count, chip->timer_base);
        }
        if ((value & 1) && chip->ta_count == 0) {
            chip->ta_count = static_cast<int32_t>(1024 - chip->ta) * 4096;
            if (chip->timer_handler) chip->timer_handler(chip->index, 0, chip->ta_count, chip->timer_base);
        }
        break;
    case 0x28: {
        int c = value & 3;
        // The channel field has a hole at 3. Bit 2 picks the upper three channels, so 0xF5 keys
        // all four operators of index 4.
        if (c == 3) return;
        if ((value & 4) && (chip->type & 8)) c += 3;
        // In this mode timer A does the keying of channel 3, through CsmKeyCycle.
        if (c == 2 && (chip->mode & 0x80)) return;
        YM2612Channel* ch = &chip->channels[c];
        if (value & 0x10) YM2612KeyOn(ch, 0); else YM2612KeyOff(ch, 0);
        if (value & 0x20) YM2612KeyOn(ch, 2); else YM2612KeyOff(ch, 2);
        if (value & 0x40) YM2612KeyOn(ch, 1); else YM2612KeyOff(ch, 1);
        if (value & 0x80) YM2612KeyOn(ch, 3); else YM2612KeyOff(ch, 3);
        break;
    }
    default:
        break;  // LFO (0x22), 0x20-0x23, 0x29, 0x2C-0x2F have no effect
    }
}

void YM2612WriteReg(YM2612Chip* chip, int a, int value) {
    value &= 0xFF;
    int c = a & 3;
    if (c == 3) return;
    if (a >= 0x100) c += 3;
    YM2612Channel* ch = &chip->channels[c];
    // Registers order the slots as operators 1, 3, 2, 4: address 0x34 is channel 0, slot 1, which
    // is operator 3.
    YM2612Slot* s = &ch->slots[(a >> 2) & 3];
    switch (a & 0xF0) {
    case 0x30:
        s->mul = ym2612.mul_table[value & 15];
        s->dt_row = chip->detune[(value >> 4) & 7];
        ch->slots[0].incr = -1;
        break;
    case 0x40:
        s->tl = ((value & 0x7F) * 129) >> 2;
        // 127 * 129 >> 2 is 4095, full silence. In the timer-keyed mode channel 3's new level
        // waits for the next key cycle or refresh.
        if (!(c == 2 && (chip->mode & 0x80))) s->tll = s->tl + ym2612.ksl_table[ch->kcode];
        break;
    case 0x50:
        s->ksr_shift = static_cast<uint8_t>(3 - (value >> 6));
        s->ar_row = RateRow(chip->attack_steps, value & 31, 2);
        s->attack_step = s->ar_row[s->ksr];
        // A new rate takes effect at once if its phase is already running; otherwise EnvelopeEnd
        // or YM2612KeyOn picks it up later.
        if (s->state == EG_ATTACK) s->env_step = s->attack_step;
        ch->slots[0].incr = -1;
        break;
    case 0x60:
        s->dr_row = RateRow(chip->decay_steps, value & 31, 2);
        s->decay_step = s->dr_row[s->ksr];
        if (s->state == EG_DECAY) s->env_step = s->decay_step;
        break;
    case 0x70:
        s->sr_row = RateRow(chip->decay_steps, value & 31, 2);
        s->sustain_step = s->sr_row[s->ksr];
        if (s->state == EG_SUSTAIN) s->env_step = s->sustain_step;
        break;
    case 0x80:
        s->sl = ym2612.sl_table[value >> 4];
        // Release has only four bits, so it is spread as 4 * code + 2: code 15 gives row 62, the
        // same as code 31 of the other rates.
        s->rr_row = chip->decay_steps + 4 * (value & 15) + 2;
        s->release_step = s->rr_row[s->ksr];
        if (s->state == EG_RELEASE) s->env_step = s->release_step;
        break;
    case 0x90:
        s->ssg = value & 15;
        break;
    case 0xA0:
        switch ((a >> 2) & 3) {
        case 0:
            FrequencyFrom(chip, ch->fn_h, value, &ch->fc, &ch->kcode);
            ch->slots[0].incr = -1;
            break;
        case 1:
            // The high byte is only latched; pitch changes when the low byte arrives, so the high
            // one must be written first.
            ch->fn_h = value & 0x3F;
            break;
        case 2:
            if (a < 0x100) {
                FrequencyFrom(chip, chip->fn_h3[c], value, &chip->fc3[c], &chip->kcode3[c]);
                chip->channels[2].slots[0].incr = -1;
            }
            break;
        default:
            if (a < 0x100) chip->fn_h3[c] = value & 0x3F;
            break;
        }
        break;
    case 0xB0:
        switch ((a >> 2) & 3) {
        case 0: {
            ch->algorithm = value & 7;
            int fb = (value >> 3) & 7;
            // Stronger feedback means a smaller shift: 7 gives 1 and 1 gives 7. Zero is kept apart
            // as the mark for no feedback.
            ch->fb_shift = fb ? static_cast<uint8_t>(8 - fb) : 0;
            YM2612SetAlgorithm(ch);
            break;
        }
        case 1:
            if (chip->type & 4) {
                ch->pan = (value >> 6) & 3;
                YM2612SetAlgorithm(ch);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void YM2612ResetChannels(YM2612Chip* chip, YM2612Channel* channels, int count) {
    chip->mode = 0;
    YM2612StatusReset(chip, 0xFF);
    chip->ta = 0;
    chip->ta_count = 0;
    chip->tb = 0;
    chip->tb_count = 0;
    for (int c = 0; c < count; ++c) {
        channels[c].fc = 0;
        channels[c].pan = 3;
        for (auto& s : channels[c].slots) {
            s.ssg = 0;
            s.state = EG_OFF;
            s.env_count = kYMEnvOff;
            s.env_end = kYMEnvOff + 1;
            s.env_step = 0;
        }
    }
}

void YM2612Reset(int index) {
    YM2612Chip* chip = ChipAt(index);
    if (chip == nullptr) return;
    // Must precede the register writes below, which read steps out of the tables it fills.
    YM2612SetPrescaler(chip, 144, 144);
    chip->irq_mask = 3;
    if ((chip->status & chip->irq_mask) != 0) {
        StatusSet(chip, 0);
    } else {
        YM2612StatusReset(chip, 0);
    }
    YM2612WriteMode(chip, 0x27, 0x30);
    YM2612ResetChannels(chip, chip->channels, 6);
    for (int a = 0xB6; a >= 0xB4; --a) {
        YM2612WriteReg(chip, a, 0xC0);
        YM2612WriteReg(chip, a | 0x100, 0xC0);
    }
    // Counting down writes each high frequency byte before its low one. These writes also set the
    // row and connect pointers, null after allocation, that YM2612Update follows.
    for (int a = 0xB2; a >= 0x30; --a) {
        YM2612WriteReg(chip, a, 0);
        YM2612WriteReg(chip, a | 0x100, 0);
    }
    chip->dac_enable = 0;
}

int YM2612Init(int chip_count, uint32_t clock, uint32_t rate, YM2612TimerHandler timer_handler,
               YM2612IrqHandler irq_handler) {
    // A second call fails until YM2612Shutdown has run. The limit of 255 keeps each index within
    // its 8-bit field.
    if (ym2612.chips != nullptr || chip_count < 1 || chip_count > 255) return -1;
    ym2612.current = nullptr;
    YM2612Chip* chips = new (std::nothrow) YM2612Chip[chip_count];
    if (chips == nullptr) return -1;
    std::memset(static_cast<void*>(chips), 0, sizeof(YM2612Chip) * chip_count);
    if (!YM2612InitTables()) {
        delete[] chips;
        return -1;
    }
    // Published only once the tables exist, and before the loop, because YM2612Reset finds its
    // chip through ChipAt.
    ym2612.chips = chips;
    ym2612.chip_count = chip_count;
    for (int i = 0; i < chip_count; ++i) {
        YM2612Chip* chip = &chips[i];
        chip->index = static_cast<uint8_t>(i);
        chip->type = 0x0C;
        chip->clock = clock;
        chip->rate = rate;
        chip->timer_handler = timer_handler;
        chip->irq_handler = irq_handler;
        YM2612Reset(i);
    }
    return 0;
}

void YM2612Shutdown() {
    if (ym2612.chips == nullptr) return;
    YM2612FreeTables();
    delete[] ym2612.chips;
    ym2612.chips = nullptr;
    ym2612.chip_count = 0;
    // YM2612Update caches the chip and its channels here; both must be forgotten along with the
    // memory they point to.
    ym2612.current = nullptr;
    for (auto& ch : ym2612.channel) ch = nullptr;
}

uint8_t YM2612Write(int index, int port, uint8_t value) {
    YM2612Chip* chip = ChipAt(index);
    if (chip == nullptr) return 0;
    switch (port & 3) {
    case 0:
        chip->address = value;
        break;
    case 1:
        if (chip->address == 0x2A) {
            // The shift brings a DAC byte to operator scale: 255 << 18 becomes 16320 after the
            // final shift by 12, close to the 16383 of one full operator.
            chip->dac_data = static_cast<uint32_t>(value) << 18;
        } else if (chip->address == 0x2B) {
            chip->dac_enable = value & 0x80;
        } else if (chip->address >= 0x20 && chip->address <= 0x2F) {
            YM2612WriteMode(chip, chip->address, value);
        } else {
            YM2612WriteReg(chip, chip->address, value);
        }
        break;
    case 2:
        chip->address2 = value;
        break;
    default:
        YM2612WriteReg(chip, chip->address2 | 0x100, value);
        break;
    }
    return chip->irq;
}

uint8_t YM2612Read(int index, int /*port*/) {
    YM2612Chip* chip = ChipAt(index);
    return chip ? chip->status : 0;
}

// ---------------------------------------------------------------------------
// Samples

void YM2612Update(int index, int16_t* const buffers[2], int n) {
    YM2612Chip* chip = ChipAt(index);
    if (chip == nullptr) return;
    if (n < 0) n = 0;
    // Read once per call, so a DAC write is heard from the next update on; short blocks give finer
    // timing.
    const uint32_t dac_enable = chip->dac_enable;
    const int32_t dac_data = static_cast<int32_t>(chip->dac_data);
    ym2612.out_left = buffers[0];
    ym2612.out_right = buffers[1];
    if (ym2612.current != chip) {
        ym2612.current = chip;
        for (int c = 0; c < 6; ++c) ym2612.channel[c] = &chip->channels[c];
    }
    YM2612Channel** ch = ym2612.channel;
    RefreshChannel(ch[0]);
    RefreshChannel(ch[1]);
    RefreshChannel3(chip, ch[2]);
    RefreshChannel(ch[3]);
    RefreshChannel(ch[4]);
    RefreshChannel(ch[5]);

    int32_t* sink = ym2612.sink;
    for (int i = 0; i < n; ++i) {
        sink[1] = sink[2] = sink[3] = 0;
        CalcChannel(ch[0]);
        CalcChannel(ch[1]);
        CalcChannel(ch[2]);
        CalcChannel(ch[3]);
        CalcChannel(ch[4]);
        // The DAC replaces channel 6 at its own pan position, and that channel's phases and
        // envelopes stand still meanwhile.
        if (dac_enable) {
            *ch[5]->connect4 += dac_data;
        } else {
            CalcChannel(ch[5]);
        }
        // The limits are the 16-bit range shifted up by 12: 0x7FFF000 >> 12 is 32767 and
        // -0x8000000 >> 12 is -32768.
        int32_t left = Clamp(static_cast<int64_t>(sink[3]) + sink[2], 0x7FFF000, -0x8000000);
        int32_t right = Clamp(static_cast<int64_t>(sink[3]) + sink[1], 0x7FFF000, -0x8000000);
        ym2612.out_left[i] = static_cast<int16_t>(left >> 12);
        ym2612.out_right[i] = static_cast<int16_t>(right >> 12);
        // Stepped after each sample, so a key cycle it triggers is heard from the next sample of
        // the same block.
        TimerAStep(chip);
    }
    TimerBStep(chip, n);
}

// Entry point for a host that runs the timers itself. It does what the internal steps do at
// expiry, including the key cycle for timer 0, and returns the interrupt line.
uint8_t YM2612TimerOver(int index, int timer) {
    YM2612Chip* chip = ChipAt(index);
    if (chip == nullptr) return 0;
    if (timer != 0) {
        if (chip->mode & 8) StatusSet(chip, 2);
        chip->tb_count = 0;
    } else {
        if (chip->mode & 4) StatusSet(chip, 1);
        chip->ta_count = 0;
        if (chip->mode & 0x80) CsmKeyCycle(chip);
    }
    return chip->irq;
}
