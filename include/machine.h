// A console model: the functions that start it, emulate one frame and stop it.
#pragma once

struct MachineDescriptor {
    void (*init)();
    void (*frame)();
    void (*shutdown)();
};
