// The Z80 sound processor as the machine sees it: its 8 KB RAM, the memory
// and port maps handed to the Z80 kit, the bank register of the 32 KB window
// onto the 68000's address space, and the bus request that gates it.
#pragma once
#include <cstdint>
#include "config.h"
#include "frontend/rom_loader.h"
#include "kits/z80/z80.h"
#include "sound/psg.h"
#include "sound/ym2612.h"
#include "z80_context.h"

constexpr uint32_t kZ80RamSize = 8192;

struct Z80Glue {
    uint8_t* ram;                         // 8192 bytes, plain byte order, not cleared
    uint32_t bank;                        // 9 bits: 68000 address bits 15-23 of the window
    int32_t busreq;                       // 1 while the 68000 holds the Z80 bus
    Z80MemoryRange read_map[2];           // 0x0000-0xFFFF: Z80MemRead, end entry
    Z80MemoryRange write_map[2];          // 0x0000-0xFFFF: Z80MemWrite, end entry
    Z80PortRange port_read_map[2];        // ports 0x00-0xFF: Z80PortRead, end entry
    Z80PortRange port_write_map[2];       // ports 0x00-0xFF: Z80PortWrite, end entry
    Z80Context context;                   // handed to the kit at every start
};

extern Z80Glue z80;

// Machine start / shutdown: allocate the RAM, build the context and reset the
// kit; free the RAM (the pointer keeps its value).
void Z80Init(int value);
void Z80Free();
// Resets the live Z80 at once (also from inside a Z80 write handler).
void Z80Reset();
// Runs the Z80 for a number of cycles unless the 68000 holds its bus.
// (Inline: the machine calls it once per video line.)
inline int Z80Exec(int cycles) {
    if (z80.busreq != 1) Z80KitExec(cycles);
    return 0;
}
// Maskable interrupt with the given bus byte, then 32 cycles of execution,
// unless the 68000 holds the bus.
int Z80Interrupt(int bus_byte);

// The Z80 memory map (also the 68000's window 0xA00000-0xA07FFF).
uint32_t Z80MemRead(uint32_t address, const Z80MemoryRange* entry = nullptr);
void Z80MemWrite(uint32_t address, uint32_t value, const Z80MemoryRange* entry = nullptr);
// Ports: every port reads 0, writes are ignored.
uint32_t Z80PortRead(uint32_t port, const Z80PortRange* entry = nullptr);
void Z80PortWrite(uint32_t port, uint32_t value, const Z80PortRange* entry = nullptr);
// One bank-register shift: bit 0 of value enters at bit 8.
inline void Z80BankWrite(uint32_t value) { z80.bank = ((z80.bank >> 1) | ((value & 1) << 8)) & 0x1FF; }
// A read at a 16-bit address of 0x2000 and above that only reads memory:
// the cartridge area (below 0x400000) through the window. Gives the byte,
// or kZ80NotCartridge where Z80MemRead must answer. Inline for the Z80
// kit's loop, as Z80MemWriteAbove.
constexpr uint32_t kZ80NotCartridge = 0x100;
inline uint32_t Z80MemReadCartridge(uint32_t address) {
    if (address < 0x8000) return kZ80NotCartridge;
    const uint32_t m = z80.bank * 0x8000u + (address & 0x7FFF);
    if (m >= 0x400000) return kZ80NotCartridge;
    // Past the end of the loaded image (a short cartridge, or the 128 KB
    // Sega CD BIOS) the bus floats high.
    return (rom_data && m < rom_size) ? rom_data[m ^ 1] : 0xFF;
}
// A write through the window (address 0x8000-0xFFFF).
void Z80WindowWrite(uint32_t address, uint32_t value);
// A write at a 16-bit address of 0x2000 and above, the part of Z80MemWrite
// outside the RAM. Inline, so that the Z80 kit's loop for the machine's own
// context decodes it in place: the bank register and the chips while sound
// is off cost no call. Returns true when it called out of the glue (a chip,
// or the 68000 side through the window), false when nothing else ran.
inline bool Z80MemWriteAbove(uint32_t address, uint32_t value) {
    if ((address & 0xFFFC) == 0x4000) {
        if (!config.sound_enabled) return false;
        YM2612Write(0, static_cast<int>(address & 3), static_cast<uint8_t>(value));
        return true;
    }
    if (address == 0x6000) {
        Z80BankWrite(value);
        return false;
    }
    if (address == 0x7F11) {
        if (!config.sound_enabled) return false;
        PSGWrite(0, static_cast<int>(value & 0xFF));
        return true;
    }
    if (address < 0x8000) return false;
    Z80WindowWrite(address, value);
    return true;
}

// The thirteen save-state field pairs: the getters return 0, the setters
// ignore their value.
int Z80StateGet1();
int Z80StateGet2();
int Z80StateGet3();
int Z80StateGet4();
int Z80StateGet5();
int Z80StateGet6();
int Z80StateGet7();
int Z80StateGet8();
int Z80StateGet9();
int Z80StateGet10();
int Z80StateGet11();
int Z80StateGet12();
int Z80StateGet13();
void Z80StateSet1(int value);
void Z80StateSet2(int value);
void Z80StateSet3(int value);
void Z80StateSet4(int value);
void Z80StateSet5(int value);
void Z80StateSet6(int value);
void Z80StateSet7(int value);
void Z80StateSet8(int value);
void Z80StateSet9(int value);
void Z80StateSet10(int value);
void Z80StateSet11(int value);
void Z80StateSet12(int value);
void Z80StateSet13(int value);
