// The Genesis machine: start, the 262-line frame, stop.
#include "core/genesis.h"

#include <cstdlib>

#include "core/io.h"
#include "core/main_cpu.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "frontend/video_output.h"
#include "include/config.h"
#include "sound/sound.h"
#include "video/osd.h"
#include "video/render.h"
#include "video/vdp.h"

int run_quit = 0;

const MachineDescriptor genesis_machine = {&GenesisInit, &GenesisFrame, &GenesisShutdown};

namespace {
// 1 while the running machine owns a bank-mapper copy of the image.
bool genesis_made_rom_copy = false;

// The VDP's interrupt line goes to the main 68000.
void GenesisVDPInterrupt(int kind) { MainCPUInterrupt(kind); }

// Keeps the main 68000 live in its kit from the first line to the last (one
// pair of context copies a frame in place of one a slice); the release also
// runs when a handler's error leaves the frame early.
struct GenesisMainCPUHold {
    GenesisMainCPUHold() { MainCPUHold(); }
    ~GenesisMainCPUHold() { MainCPURelease(); }
    GenesisMainCPUHold(const GenesisMainCPUHold&) = delete;
    GenesisMainCPUHold& operator=(const GenesisMainCPUHold&) = delete;
};

void GenesisLines() {
    const GenesisMainCPUHold hold;
    for (int line = 0; line < kGenesisVisibleLines; ++line) {
        VDPUpdateHVCounter(line);
        VDPHIntLine();
        MainCPUExecHeld(kGenesisMainFirstSlice);
        VDPClearHIntFlag();
        MainCPUExecHeld(kGenesisMainSecondSlice);
        Z80Exec(kGenesisZ80Slice);
        SoundUpdateLine(line);
        render.line_callback(line);
    }

    VDPVIntStart();
    Z80Interrupt(0);

    for (int line = kGenesisVisibleLines; line < kGenesisLines; ++line) {
        VDPUpdateHVCounter(line);
        MainCPUExecHeld(kGenesisMainBlankSlice);
        Z80Exec(kGenesisZ80Slice);
        SoundUpdateLine(line);
    }
}
}  // namespace

void RenderLineSkip(int) {}

void GenesisInit() {
    // The handlers of this run answer for the system it was started as.
    io_system = config.system;
    z80.busreq = 1;   // the 68000 holds the Z80 bus until the game releases it
    run_quit = 0;
    genesis_made_rom_copy = false;
    if (config.ssf2_mapper) {
        rom_copy = static_cast<uint8_t*>(std::malloc(rom_size ? rom_size : 1));
        if (rom_copy == nullptr) MsgError("Failed to allocate %u bytes of RAM for ROM copy\n", rom_size);
        genesis_made_rom_copy = true;
    }
    WorkRAMInit();
    Z80Init(config.z80_enabled);
    MainCPUInit(config.cpu_core);
    VDPInit();
    vdp_interrupt_request = &GenesisVDPInterrupt;
}

void GenesisFrame() {
    // A frame is drawn and presented whole or skipped whole: the run loop
    // changes the countdown only between frames.
    render.line_callback = config.frame_skip_count == 0 ? &RenderLine : &RenderLineSkip;
    VDPReloadHIntCounter();
    GenesisLines();

    if (config.frame_skip_count == 0) {
        OSDDraw();
        if (video.present != nullptr) video.present();
    }
    // Clears the blank bits and applies the whole rule for status bit 0x10
    // (odd frame); the frame adds no step of its own on that bit.
    VDPEndFrame();
}

void GenesisShutdown() {
    VDPFree();
    WorkRAMFree();
    Z80Free();
    if (genesis_made_rom_copy) {
        std::free(rom_copy);
        rom_copy = nullptr;
        genesis_made_rom_copy = false;
    }
}
