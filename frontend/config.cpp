#include "config.h"

Config config;  // all zero at process start
HostInstance* app_instance = nullptr;
HostWindow* main_hwnd = nullptr;

void ConfigSetDefaults() {
    config.system = 0;
    config.cpu_core = 0;
    config.z80_enabled = 1;
    config.hint_enabled = 0;
    config.pad2_enabled = 0;
    config.frame_skip = 0;
    config.frame_skip_count = 0;
    config.grayscale = 0;
    config.state_format = 0;
    config.state_slot = 0;
    config.ssf2_mapper = 0;
    config.cd_drive = 'Y';
    // config.sound_enabled is not stored: it keeps its process-start 0.
}
