// The VDP's state: its memories, registers, command state, status, counters,
// derived table bases and window bounds, and the sprite list of the line.
#pragma once
#include <cstdint>

#include "video/palette.h"

struct MemoryRange;

struct VDPState {
    uint16_t* vram;          // 32768 host-order words (64 KB)
    uint16_t* cram;          // 64 colour words
    uint16_t* vsram;         // 40 vertical-scroll words
    int write_pending;       // 1 after the first word of a two-word command
    int code;                // access code CD5-CD0
    uint32_t address;        // access address (grows past 0xFFFF through auto-increment)
    int dma_mode;            // 0-3: mode of the last DMA command; 2: fill armed
    int status;              // status word; 0x200 after VDPInit
    int hv_counter;          // H/V counter word
    int regs[24];            // registers 0-23, each 0-255
    // Table bases, as byte offsets into VRAM (0..0xFFFF). Every table address
    // computed from them is taken modulo 64 KB, so no read leaves VRAM.
    uint32_t plane_a;
    uint32_t plane_b;
    uint32_t window;
    uint32_t sprite_table;
    uint32_t hscroll_table;
    int window_col_start;    // window rectangle in cells, both ends inclusive
    int window_row_start;
    int window_col_end;
    int window_row_end;
    int line_sprites[80];    // sprite list of the line being drawn
    int line_sprite_count;
    int hint_counter;        // H-interrupt line counter
    // Counts VRAM changes: every store into VRAM (port, DMA, fill, copy,
    // state load, allocation) adds one, so a reader that keeps what it
    // derived from VRAM can tell whether it still holds.
    uint32_t vram_changes;
};

extern VDPState vdp;

// Sizes of the three memories in bytes.
constexpr uint32_t kVramSize = 65536;
constexpr uint32_t kCramSize = 128;
constexpr uint32_t kVsramSize = 80;
constexpr int kVsramWords = 40;     // the VSRAM address selects among 64; 40-63 do not exist

// Status word bits.
constexpr int kVdpStatusFifoEmpty = 0x200;
constexpr int kVdpStatusFifoFull = 0x100;
constexpr int kVdpStatusVIntPending = 0x80;
constexpr int kVdpStatusSpriteCollision = 0x20;
constexpr int kVdpStatusOddFrame = 0x10;
constexpr int kVdpStatusSpriteOverflow = 0x08;
constexpr int kVdpStatusVBlank = 0x04;
constexpr int kVdpStatusHBlank = 0x02;

// The system type (1 Genesis, 2 Sega CD) of the running machine, recorded by
// VDPInit from config.system. DMA reads its sources by this value, so a
// change of config.system during a run only affects the next run.
extern int vdp_system;

// Source reader for 68000-to-VDP DMA on the Sega CD (its main-bus word read).
// Null until the Sega CD unit installs one; a null reader reads 0.
extern uint32_t (*vdp_cd_bus_read_word)(uint32_t address);

// Interrupt request used by the timing hooks: kind 0 is the V-interrupt
// (level 6), kind 1 the H-interrupt (level 4). The machine start points it at
// the main CPU's interrupt request; while null, requests go nowhere (tests
// point it at a recorder).
extern void (*vdp_interrupt_request)(int kind);

// Port handlers of the 68000 window 0xC00000-0xDFFFFF (memory-list shapes).
uint32_t VDPPortReadByte(uint32_t address, const MemoryRange* entry);
uint32_t VDPPortReadWord(uint32_t address, const MemoryRange* entry);
void VDPPortWriteByte(uint32_t address, uint32_t value, const MemoryRange* entry);
void VDPPortWriteWord(uint32_t address, uint32_t value, const MemoryRange* entry);
// For a core that makes 32-bit accesses; no memory list installs them.
uint32_t VDPPortReadLong(uint32_t address);
void VDPPortWriteLong(uint32_t address, uint32_t value);

// The command/register protocol, data port and registers.
void VDPWriteControl(uint16_t value);
void VDPWriteData(uint16_t value);
void VDPWriteDataByte(uint8_t value);
uint16_t VDPReadData();
// Stores one word (word store) or one byte (VRAM byte store) at the access
// address by the access code; shared by the data port, the DMA and the fill.
// Neither advances the address.
void VDPStoreWord(uint16_t value);
void VDPStoreByte(uint8_t value);

// The word store into one memory, chosen by the low four bits of the access
// code (kMemory): 1 VRAM (an odd address stores the bytes exchanged), 3 CRAM
// (the colour entry is marked for conversion), 5 VSRAM (words 40-63 do not
// exist and take nothing); any other value stores nothing. DMA and fill loops
// pick the memory once and store a whole run through it.
template <int kMemory>
inline void VDPStoreWordTo(uint32_t address, uint16_t value) {
    if constexpr (kMemory == 1) {
        if (address & 1) value = static_cast<uint16_t>((value << 8) | (value >> 8));
        vdp.vram[(address & 0xFFFE) >> 1] = value;
        ++vdp.vram_changes;
    } else if constexpr (kMemory == 3) {
        vdp.cram[(address & 0x7E) >> 1] = value;
        PaletteMarkDirty(address & 0x7E);
    } else if constexpr (kMemory == 5) {
        const uint32_t index = (address & 0x7E) >> 1;
        if (index < static_cast<uint32_t>(kVsramWords)) vdp.vsram[index] = value;
    }
}
// Stores a register (number 0-31; 24-31 change nothing) and applies its
// side effects (table bases, window bounds, palette marking).
void VDPWriteRegister(int number, int value);

// DMA: VDPDoDMA runs the DMA of a command word with CD5; VDPDoFill performs
// an armed fill with the value of the data-port write (word != 0: word write).
void VDPDoDMA();
void VDPDoFill(uint16_t value, int word);

// Allocates the memories (not cleared) and resets registers and command
// state; VDPFree releases the memories and leaves the pointers null.
void VDPInit();
void VDPFree();

// Timing hooks called by the frame at fixed points of every 262-line frame.
void VDPReloadHIntCounter();        // frame start: hint_counter = register 10
void VDPUpdateHVCounter(int line);  // first thing of every line 0-261
void VDPHIntLine();                 // visible lines, before the first 40 cycles
void VDPClearHIntFlag();            // visible lines, after the first 40 cycles
void VDPVIntStart();                // after line 223: V-interrupt and blank bits
// After line 261 and the present step: clears the blank bits and applies the
// odd-frame rule for status bit 0x10 (see vdp_timing.cpp). The rule is whole
// here: the frame does no further step on bit 0x10.
void VDPEndFrame();
