// The desktop program: the desktop host backend, then the program's entry.
#include "frontend/app.h"
#include "frontend/run_loop.h"
#include "platform/host.h"

struct HostInstance {
    int unused;
};

int main() {
    static HostInstance instance{};
    HostUseBackend(&host_desktop);
    run_loop.paced = 1;  // 60 frames a second on the desktop
    return WinMain(&instance, nullptr, "", 0);
}
