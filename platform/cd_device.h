// Host layer, raw CD-ROM concern: a drive opened by its device path for
// reading, positioned at a byte offset, read, and closed.
//
// Drive letters name fixed Linux devices (CDDevicePath): 'Y' (the default
// letter) is /dev/cdrom, any other letter A-Z (either case) is /dev/srN with
// N = 0 for A, 1 for B, ... 25 for Z; anything else names no device. The
// path is chosen from this rule alone, so no setting can make it name
// another file.
//
// Two backends: the headless one serves a disc image held in memory (tests,
// the runner) and records every operation; the desktop one opens the device
// read-only with POSIX calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An open drive: the desktop backend's file descriptor, the headless
// backend's read position.
struct CDDevice {
    int fd;
    uint64_t position;
};

struct CDDeviceOps {
    const char* name;
    // Opens the device for reading (other readers allowed); null when it
    // cannot be opened.
    CDDevice* (*open)(const char* path);
    // Places the read position at `offset` bytes from the start.
    bool (*seek)(CDDevice* device, uint64_t offset);
    // Reads up to `bytes` bytes; returns how many arrived.
    size_t (*read)(CDDevice* device, uint8_t* destination, size_t bytes);
    void (*close)(CDDevice* device);
};

extern const CDDeviceOps cd_device_headless;
extern const CDDeviceOps cd_device_desktop;

// The backend matching the host backend in force.
const CDDeviceOps* CDDeviceBackend();

// Writes the device path of drive `letter` into `buffer` (at least 16
// bytes); false, with an empty text, for a letter that names no drive.
bool CDDevicePath(int letter, char* buffer, size_t size);

// Headless recordings and the disc it serves.
struct HeadlessCDState {
    bool disc_present = false;            // false: every open fails
    std::vector<uint8_t> image;           // the disc's bytes, from offset 0
    std::vector<std::string> opened;      // every path opened, in order
    std::vector<uint64_t> seeks;          // every position asked for
    int opens = 0;
    int closes = 0;
};

extern HeadlessCDState headless_cd;
void HeadlessCDReset();
