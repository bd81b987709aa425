// FM synthesiser model: six channels of four operators, two timers with a
// status byte, and the 8-bit DAC that can replace channel 6.
//
// Units: attenuation in steps of 0.0234375 dB (4095 and above is silence);
// a phase counter is 32-bit, bits 13-23 pick one of 2048 sine positions;
// an envelope position p is stored as p * 65536 (0-4096 attack curve,
// 4096-8192 decay, 8192-12288 the SSG rising ramp, 12288 off).
#pragma once
#include <array>
#include <cstdint>

enum : uint8_t {
    EG_OFF = 0,
    EG_RELEASE = 1,
    EG_SUSTAIN = 2,
    EG_DECAY = 3,
    EG_ATTACK = 4,
    EG_SSG_INVERT = 5,
    EG_SSG_DECAY = 6,
    EG_SSG_ATTACK = 7,
};

// Stored envelope positions.
constexpr int32_t kYMEnvAttack = 0;
constexpr int32_t kYMEnvDecay = 4096 << 16;    // 0x10000000
constexpr int32_t kYMEnvSsg = 8192 << 16;      // 0x20000000
constexpr int32_t kYMEnvOff = 12288 << 16;     // 0x30000000

// Optional handlers given to YM2612Init.
using YM2612TimerHandler = void (*)(int chip, int timer, int count, double timer_base);
using YM2612IrqHandler = void (*)(int chip, int level);

struct YM2612Slot {
    const int32_t* dt_row;   // row of the chip's detune table by DT code
    uint32_t tl;             // total level, attenuation steps
    uint32_t tll;            // tl plus key-scale level
    uint8_t ksr_shift;       // 3 - KS
    const int32_t* ar_row;   // rate rows, indexed by key-scale index
    const int32_t* dr_row;
    const int32_t* sr_row;
    int32_t sl;              // sustain level as a stored envelope position
    const int32_t* rr_row;
    uint8_t ssg;             // bit 3 enable, 2 attack, 1 alternate, 0 hold
    uint8_t ksr;             // current key-scale index
    uint32_t mul;            // frequency multiple
    uint32_t phase;          // phase counter
    int32_t incr;            // phase step; -1 in operator 1 marks the channel for refresh
    uint8_t state;           // EG_*
    int32_t env_count;       // envelope position
    int32_t env_end;         // position that ends the current state
    int32_t env_step;        // advance per sample
    int32_t attack_step;
    int32_t decay_step;
    int32_t sustain_step;
    int32_t release_step;
};

struct YM2612Channel {
    YM2612Slot slots[4];     // register order: operator 1, 3, 2, 4
    uint8_t pan;             // bit 1 left, bit 0 right
    uint8_t algorithm;       // 0-7
    uint8_t fb_shift;        // 8 - FB, 0 for no feedback
    int32_t fb_out;          // operator 1's last output
    int32_t* connect1;       // sums the operators add into; connect1 null in algorithm 5
    int32_t* connect2;
    int32_t* connect3;
    int32_t* connect4;
    uint32_t fc;             // phase base of F-number and block
    uint8_t fn_h;            // block / F-number high latch
    uint8_t kcode;           // key code
};

struct YM2612Chip {
    uint8_t type;            // bit 3: channels 4-6; bit 2: pan registers honoured
    uint8_t index;
    uint32_t clock;
    uint32_t rate;
    uint32_t freq_base;
    double timer_base;
    uint8_t address;
    uint8_t irq;
    uint8_t irq_mask;
    uint8_t status;
    uint32_t mode;
    uint32_t ta;
    int32_t ta_count;
    uint8_t tb;
    int32_t tb_count;
    int32_t detune[8][32];
    int32_t attack_steps[94];
    int32_t decay_steps[94];
    YM2612TimerHandler timer_handler;
    YM2612IrqHandler irq_handler;
    uint32_t fc3[3];         // channel 3 special-mode frequencies: [0] op 3, [1] op 1, [2] op 2
    uint8_t fn_h3[3];
    uint8_t kcode3[3];
    uint32_t fn_table[2048];
    YM2612Channel channels[6];
    uint8_t address2;
    uint32_t dac_enable;     // 0 or 0x80
    uint32_t dac_data;       // last DAC byte << 18
};

struct YM2612Module {
    // Shared tables, built by YM2612InitTables, alive while chips exist.
    int32_t* tl_table;                   // 2 * 8192 entries
    std::array<const int32_t*, 2048> sin_table;   // references into tl_table
    std::array<int32_t, 12289> env_curve;         // attenuation by envelope position
    // Constant tables.
    std::array<int32_t, 32> ksl_table;
    std::array<uint8_t, 16> keycode_table;
    std::array<int32_t, 16> sl_table;             // stored positions
    std::array<uint32_t, 16> mul_table;
    std::array<std::array<int8_t, 32>, 4> dt_table;
    std::array<int32_t, 32> zero_rates;
    // Chips.
    YM2612Chip* chips;
    int chip_count;
    // Working state of the sample loop.
    int32_t mod2, mod3, mod4;
    int32_t sink[4];                     // 1 right, 2 left, 3 both, 0 never heard
    int16_t* out_left;
    int16_t* out_right;
    YM2612Chip* current;
    YM2612Channel* channel[6];
};

extern YM2612Module ym2612;

// Creates chip_count chips; 0 on success, -1 when chips exist or memory runs out.
int YM2612Init(int chip_count, uint32_t clock, uint32_t rate, YM2612TimerHandler timer_handler,
               YM2612IrqHandler irq_handler);
// Frees the chips and the shared tables.
void YM2612Shutdown();
void YM2612Reset(int chip);
// Port write (port & 3: 0 address, 1 data, 2 address part 2, 3 data part 2); returns irq.
// Does nothing (returns 0) for a chip that does not exist.
uint8_t YM2612Write(int chip, int port, uint8_t value);
// The status byte for every port; 0 for a chip that does not exist.
uint8_t YM2612Read(int chip, int port);
// Stores n stereo samples into buffers[0] (left) and buffers[1] (right).
void YM2612Update(int chip, int16_t* const buffers[2], int n);
// One overflow of timer 0 (A) or any other (B); returns irq.
uint8_t YM2612TimerOver(int chip, int timer);

// Module internals, visible for tests.
int YM2612InitTables();
void YM2612FreeTables();
void YM2612SetPrescaler(YM2612Chip* chip, double freq_prescaler, double timer_prescaler);
void YM2612InitTimeTables(YM2612Chip* chip, const std::array<std::array<int8_t, 32>, 4>& dt,
                          int attack_divisor, int decay_divisor);
void YM2612ResetChannels(YM2612Chip* chip, YM2612Channel* channels, int count);
void YM2612WriteMode(YM2612Chip* chip, int address, int value);
void YM2612WriteReg(YM2612Chip* chip, int address, int value);
void YM2612SetAlgorithm(YM2612Channel* channel);
void YM2612KeyOn(YM2612Channel* channel, int slot);
void YM2612KeyOff(YM2612Channel* channel, int slot);
void YM2612StatusReset(YM2612Chip* chip, int bits);
