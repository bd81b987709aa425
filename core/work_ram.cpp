// Work RAM of the main 68000 and its memory handlers.
#include "core/work_ram.h"

#include <cstdlib>
#include <cstring>

#include "frontend/messages.h"

// Owns the work RAM block and gives the 68000 byte, word and long access to it, masking addresses
// so that the mirrors share the same 64 KB.
uint8_t* work_ram = nullptr;

uint32_t WorkRAMReadByte(uint32_t address, const MemoryRange*) {
    // The XOR swaps the two bytes within a word: address 0xFF0000 reads work_ram[1].
    return work_ram[(address & 0xFFFF) ^ 1];
}

uint32_t WorkRAMReadWord(uint32_t address, const MemoryRange*) {
    uint16_t value;
    std::memcpy(&value, work_ram + (address & 0xFFFE), 2);
    return value;
}

void WorkRAMWriteByte(uint32_t address, uint32_t value, const MemoryRange*) {
    work_ram[(address & 0xFFFF) ^ 1] = static_cast<uint8_t>(value);
}

void WorkRAMWriteWord(uint32_t address, uint32_t value, const MemoryRange*) {
    uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(work_ram + (address & 0xFFFE), &word, 2);
}

uint32_t WorkRAMReadLong(uint32_t address) {
    // High word first; each half is masked separately, so a long at 0xFFFFFE takes its low word
    // from offset 0.
    return (WorkRAMReadWord(address, nullptr) << 16) | WorkRAMReadWord(address + 2, nullptr);
}

void WorkRAMWriteLong(uint32_t address, uint32_t value) {
    WorkRAMWriteWord(address, value >> 16, nullptr);
    WorkRAMWriteWord(address + 2, value & 0xFFFF, nullptr);
}

void WorkRAMInit() {
    work_ram = static_cast<uint8_t*>(std::malloc(kWorkRamSize));
    if (work_ram == nullptr) MsgError("Failed to allocate 64KB of RAM for work RAM\n");
}

void WorkRAMFree() {
    std::free(work_ram);
}
