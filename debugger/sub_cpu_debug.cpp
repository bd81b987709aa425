// The console debugger's entry for the Sega CD's sub 68000: CPU number 2,
// nothing while the sub CPU is disabled.
#include "core/sub_cpu.h"
#include "debugger/debugger.h"
#include "kits/m68k/m68k.h"

void SubCPUDebug() {
    if (subcpu_disabled) return;
    M68kSetContext(&subcpu);
    DebugCommandLoop(2, 0, 0, nullptr, nullptr);
    M68kGetContext(&subcpu);
}
