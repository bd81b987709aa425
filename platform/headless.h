// The headless backend's recordings and scripts, for tests and the runner.
#pragma once
#include <deque>
#include <string>
#include <vector>
#include "platform/host.h"

struct HeadlessBox {
    std::string caption;
    std::string text;
    HostWindow* owner;
};

struct HeadlessState {
    std::vector<HeadlessBox> boxes;              // every message box shown
    std::deque<HostConsoleEvent> console_script; // events the console read returns, in order
    bool console_present = false;                // false: no console, reads fail
};

extern HeadlessState headless;

// Clears recordings and scripts.
void HeadlessReset();
