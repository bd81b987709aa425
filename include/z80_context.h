// The Z80 kit's context record and memory and port lists, as the system
// fills them. Host pointers are 8 bytes here; the kit's own state follows the
// five pointers in a record of its own (kits/z80/z80.h).
#pragma once
#include <cstdint>

struct Z80MemoryRange;
struct Z80PortRange;

using Z80MemReadHandler = uint32_t (*)(uint32_t address, const Z80MemoryRange* entry);
using Z80MemWriteHandler = void (*)(uint32_t address, uint32_t value, const Z80MemoryRange* entry);
using Z80PortReadHandler = uint32_t (*)(uint32_t port, const Z80PortRange* entry);
using Z80PortWriteHandler = void (*)(uint32_t port, uint32_t value, const Z80PortRange* entry);

struct Z80MemoryRange {
    uint32_t low;       // a list ends at the first entry whose low 16 bits are 0xFFFF
    uint32_t high;
    void* handler;      // null: direct access at host + (address - low)
    void* host;
};

struct Z80PortRange {
    uint16_t low;       // a list ends at the first entry whose low is 0xFFFF
    uint16_t high;
    void* handler;
    void* host;
};

struct Z80Context {
    uint8_t* base;                      // host address of Z80 address 0 (8 KB Z80 RAM)
    const Z80MemoryRange* mem_read;
    const Z80MemoryRange* mem_write;
    const Z80PortRange* port_read;
    const Z80PortRange* port_write;
    uint8_t kit_state[79];              // handed over as zeros, set by Z80KitReset
};
