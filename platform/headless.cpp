// Headless backend: records message boxes (answered with OK) and serves
// console events from a script.
#include "platform/headless.h"

HeadlessState headless;

void HeadlessReset() { headless = HeadlessState{}; }

static int HeadlessMessageBox(HostWindow* owner, const char* text, const char* caption) {
    headless.boxes.push_back({caption ? caption : "", text ? text : "", owner});
    return kHostBoxOk;
}

static bool HeadlessConsoleRead(HostConsoleEvent* event) {
    if (!headless.console_present || headless.console_script.empty()) return false;
    *event = headless.console_script.front();
    headless.console_script.pop_front();
    return true;
}

const HostBackend host_headless = {
    "headless",
    HeadlessMessageBox,
    HeadlessConsoleRead,
};
