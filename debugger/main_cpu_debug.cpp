// The console debugger's entry for the main 68000.
#include "core/main_cpu.h"
#include "debugger/debugger.h"
#include "kits/m68k/m68k.h"

void MainCPUDebug() {
    M68kSetContext(&maincpu);
    DebugCommandLoop(1, 0, 0, nullptr, nullptr);
    M68kGetContext(&maincpu);
}
