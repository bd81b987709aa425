// The 68000 kit's context record and memory lists, as the system fills them.
//
// Host addresses are 8 bytes here, so the fields that hold them are widened;
// field order is kept. A FetchRange's `offset` is an integer (host address of
// the range start minus `low`), never a pointer formed outside its object.
#pragma once
#include <cstdint>

struct MemoryRange;

using M68kReadHandler = uint32_t (*)(uint32_t address, const MemoryRange* entry);
using M68kWriteHandler = void (*)(uint32_t address, uint32_t value, const MemoryRange* entry);

struct FetchRange {
    uint32_t low;
    uint32_t high;
    uintptr_t offset;   // host address of 68000 address A is offset + A
};

struct MemoryRange {
    uint32_t low;
    uint32_t high;
    void* handler;      // M68kReadHandler or M68kWriteHandler; null: direct access
    void* host;         // host address of 68000 address `low` (direct entries)
};

constexpr uint32_t kM68kListEnd = 0xFFFFFFFFu;

struct CPUMemoryLists {
    const FetchRange* fetch;
    const MemoryRange* read_byte;
    const MemoryRange* read_word;
    const MemoryRange* write_byte;
    const MemoryRange* write_word;
};

struct CPUContext {
    CPUMemoryLists lists;
    CPUMemoryLists supervisor_lists;
    CPUMemoryLists user_lists;
    void (*reset_handler)();
    uint32_t data_regs[8];
    uint32_t address_regs[8];
    uint32_t other_sp;
    uint32_t pc;
    uint32_t cycle_count;
    uint8_t irq_pending;   // bit n: level n pending; bit 0: stopped (STOP)
    uint8_t irq_vector[7];
    uint16_t sr;
    uint8_t halted;        // 1: halted (double fault or failed reset); only a reset leaves it
    uint8_t fill;
};
