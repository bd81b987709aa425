// The main 68000's I/O area: pads, version register, Z80 bus control and
// window, bank mapper, and the gate-array window of the Sega CD.
#include "core/io.h"

#include <cstring>

#include "core/z80_glue.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "include/config.h"

// Nothing pressed until the run loop builds the words from the keys.
uint32_t pad_state[2] = {0x3F7F, 0xFFFF};
int pad_th[2] = {0, 0};
int io_system = 0;
IOCDRegisterHandlers io_cd_registers = {nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr uint32_t kBankRegisterLow = 0xA130F3;
constexpr uint32_t kIOAreaHigh = 0xBFFFFF;

bool InCDRegisters(uint32_t address) {
    return address >= 0xA12000 && address <= 0xA1202F;
}

// The data-port byte of pad `port` (0 or 1): the TH-high view in bits 7-0 of
// the pad word, the TH-low view in bits 15-8.
uint32_t PadRead(int port) {
    if (port == 1 && !config.pad2_enabled) return 0xFF;
    uint32_t word = pad_state[port];
    return pad_th[port] ? (word & 0xFF) : ((word >> 8) & 0xFF);
}

void PadWriteTH(int port, bool high) {
    if (port == 1 && !config.pad2_enabled) return;
    pad_th[port] = high ? 1 : 0;
}

}  // namespace

uint32_t IOVersion() {
    MsgDebug("Check Version...");
    // The region field starts at image offset 0x1F0 in file order; in the
    // host-word-ordered image its first three characters are at 0x1F1,
    // 0x1F0 and 0x1F3.
    char region[3] = {0, 0, 0};
    if (rom_data != nullptr && rom_size >= 0x1F4) {
        region[0] = static_cast<char>(rom_data[0x1F1]);
        region[1] = static_cast<char>(rom_data[0x1F0]);
        region[2] = static_cast<char>(rom_data[0x1F3]);
    }
    auto any = [&](char c) { return region[0] == c || region[1] == c || region[2] == c; };
    uint32_t base;
    if (any('U')) {
        base = 0x80;
    } else if (any('E')) {
        base = 0xC0;
    } else if (any('J')) {
        base = 0x00;
    } else {
        base = 0x80;
    }
    uint32_t result = base + 1;
    MsgDebug("Ver: %02x\r\n", result);
    return result;
}

void IOBankWrite(uint32_t address, uint32_t bank) {
    uint32_t window;
    switch (address & 0xF) {
        case 0x3: window = 1; break;
        case 0x5: window = 2; break;
        case 0x7: window = 3; break;
        case 0x9: window = 4; break;
        case 0xB: window = 5; break;
        case 0xD: window = 6; break;
        case 0xF: window = 7; break;
        default: return;
    }
    if (rom_copy == nullptr || rom_data == nullptr) return;
    // The source bank must lie wholly inside the copy (rom_size bytes); the
    // target window lies inside the cartridge area, which is at least 4 MB.
    uint64_t source = static_cast<uint64_t>(bank & 0xFF) * kIOBankSize;
    if (source + kIOBankSize > rom_size) return;
    std::memcpy(rom_data + window * kIOBankSize, rom_copy + source, kIOBankSize);
}

uint32_t IOReadByte(uint32_t address, const MemoryRange*) {
    switch (address) {
        case 0xA10001: return IOVersion();
        case 0xA10002:
        case 0xA10003: return PadRead(0);
        case 0xA10004:
        case 0xA10005: return PadRead(1);
        case 0xA11100: return z80.busreq ? 0 : 1;
        default: break;
    }
    if (address >= 0xA00000 && address <= 0xA07FFF) {
        if (z80.busreq != 1) return 0;
        return Z80MemRead(address & 0x7FFF, nullptr) & 0xFF;
    }
    if (InCDRegisters(address)) {
        if (io_system == 2 && io_cd_registers.read_byte) return io_cd_registers.read_byte(address) & 0xFF;
        return 0;
    }
    return 0;
}

uint32_t IOReadWord(uint32_t address, const MemoryRange*) {
    switch (address) {
        case 0xA10002: {
            uint32_t b = PadRead(0);
            return (b << 8) | b;
        }
        case 0xA10004: {
            uint32_t b = PadRead(1);
            return (b << 8) | b;
        }
        case 0xA11100: return z80.busreq ? 0 : 0x100;
        default: break;
    }
    if (address >= 0xA12000 && address <= 0xA1202E) {
        if (io_system == 2 && io_cd_registers.read_word) return io_cd_registers.read_word(address) & 0xFFFF;
        return 0;
    }
    return 0;
}

void IOWriteByte(uint32_t address, uint32_t value, const MemoryRange*) {
    value &= 0xFF;
    // The bank registers take every byte write from 0xA130F3 to the end of
    // the I/O area, and only on a Genesis run with the mapper on. Addresses
    // above the I/O area (reachable through the Z80's bank window) never
    // reach them.
    if (config.ssf2_mapper && address >= kBankRegisterLow && address <= kIOAreaHigh) {
        if (io_system == 1) IOBankWrite(address, value);
        return;
    }
    switch (address) {
        case 0xA10002:
        case 0xA10003: PadWriteTH(0, (value & 0x40) != 0); return;
        case 0xA10004:
        case 0xA10005: PadWriteTH(1, (value & 0x40) != 0); return;
        case 0xA11100: z80.busreq = static_cast<int>(value & 1); return;
        case 0xA11200:
            if ((value & 1) == 0) Z80Reset();
            return;
        default: break;
    }
    if (address >= 0xA00000 && address <= 0xA07FFF) {
        if (z80.busreq == 1) Z80MemWrite(address & 0x7FFF, value, nullptr);
        return;
    }
    if (InCDRegisters(address)) {
        if (io_system == 2 && io_cd_registers.write_byte) io_cd_registers.write_byte(address, value);
        return;
    }
}

void IOWriteWord(uint32_t address, uint32_t value, const MemoryRange*) {
    value &= 0xFFFF;
    switch (address) {
        case 0xA10002: PadWriteTH(0, (value & 0x4040) != 0); return;
        case 0xA10004: PadWriteTH(1, (value & 0x4040) != 0); return;
        case 0xA11100: z80.busreq = (value & 0x100) ? 1 : 0; return;
        case 0xA11200:
            if ((value & 0x100) == 0) Z80Reset();
            return;
        default: break;
    }
    if (address >= 0xA12000 && address <= 0xA1202E) {
        if (io_system == 2 && io_cd_registers.write_word) io_cd_registers.write_word(address, value);
        return;
    }
}

uint32_t IOReadLong(uint32_t address) {
    return (IOReadWord(address, nullptr) << 16) | IOReadWord(address + 2, nullptr);
}

void IOWriteLong(uint32_t address, uint32_t value) {
    IOWriteWord(address, value >> 16, nullptr);
    IOWriteWord(address + 2, value & 0xFFFF, nullptr);
}
