// The VDP's state: its memories, registers, command state, status, counters,
// derived table bases and window bounds, and the sprite list of the line.
#pragma once
#include <cstdint>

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
};

extern VDPState vdp;
