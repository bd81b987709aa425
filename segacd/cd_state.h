// The Sega CD unit's state, shared by the gate array, the two memories, the
// BIOS-call handler and the sub 68000.
//
// Register values are bytes (0-255) held one per 32-bit integer. The main
// register file, the two flags and the communication bytes lie in one record
// in this order.
#pragma once
#include <cstdint>

constexpr int kCDMainRegs = 48;     // 0xA12000-0xA1202F
constexpr int kCDSubRegs = 512;     // 0xFF8000-0xFF81FF, repeated every 0x200 bytes
constexpr int kCDCommBytes = 32;    // offsets 0x10-0x2F of both sides
constexpr uint32_t kCDPrgRamSize = 0x80000;    // 512 KB
constexpr uint32_t kCDWordRamSize = 0x40000;   // 256 KB
constexpr uint32_t kCDWordRamHalf = 0x20000;   // one 1M-mode half

struct CDState {
    uint32_t main_regs[kCDMainRegs];   // entry n: main byte 0xA12000 + n
    uint32_t main_flag;                // the main CPU's communication flag
    uint32_t sub_flag;                 // the sub CPU's communication flag
    uint32_t comm[kCDCommBytes];       // entry n: communication byte of offset 0x10 + n
    uint32_t sub_regs[kCDSubRegs];     // entry n: sub byte whose low nine address bits are n
    uint32_t main_bank;                // 1M mode: word RAM half seen by the main CPU (0 or 1)
    uint32_t sub_bank;                 // 1M mode: half seen by the sub CPU (0 or 1)
    uint32_t sub_reset_pending;        // 1: the main CPU asked for a sub reset not yet made
    uint8_t* prg_ram;                  // 512 KB, host word order; null outside a Sega CD run
    uint8_t* word_ram;                 // 256 KB, host word order; null outside a Sega CD run
    uint32_t bios_entry[3];            // sub addresses of the CDBIOS, CDBOOT and BURAM entries
    uint32_t sector;                   // first sector of the recorded read request
    uint32_t sector_count;             // sectors of the recorded read request
};

extern CDState cd;
