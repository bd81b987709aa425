// The main 68000's I/O area, 0xA00000-0xBFFFFF: the two pad ports with their
// TH lines, the version register, the Z80 bus request and reset lines, the
// 68000's window onto the Z80, the bank registers of the ROM bank mapper and
// (on the Sega CD) the main side of the gate-array registers.
#pragma once
#include <cstdint>

struct MemoryRange;

// Two active-low pad words, pad 1 and pad 2. Bits 7-0 are what the data port
// shows while TH is high (0, 1, C, B, Right, Left, Down, Up), bits 15-8 what
// it shows while TH is low (0, 0, Start, A, Right, Left, Down, Up).
extern uint32_t pad_state[2];
// TH line of pad ports 1 and 2 (1 = high). 0 at process start, written only
// by data-port writes, kept from one run to the next.
extern int pad_th[2];

// The system type the running machine was started with (1 Genesis, 2 Sega
// CD), set by the machine start. The handlers decide by this value, never by
// config.system, which the user may change for the next run during a run.
extern int io_system;

// The gate-array register handlers of the Sega CD unit (main side,
// 0xA12000-0xA1202F). Null until that unit installs them; while null the
// range reads 0 and ignores writes. Used only while io_system is 2.
struct IOCDRegisterHandlers {
    uint32_t (*read_byte)(uint32_t address);
    uint32_t (*read_word)(uint32_t address);
    void (*write_byte)(uint32_t address, uint32_t value);
    void (*write_word)(uint32_t address, uint32_t value);
};
extern IOCDRegisterHandlers io_cd_registers;

// ROM bank mapper: each 512 KB window of 0x080000-0x3FFFFF can show any
// 512 KB bank of the image; the windows are selected by byte writes at
// 0xA130F3 and above (low four bits 3, 5, ..., 0xF for windows 1-7).
constexpr uint32_t kIOBankSize = 0x80000;

uint32_t IOReadByte(uint32_t address, const MemoryRange* entry);
uint32_t IOReadWord(uint32_t address, const MemoryRange* entry);
void IOWriteByte(uint32_t address, uint32_t value, const MemoryRange* entry);
void IOWriteWord(uint32_t address, uint32_t value, const MemoryRange* entry);
uint32_t IOReadLong(uint32_t address);
void IOWriteLong(uint32_t address, uint32_t value);

// The version register's value for the loaded image (0x81, 0xC1 or 0x01),
// from the first three characters of the header's region field.
uint32_t IOVersion();
// Copies bank `bank` of rom_copy over the window selected by the low four
// bits of `address` in rom_data. Does nothing for a window number that
// selects no window or a bank that does not lie wholly inside the copy.
void IOBankWrite(uint32_t address, uint32_t bank);
