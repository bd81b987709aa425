// The Sega CD machine: the Genesis machine started with the Sega CD memory
// lists, plus the gate array, PRG-RAM and word RAM and the sub 68000, and a
// 262-line frame that runs the main 68000, the sub 68000 and the Z80 line by
// line.
#pragma once
#include <cstdint>

#include "include/machine.h"

// Sub 68000 budgets: 80 + 408 cycles on a visible line, 448 on a blank one.
constexpr int kSegaCDSubFirstSlice = 80;
constexpr int kSegaCDSubSecondSlice = 408;
constexpr int kSegaCDSubBlankSlice = 448;
constexpr int kSegaCDSubCyclesPerFrame =
    224 * (kSegaCDSubFirstSlice + kSegaCDSubSecondSlice) + 38 * kSegaCDSubBlankSlice;   // 126336
// The Z80's interrupt bus value on the Sega CD.
constexpr int kSegaCDZ80Vector = 0xFF;

void SegaCDInit();
void SegaCDFrame();
void SegaCDShutdown();

extern const MachineDescriptor segacd_machine;

// The F1 key's patch: the NOP word 0x4E71 at PRG-RAM 0x000406 and 0x0005EE,
// made only while a Sega CD run holds PRG-RAM; returns whether it was made.
bool SegaCDKeyPatch();
