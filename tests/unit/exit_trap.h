// Test support: turns the process exit that follows an error box into an
// exception, so a test can observe the status and the recorded boxes.
#pragma once
#include "platform/headless.h"
#include "platform/host.h"

struct ExitCalled {
    int status;
};

struct ExitTrap {
    HostExitHook saved = host_exit_hook;
    ExitTrap() {
        HostUseBackend(&host_headless);
        HeadlessReset();
        host_exit_hook = [](int status) { throw ExitCalled{status}; };
    }
    ~ExitTrap() { host_exit_hook = saved; }
};
