// PRG-RAM (512 KB, the sub 68000's program memory) and word RAM (256 KB,
// shared by the two 68000s), both in host word order and zero-filled when
// allocated.
//
// The main CPU sees one 128 KB bank of PRG-RAM at 0x020000-0x03FFFF while it
// holds the sub bus, and word RAM at 0x200000-0x23FFFF: the whole 256 KB in
// 2M mode while it holds word RAM, its 128 KB half (shown twice) in 1M mode.
// The sub CPU sees word RAM at 0x080000-0x0BFFFF in 2M mode while it holds
// it, and its half at 0x0C0000-0x0DFFFF in 1M mode.
//
// Main-CPU writes into the PRG-RAM window land in the selected bank (bits
// 7-6 of main byte 0x03); the write-protect byte (main byte 0x02) is stored
// and copied to the sub side but refuses nothing.
#pragma once
#include <cstdint>

struct MemoryRange;

// Main bus: also the VDP's DMA source reader on the Sega CD, so it answers
// the BIOS image (0x000000-0x01FFFF), the PRG-RAM window, word RAM with its
// repeats up to 0xDFFFFF and work RAM (0xE00000 and above). Every other
// address, and every PRG-RAM or word RAM address while those memories do
// not exist, reads 0 and drops writes.
uint32_t CDMainBusReadByte(uint32_t address, const MemoryRange* entry = nullptr);
uint32_t CDMainBusReadWord(uint32_t address, const MemoryRange* entry = nullptr);
void CDMainBusWriteByte(uint32_t address, uint32_t data, const MemoryRange* entry = nullptr);
void CDMainBusWriteWord(uint32_t address, uint32_t data, const MemoryRange* entry = nullptr);

// Sub bus: word RAM at 0x080000-0x0DFFFF by mode, and PRG-RAM at
// 0x000000-0x07FFFF for the direct callers (the lists map PRG-RAM without a
// handler). Anything else reads 0 and drops writes.
uint32_t CDSubBusReadByte(uint32_t address, const MemoryRange* entry = nullptr);
uint32_t CDSubBusReadWord(uint32_t address, const MemoryRange* entry = nullptr);
void CDSubBusWriteByte(uint32_t address, uint32_t data, const MemoryRange* entry = nullptr);
void CDSubBusWriteWord(uint32_t address, uint32_t data, const MemoryRange* entry = nullptr);

// Host pointer to the word that holds sub address `address` (bit 0 is
// dropped), or null when the sub CPU has no memory there. When `room` is
// given it receives the bytes from the pointer to the end of the memory
// (PRG-RAM, the 2M word RAM block or the sub CPU's 1M half) that it
// addresses, 0 with a null pointer. Storing 68000 data through the pointer
// means storing host 16-bit words.
uint8_t* CDSubAddressToHost(uint32_t address, uint32_t* room = nullptr);

// Allocates both memories zero-filled (failure ends the process through the
// error box); releases them, leaving both pointers null.
void CDMemoryAlloc();
void CDMemoryFree();
