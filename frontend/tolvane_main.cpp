// The desktop program: the desktop host backend, then the program's entry.
#include <cstdlib>
#include "frontend/app.h"
#include "frontend/run_loop.h"
#include "platform/host.h"

struct HostInstance {
    int unused;
};

int main() {
    static HostInstance instance{};
    // The program ends on SIGTERM and SIGINT like any other; the sound
    // library must not turn them into events nobody reads.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    HostUseBackend(&host_desktop);
    run_loop.paced = 1;  // 60 frames a second on the desktop
    return WinMain(&instance, nullptr, "", 0);
}
