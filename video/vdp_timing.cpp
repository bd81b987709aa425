// VDP counters, status bits that follow the frame, and interrupts.
//
// The VDP has no clock of its own: the frame calls these hooks at fixed
// points of every 262-line frame (lines 0-223 visible, 224-261 blank).
#include "include/config.h"
#include "video/vdp.h"

static void VDPRequestInterrupt(int kind) {
    if (vdp_interrupt_request) vdp_interrupt_request(kind);
}

void VDPReloadHIntCounter() {
    vdp.hint_counter = vdp.regs[10];
}

void VDPUpdateHVCounter(int line) {
    // The V counter runs 0x00-0xEA, then jumps back to 0xE5 for the rest of
    // the blank, so lines 235-261 read 0xE5-0xFF. The H counter holds one
    // value for the whole line.
    const int v = line <= 0xEA ? line : line - 6;
    const int h = (vdp.regs[12] & 1) ? 0x93 : 0x7F;
    vdp.hv_counter = ((v & 0xFF) << 8) | h;
}

void VDPHIntLine() {
    if (!config.hint_enabled) return;
    --vdp.hint_counter;
    // With H-interrupts disabled the counter goes on falling below 0 until
    // the next frame start reloads it.
    if (vdp.hint_counter < 0 && (vdp.regs[0] & 0x10)) {
        vdp.status |= kVdpStatusHBlank;
        VDPRequestInterrupt(1);
        VDPReloadHIntCounter();
    }
}

void VDPClearHIntFlag() {
    vdp.status &= ~kVdpStatusHBlank;
}

void VDPVIntStart() {
    if (vdp.regs[1] & 0x20) VDPRequestInterrupt(0);
    vdp.status |= kVdpStatusVIntPending | kVdpStatusVBlank;
}

// Status bit 0x10 follows the odd-frame rule: while interlace is on
// (register 12 bits 2-1 not both clear) the bit flips at the end of every
// frame, so it tells odd frames from even ones; while interlace is off it is
// cleared at the end of every frame. The whole rule lives here; the frame
// takes no further step on the bit.
void VDPEndFrame() {
    vdp.status &= ~(kVdpStatusVIntPending | kVdpStatusVBlank);
    if (vdp.regs[12] & 0x06)
        vdp.status ^= kVdpStatusOddFrame;
    else
        vdp.status &= ~kVdpStatusOddFrame;
}
