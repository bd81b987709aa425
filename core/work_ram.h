// The 64 KB work RAM of the main 68000 (0xE00000-0xFFFFFF, mirrored every
// 64 KB). Held in host word order: the byte at 68000 address A is
// work_ram[(A & 0xFFFF) ^ 1], and the word at an even address A is the host
// 16-bit value at work_ram + (A & 0xFFFE).
#pragma once
#include <cstdint>

struct MemoryRange;

extern uint8_t* work_ram;   // 65536 bytes, not cleared at allocation

constexpr uint32_t kWorkRamSize = 0x10000;

uint32_t WorkRAMReadByte(uint32_t address, const MemoryRange* entry);
uint32_t WorkRAMReadWord(uint32_t address, const MemoryRange* entry);
void WorkRAMWriteByte(uint32_t address, uint32_t value, const MemoryRange* entry);
void WorkRAMWriteWord(uint32_t address, uint32_t value, const MemoryRange* entry);
uint32_t WorkRAMReadLong(uint32_t address);
void WorkRAMWriteLong(uint32_t address, uint32_t value);

// Allocates the 64 KB (ends the process through the error box on failure).
void WorkRAMInit();
// Frees the 64 KB; the pointer keeps its old value.
void WorkRAMFree();
