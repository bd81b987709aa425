// The Sega CD gate array as the two 68000s see it: the main side at
// 0xA12000-0xA1202F (reached through the I/O area) and the sub side at
// 0xFE0000-0xFFFFFF (sub memory lists; registers from 0xFF8000, repeated
// every 0x200 bytes). Besides plain storage it models the sub CPU's reset and
// bus-request bits, the main CPU's interrupt request to the sub CPU, the word
// RAM mode with its 2M hand-over and 1M bank swap, the communication flags
// and bytes, and the bytes copied between the two sides.
#pragma once
#include <cstdint>

struct MemoryRange;

// Main side (address is the 24-bit 68000 address).
uint32_t CDMainRegReadByte(uint32_t address);
uint32_t CDMainRegReadWord(uint32_t address);
void CDMainRegWriteByte(uint32_t address, uint32_t data);
void CDMainRegWriteWord(uint32_t address, uint32_t data);

// Sub side, memory handlers of the sub CPU's lists.
uint32_t CDSubRegReadByte(uint32_t address, const MemoryRange* entry);
uint32_t CDSubRegReadWord(uint32_t address, const MemoryRange* entry);
void CDSubRegWriteByte(uint32_t address, uint32_t data, const MemoryRange* entry);
void CDSubRegWriteWord(uint32_t address, uint32_t data, const MemoryRange* entry);

// The start values of both register files (the flags, communication bytes,
// banks and pending reset are left as they are).
void CDGateArrayReset();
