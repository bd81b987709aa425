/*
 * Forwards message boxes and console reads to the backend table in force, answering OK or false
 * where an entry is null, and ends the process through a replaceable hook backed by std::exit.
 */
#include "platform/host.h"
#include <cstdlib>

const HostBackend* host = &host_headless;

void HostUseBackend(const HostBackend* backend) { host = backend; }

int HostMessageBox(HostWindow* owner, const char* text, const char* caption) {
    return host->message_box ? host->message_box(owner, text, caption) : kHostBoxOk;
}

bool HostConsoleRead(HostConsoleEvent* event) {
    return host->console_read ? host->console_read(event) : false;
}

static void HostDefaultExit(int status) { std::exit(status); }

HostExitHook host_exit_hook = HostDefaultExit;

void HostExit(int status) {
    host_exit_hook(status);
    std::exit(status);  // a hook that returns still ends the process
}
