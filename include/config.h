// The process-wide settings block and the two process handles.
#pragma once
#include <cstdint>

struct Config {
    int32_t system;            // 0 detect, 1 Genesis, 2 Sega CD, 3 32X (refused)
    int32_t cpu_core;          // 68000 core choice, always 0
    int32_t z80_enabled;       // handed to Z80Init, kept without effect
    int32_t hint_enabled;      // H-interrupt gate
    int32_t pad2_enabled;      // second pad port
    int32_t frame_skip;        // frames skipped after each drawn frame, 0..20
    int32_t frame_skip_count;  // countdown: render only while 0
    int32_t grayscale;         // 1: palette converted to grey
    int32_t state_format;      // 0 GNS, 1 GST
    int32_t state_slot;        // 0..9
    int32_t ssf2_mapper;       // 1: ROM bank mapper on
    int32_t cd_drive;          // drive letter of the CD-ROM drive
    int32_t sound_enabled;     // 1: sound on
};

extern Config config;

// Host-layer handles (see platform/host.h); null until the host layer
// provides them.
struct HostInstance;
struct HostWindow;
extern HostInstance* app_instance;
extern HostWindow* main_hwnd;

// Stores the defaults that program start sets (sound stays as it is).
void ConfigSetDefaults();
