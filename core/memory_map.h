// The main 68000's memory lists of the Genesis. MainCPUInit completes them
// with the current image and work RAM pointers and installs them in all
// three list groups of the context. (The Sega CD main CPU's set comes with
// the Sega CD unit.)
//
// First match wins; 0x400000-0x9FFFFF is unmapped (reads 0xFF / 0xFFFF,
// writes dropped); writes to the ROM range are dropped.
#pragma once
#include <cstdint>

#include "include/m68k_context.h"

extern FetchRange genesis_fetch_map[3];
extern MemoryRange genesis_read_byte_map[5];
extern MemoryRange genesis_read_word_map[5];
extern MemoryRange genesis_write_byte_map[4];
extern MemoryRange genesis_write_word_map[4];

// Writes the image (`rom`) and work RAM pointers into the Genesis set and
// returns it as lists for a context.
CPUMemoryLists MemoryMapGenesis(uint8_t* rom, uint8_t* ram);
