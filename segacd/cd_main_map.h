// The main 68000's memory lists of the Sega CD: the 128 KB BIOS image at
// 0x000000-0x01FFFF (read and fetched directly, never written), the PRG-RAM
// window and word RAM at 0x020000-0x23FFFF through the main-bus handlers
// (no fetch entry: the main CPU cannot run code there), the VDP, the I/O area
// (with the gate array at 0xA12000-0xA1202F) and work RAM.
#pragma once
#include <cstdint>

#include "include/m68k_context.h"

extern FetchRange cd_fetch_map[3];
extern MemoryRange cd_read_byte_map[6];
extern MemoryRange cd_read_word_map[6];
extern MemoryRange cd_write_byte_map[5];
extern MemoryRange cd_write_word_map[5];

// Writes the BIOS image (`bios`) and work RAM pointers into the set and
// returns it as lists for a context.
CPUMemoryLists MemoryMapSegaCD(uint8_t* bios, uint8_t* ram);
