// The main 68000 over the 68000 kit. Each operation copies `maincpu` into the
// kit's live context, acts, and copies the live context back out - except
// while the frame holds the processor live, when the operations act on the
// live context directly.
#include "core/main_cpu.h"

#include <cstring>

#include "core/memory_map.h"
#include "core/work_ram.h"
#include "frontend/messages.h"
#include "frontend/rom_loader.h"
#include "include/config.h"
#include "kits/m68k/m68k.h"
#include "segacd/cd_main_map.h"

CPUContext maincpu;
int maincpu_core = 0;

namespace {
// 1 between MainCPUHold and MainCPURelease: the kit's live context is the
// main CPU's state and `maincpu` waits for the release.
bool maincpu_held = false;

void MainCPUCopyIn() {
    if (!maincpu_held) M68kSetContext(&maincpu);
}

void MainCPUCopyOut() {
    if (!maincpu_held) M68kGetContext(&maincpu);
}
}  // namespace

void MainCPUHold() {
    if (maincpu_held) return;
    M68kSetContext(&maincpu);
    maincpu_held = true;
}

void MainCPURelease() {
    if (!maincpu_held) return;
    maincpu_held = false;
    M68kGetContext(&maincpu);
}

void MainCPUResetHandler() {}

void MainCPUInit(int core) {
    maincpu_core = core;
    maincpu_held = false;
    std::memset(&maincpu, 0, sizeof maincpu);

    CPUMemoryLists lists;
    if (config.system == 1) {
        lists = MemoryMapGenesis(rom_data, work_ram);
    } else if (config.system == 2) {
        lists = MemoryMapSegaCD(rom_data, work_ram);
    } else {
        MsgInternalError("MainCPUInit(): Unknown system type (config.system = %d)\n", config.system);
    }
    maincpu.lists = lists;
    maincpu.supervisor_lists = lists;
    maincpu.user_lists = lists;
    maincpu.reset_handler = &MainCPUResetHandler;

    // The image arrives in 68000 byte order and is turned to host word
    // order once per machine start; the mapper's copy is taken afterwards so
    // bank switches copy host-ordered banks.
    RomByteSwap(rom_data, rom_size);
    if (config.ssf2_mapper && rom_copy != nullptr) std::memcpy(rom_copy, rom_data, rom_size);

    M68kInit();
    M68kSetContext(&maincpu);
    if (M68kReset() != 0) MsgError("68000 core failed to initialize\n");
    M68kGetContext(&maincpu);
}

int MainCPUExec(int cycles) {
    MainCPUCopyIn();
    MainCPUExecHeld(cycles);
    MainCPUCopyOut();
    return 0;
}

int MainCPUInterrupt(int kind) {
    MainCPUCopyIn();
    switch (kind) {
        case 0: M68kInterrupt(6, -1); break;
        case 1: M68kInterrupt(4, -1); break;
        case 2: M68kInterrupt(2, -1); break;
        default: break;
    }
    MainCPUCopyOut();
    return 0;
}

void MainCPUReset() {
    M68kSetContext(&maincpu);
    M68kReset();
    M68kGetContext(&maincpu);
}

uint32_t MainCPUGetPC() {
    M68kSetContext(&maincpu);
    return M68kReadPC();
}

void MainCPUSetPC(uint32_t value) { maincpu.pc = value; }
uint32_t MainCPUGetSR() { return maincpu.sr; }
void MainCPUSetSR(uint16_t value) { maincpu.sr = value; }
uint32_t MainCPUGetAReg(int n) { return maincpu.address_regs[n & 7]; }
void MainCPUSetAReg(int n, uint32_t value) { maincpu.address_regs[n & 7] = value; }
uint32_t MainCPUGetDReg(int n) { return maincpu.data_regs[n & 7]; }
void MainCPUSetDReg(int n, uint32_t value) { maincpu.data_regs[n & 7] = value; }
uint32_t MainCPUReadCycles() { return M68kReadCycles(); }
int MainCPUGetCore() { return maincpu_core; }
