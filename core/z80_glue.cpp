// The Z80 glue: what the machine hands to the Z80 kit and the Z80's memory
// map.
//
// Z80 memory map: 0x0000-0x1FFF RAM; 0x4000-0x4003 the FM chip; 0x6000 the
// bank register (one bit per write); 0x7F11 the tone generator; 0x8000-0xFFFF
// a 32 KB window onto the 68000's address space at bank x 0x8000. Everything
// else reads 0 and ignores writes.
#include "core/z80_glue.h"

#include <cstdlib>
#include <cstring>

#include "config.h"
#include "core/io.h"
#include "core/work_ram.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "kits/z80/z80.h"
#include "sound/psg.h"
#include "sound/ym2612.h"


Z80Glue z80;

namespace {

constexpr uint32_t kWindowStart = 0x8000;
constexpr uint32_t kWorkRamStart = 0xE00000;   // work RAM and its mirrors

// The 68000 address that Z80 address `address` (0x8000 and above) shows.
inline uint32_t WindowAddress(uint32_t address) { return z80.bank * 0x8000u + (address & 0x7FFF); }

inline uint32_t WindowRead(uint32_t address) {
    const uint32_t value = Z80MemReadCartridge(address);
    if (__builtin_expect(value != kZ80NotCartridge, 1)) return value;
    const uint32_t m = WindowAddress(address);
    if (m >= kWorkRamStart) return WorkRAMReadByte(m, nullptr) & 0xFF;
    // 0x400000-0xDFFFFF: the I/O area answers what it knows, the rest
    // (the VDP ports included) reads 0.
    return IOReadByte(m, nullptr) & 0xFF;
}

}  // namespace

void Z80Init(int /*value*/) {
    z80.ram = static_cast<uint8_t*>(std::malloc(kZ80RamSize));
    if (!z80.ram) MsgError("Failed to allocate 8K of RAM for Z80 RAM");

    z80.read_map[0] = {0x0000, 0xFFFF, reinterpret_cast<void*>(&Z80MemRead), nullptr};
    z80.read_map[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    z80.write_map[0] = {0x0000, 0xFFFF, reinterpret_cast<void*>(&Z80MemWrite), nullptr};
    z80.write_map[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    z80.port_read_map[0] = {0x00, 0xFF, reinterpret_cast<void*>(&Z80PortRead), nullptr};
    z80.port_read_map[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    z80.port_write_map[0] = {0x00, 0xFF, reinterpret_cast<void*>(&Z80PortWrite), nullptr};
    z80.port_write_map[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};

    std::memset(&z80.context, 0, sizeof z80.context);
    z80.context.base = z80.ram;
    z80.context.mem_read = z80.read_map;
    z80.context.mem_write = z80.write_map;
    z80.context.port_read = z80.port_read_map;
    z80.context.port_write = z80.port_write_map;

    Z80KitInit();
    Z80KitSetContext(&z80.context);
    Z80KitReset();
}

void Z80Free() {
    if (z80.ram) {
        std::free(z80.ram);
        // Cleared so that a second shutdown cannot free the block again.
        z80.ram = nullptr;
    }
}

void Z80Reset() { Z80KitReset(); }

int Z80Interrupt(int bus_byte) {
    if (z80.busreq != 1) {
        Z80KitInterrupt(bus_byte);
        Z80KitExec(32);
    }
    return 0;
}

uint32_t Z80MemRead(uint32_t address, const Z80MemoryRange* /*entry*/) {
    address &= 0xFFFF;
    // The ranges are disjoint; the window comes first because the Z80 kit
    // reads its RAM itself and the window is the driver's busiest.
    if (address >= kWindowStart) return WindowRead(address);
    if (address < kZ80RamSize) return z80.ram[address];
    if ((address & 0xFFFC) == 0x4000) return config.sound_enabled ? YM2612Read(0, static_cast<int>(address & 3)) : 0;
    return 0;
}

void Z80MemWrite(uint32_t address, uint32_t value, const Z80MemoryRange* /*entry*/) {
    address &= 0xFFFF;
    if (address < kZ80RamSize)
        z80.ram[address] = static_cast<uint8_t>(value);
    else
        Z80MemWriteAbove(address, value);
}

void Z80WindowWrite(uint32_t address, uint32_t value) {
    const uint32_t m = WindowAddress(address);
    if (m >= kWorkRamStart) {
        WorkRAMWriteByte(m, value & 0xFF, nullptr);
        return;
    }
    // Cartridge addresses are ignored there; I/O addresses act as for the 68000.
    IOWriteByte(m, value & 0xFF, nullptr);
}

uint32_t Z80PortRead(uint32_t /*port*/, const Z80PortRange* /*entry*/) { return 0; }

void Z80PortWrite(uint32_t /*port*/, uint32_t /*value*/, const Z80PortRange* /*entry*/) {}


int Z80StateGet1() { return 0; }
int Z80StateGet2() { return 0; }
int Z80StateGet3() { return 0; }
int Z80StateGet4() { return 0; }
int Z80StateGet5() { return 0; }
int Z80StateGet6() { return 0; }
int Z80StateGet7() { return 0; }
int Z80StateGet8() { return 0; }
int Z80StateGet9() { return 0; }
int Z80StateGet10() { return 0; }
int Z80StateGet11() { return 0; }
int Z80StateGet12() { return 0; }
int Z80StateGet13() { return 0; }
void Z80StateSet1(int) {}
void Z80StateSet2(int) {}
void Z80StateSet3(int) {}
void Z80StateSet4(int) {}
void Z80StateSet5(int) {}
void Z80StateSet6(int) {}
void Z80StateSet7(int) {}
void Z80StateSet8(int) {}
void Z80StateSet9(int) {}
void Z80StateSet10(int) {}
void Z80StateSet11(int) {}
void Z80StateSet12(int) {}
void Z80StateSet13(int) {}
