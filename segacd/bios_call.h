// The CD BIOS entry patch and the handler of calls arriving at a patched
// entry, with the CD time routines.
//
// After every sub reset made between slices, the three entry addresses
// stored in PRG-RAM (CDBIOS at 0x005F24, CDBOOT at 0x005F1E, BURAM at
// 0x005F18) are read and each entry's first two words become 0xFFFF and RTS.
// The 68000 kit takes 0xFFFF as a line-1111 opcode, so a call to a patched
// entry normally enters the line-1111 vector of the sub program; the handler
// runs only when a slice stops at such a word.
#pragma once
#include <cstdint>

// Patches the three entries; an entry whose four bytes would not lie in
// PRG-RAM (odd, or reaching past 0x80000) is recorded but not written.
void CDBiosPatch();
// Answers a call at a patched entry from the sub CPU's registers (D0 low
// byte: function code) and memory.
void CDBiosCall();

// Packed BCD of the low byte of value; 0 above 99.
uint32_t CDByteToBcd(uint32_t value);
// Sector number to CD time: BCD minutes in bits 31-24, seconds in 23-16,
// frames in 15-8 (a disc starts at 00:02:00).
uint32_t CDLbaToMsf(uint32_t lba);
// The start of a track as a time-routine input: the drive's answer shifted
// left by 8 (no table of contents is read, so 0).
uint32_t CDGetTrackStart(int track);

// Offsets of function 0x8C's sector buffer: sector i of a request goes to
// A0 + 288 + i x 2336.
constexpr uint32_t kCDSectorStride = 2336;
constexpr uint32_t kCDSectorDataOffset = 288;
