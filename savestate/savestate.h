// Save states: the main 68000's registers, work RAM, the VDP and Z80 RAM
// written to and read from slot files in two layouts, GNS and GST.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kStateGnsSize = 139740;
constexpr uint32_t kStateGstSize = 140408;

// By config.state_format: 0 GNS, 1 GST, any other value does nothing.
void StateSave(const char* path);
void StateLoad(const char* path);

void StateSaveGns(const char* path);
void StateSaveGst(const char* path);
void StateLoadGns(const char* path);
void StateLoadGst(const char* path);

// The slot file's name for a path: the extension of the path's file name is
// replaced by ".gnN" (GNS) or ".gsN" (GST), N the slot, clamped to 0-9 and
// stored back into config.state_slot. Empty when the path names no file.
std::string StateFileName(const char* path, const char* extension);
