// The ROM loader: reads a cartridge image (raw or interleaved) or the Sega CD
// BIOS image into memory for one run.
#pragma once
#include <cstdint>
#include <cstddef>

extern uint8_t* rom_data;   // the image, in file byte order until the machine start swaps it
extern uint32_t rom_size;   // image length in bytes
extern uint8_t* rom_copy;   // the bank mapper's copy of the image (allocated by the machine start)

constexpr uint32_t kRomArea = 4194304;        // cartridge area allocated up front
constexpr uint32_t kSegaCDBiosSize = 131072;
constexpr uint32_t kSmdHeader = 512;
constexpr uint32_t kSmdBlock = 16384;

// Loads the file; every failure shows the error box and ends the process.
void RomLoad(const char* path);
void RomFree();
// Swaps the two bytes of every 16-bit word that starts below length. For an
// odd length the last word reaches one byte past it: the buffer must hold
// length rounded up to even (the loader's image area always does).
void RomByteSwap(uint8_t* buffer, uint32_t length);
// Decodes one 16384-byte interleaved block: the first half holds the odd
// bytes, the second half the even bytes.
void RomSmdDecodeBlock(uint8_t* destination, const uint8_t* block);
