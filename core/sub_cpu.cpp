// The sub 68000 over the 68000 kit.
#include "core/sub_cpu.h"

#include <cstring>

#include "frontend/messages.h"
#include "core/io.h"
#include "include/config.h"
#include "kits/m68k/m68k.h"
#include "platform/host.h"
#include "segacd/bios_call.h"
#include "segacd/cd_memory.h"
#include "segacd/cd_state.h"
#include "segacd/gate_array.h"

CPUContext subcpu;
CPUContext cpu_scratch;
int subcpu_disabled = 0;
int (*subcpu_exec)(int cycles) = nullptr;
int (*subcpu_interrupt)(int kind) = nullptr;

namespace {

template <typename F>
void* Handler(F function) {
    return reinterpret_cast<void*>(function);
}

constexpr uint32_t kEnd = kM68kListEnd;

// Main byte 0x01: bit 0 clear holds the sub CPU in reset, bit 1 set gives
// its bus to the main CPU. Main byte 0x03 bit 0 is set after a sub reset.
bool SubBusRequested() { return (cd.main_regs[0x01] & 0x02) != 0; }
bool SubHeldInReset() { return (cd.main_regs[0x01] & 0x01) == 0; }

void TakePendingReset() {
    if (!cd.sub_reset_pending) return;
    SubCPUReset();
    cd.sub_reset_pending = 0;
    cd.main_regs[0x03] |= 0x01;
}

}  // namespace

FetchRange subcpu_fetch_map[3] = {
    {0x000000, 0x07FFFF, 0},   // PRG-RAM, offset = cd.prg_ram
    {0x080000, 0x0BFFFF, 0},   // word RAM, offset = cd.word_ram - 0x080000
    {kEnd, kEnd, 0},
};

MemoryRange subcpu_read_byte_map[4] = {
    {0x000000, 0x07FFFF, nullptr, nullptr},   // PRG-RAM, direct
    {0x080000, 0x0DFFFF, Handler(&CDSubBusReadByte), nullptr},
    {0xFE0000, 0xFFFFFF, Handler(&CDSubRegReadByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange subcpu_read_word_map[4] = {
    {0x000000, 0x07FFFF, nullptr, nullptr},
    {0x080000, 0x0DFFFF, Handler(&CDSubBusReadWord), nullptr},
    {0xFE0000, 0xFFFFFF, Handler(&CDSubRegReadWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange subcpu_write_byte_map[4] = {
    {0x000000, 0x07FFFF, nullptr, nullptr},
    {0x080000, 0x0DFFFF, Handler(&CDSubBusWriteByte), nullptr},
    {0xFE0000, 0xFFFFFF, Handler(&CDSubRegWriteByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange subcpu_write_word_map[4] = {
    {0x000000, 0x07FFFF, nullptr, nullptr},
    {0x080000, 0x0DFFFF, Handler(&CDSubBusWriteWord), nullptr},
    {0xFE0000, 0xFFFFFF, Handler(&CDSubRegWriteWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

void SubCPUInit(int core) {
    subcpu_disabled = core;
    if (core != 0) HostExit(1);
    std::memset(&subcpu, 0, sizeof subcpu);

    subcpu_fetch_map[0].offset = reinterpret_cast<uintptr_t>(cd.prg_ram);
    subcpu_fetch_map[1].offset = reinterpret_cast<uintptr_t>(cd.word_ram) - 0x080000u;
    subcpu_read_byte_map[0].host = cd.prg_ram;
    subcpu_read_word_map[0].host = cd.prg_ram;
    subcpu_write_byte_map[0].host = cd.prg_ram;
    subcpu_write_word_map[0].host = cd.prg_ram;

    const CPUMemoryLists lists{subcpu_fetch_map, subcpu_read_byte_map, subcpu_read_word_map,
                               subcpu_write_byte_map, subcpu_write_word_map};
    subcpu.lists = lists;
    subcpu.supervisor_lists = lists;
    subcpu.user_lists = lists;
    subcpu.reset_handler = nullptr;   // a RESET instruction stops the slice (SubCPUExec steps over it)

    subcpu_exec = &SubCPUExec;
    subcpu_interrupt = &SubCPUInterrupt;

    M68kSetContext(&subcpu);
    if (M68kReset() != 0) {
        ConPrintf("Tolvane: 68000 core (SUB) failed to initialize\n");
        HostExit(1);
    }
    M68kGetContext(&subcpu);
}

int SubCPUExec(int cycles) {
    if (SubBusRequested()) return 0;
    TakePendingReset();
    if (SubHeldInReset()) return 0;

    M68kSetContext(&subcpu);
    M68kTakeCycles();
    const uint32_t r = M68kExec(cycles);
    if (r < kM68kBudgetSpent) {
        // Stopped at the instruction at r (a RESET, whose hook is null):
        // step over it and run the rest of the slice.
        M68kReleaseSlice();
        const int used = static_cast<int>(M68kTakeCycles());
        M68kGetContext(&subcpu);
        if (M68kFetchWord(r) == 0xFFFF) CDBiosCall();
        subcpu.pc += 2;
        M68kSetContext(&subcpu);
        // A second stop in the same slice ends it; the next slice steps
        // over that instruction the same way.
        if (cycles - used > 0) M68kExec(cycles - used);
    }
    M68kGetContext(&subcpu);
    return 0;
}

int SubCPUInterrupt(int kind) {
    M68kGetContext(&cpu_scratch);
    M68kSetContext(&subcpu);
    TakePendingReset();
    int level = 0;
    switch (kind) {
        case 3: level = 1; break;
        case 4:
            // The main CPU's request goes through only while the sub
            // program enables level 2 in its interrupt-mask byte 0xFF8033
            // (bit 2). Byte 0xFF8021 is a communication byte the sub CPU
            // writes freely, so it cannot be the gate.
            if (cd.sub_regs[0x33] & 0x04) level = 2;
            break;
        case 5: level = 4; break;
        case 6: level = 5; break;
        case 7: level = 6; break;
        default: break;
    }
    if (level != 0) M68kInterrupt(level, kM68kAutovector);
    M68kGetContext(&subcpu);
    M68kSetContext(&cpu_scratch);
    return 0;
}

void SubCPUReset() {
    // Decided by the system the running machine was started as, so a change
    // of config.system during a run cannot make a Genesis machine take it.
    if (io_system != 2) return;
    MsgDebug("SUB CPU RESET\n");
    if (subcpu_disabled) return;
    M68kSetContext(&subcpu);
    M68kReset();
    M68kGetContext(&subcpu);
    CDBiosPatch();
}

uint32_t SubCPUGetPC() {
    if (subcpu_disabled) return 0;
    M68kSetContext(&subcpu);
    return M68kReadPC();
}

void SubCPUSetPC(uint32_t value) {
    if (!subcpu_disabled) subcpu.pc = value;
}
uint32_t SubCPUGetSR() { return subcpu_disabled ? 0 : subcpu.sr; }
void SubCPUSetSR(uint16_t value) {
    if (!subcpu_disabled) subcpu.sr = value;
}
uint32_t SubCPUGetAReg(int n) { return subcpu_disabled ? 0 : subcpu.address_regs[n & 7]; }
void SubCPUSetAReg(int n, uint32_t value) {
    if (!subcpu_disabled) subcpu.address_regs[n & 7] = value;
}
uint32_t SubCPUGetDReg(int n) { return subcpu_disabled ? 0 : subcpu.data_regs[n & 7]; }
void SubCPUSetDReg(int n, uint32_t value) {
    if (!subcpu_disabled) subcpu.data_regs[n & 7] = value;
}
