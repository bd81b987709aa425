// The Sega CD machine: start, the 262-line frame, stop.
#include "segacd/segacd.h"

#include <cstring>

#include "core/genesis.h"
#include "core/io.h"
#include "core/main_cpu.h"
#include "core/sub_cpu.h"
#include "core/z80_glue.h"
#include "frontend/video_output.h"
#include "include/config.h"
#include "segacd/cd_drive.h"
#include "segacd/cd_memory.h"
#include "segacd/cd_state.h"
#include "segacd/gate_array.h"
#include "video/osd.h"
#include "video/render.h"
#include "video/vdp.h"

const MachineDescriptor segacd_machine = {&SegaCDInit, &SegaCDFrame, &SegaCDShutdown};

namespace {
uint32_t SegaCDDmaSource(uint32_t address) { return CDMainBusReadWord(address); }
}  // namespace

void SegaCDInit() {
    CDDriveInit();
    // The I/O area reaches the gate array and the VDP's DMA reads the main
    // bus only in a machine started as a Sega CD (io_system, vdp_system).
    io_cd_registers = {&CDMainRegReadByte, &CDMainRegReadWord, &CDMainRegWriteByte, &CDMainRegWriteWord};
    vdp_cd_bus_read_word = &SegaCDDmaSource;
    GenesisInit();
    CDGateArrayReset();
    CDMemoryAlloc();
    SubCPUInit(config.cpu_core);
}

void SegaCDFrame() {
    VDPReloadHIntCounter();
    for (int line = 0; line < kGenesisVisibleLines; ++line) {
        VDPUpdateHVCounter(line);
        VDPHIntLine();
        MainCPUExec(kGenesisMainFirstSlice);
        subcpu_exec(kSegaCDSubFirstSlice);
        VDPClearHIntFlag();
        MainCPUExec(kGenesisMainSecondSlice);
        subcpu_exec(kSegaCDSubSecondSlice);
        Z80Exec(kGenesisZ80Slice);
        if (config.frame_skip_count == 0) RenderLine(line);
    }

    VDPVIntStart();
    Z80Interrupt(kSegaCDZ80Vector);

    for (int line = kGenesisVisibleLines; line < kGenesisLines; ++line) {
        VDPUpdateHVCounter(line);
        MainCPUExec(kGenesisMainBlankSlice);
        subcpu_exec(kSegaCDSubBlankSlice);
        Z80Exec(kGenesisZ80Slice);
    }

    if (config.frame_skip_count == 0) {
        OSDDraw();
        if (video.present != nullptr) video.present();
    }
    VDPEndFrame();
}

void SegaCDShutdown() {
    // No sub CPU exists between runs: nothing may reach it (its lists point
    // at the memories freed here).
    subcpu_exec = nullptr;
    subcpu_interrupt = nullptr;
    CDMemoryFree();
    GenesisShutdown();
    CDDriveShutdown();
}

bool SegaCDKeyPatch() {
    if (cd.prg_ram == nullptr) return false;
    const uint16_t nop = 0x4E71;
    std::memcpy(cd.prg_ram + 0x000406, &nop, 2);
    std::memcpy(cd.prg_ram + 0x0005EE, &nop, 2);
    return true;
}
