// The headless raw CD backend: a disc image in memory, every operation
// recorded; and the drive-letter rule shared by both backends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cd_device.h"
#include "platform/host.h"

HeadlessCDState headless_cd;

namespace {

CDDevice headless_device;
// Holds the rule that one handle is out at a time, since there is a single static device.
bool headless_device_open = false;

CDDevice* HeadlessOpen(const char* path) {
    // Logged before the checks, so refused attempts show up in opened while opens counts only
    // successes.
    headless_cd.opened.emplace_back(path ? path : "");
    if (!headless_cd.disc_present || headless_device_open) return nullptr;
    ++headless_cd.opens;
    headless_device_open = true;
    headless_device.position = 0;
    return &headless_device;
}

// Takes any offset, even past the end of the image; the next read then returns 0.
bool HeadlessSeek(CDDevice* device, uint64_t offset) {
    headless_cd.seeks.push_back(offset);
    device->position = offset;
    return true;
}

size_t HeadlessRead(CDDevice* device, uint8_t* destination, size_t bytes) {
    const uint64_t size = headless_cd.image.size();
    if (device->position >= size) return 0;
    // Cuts the read short at the end of the image: with 5000 bytes, position 4096 and 2048
    // requested, 904 are copied. The check above keeps the subtraction from wrapping.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, size - device->position));
    std::memcpy(destination, headless_cd.image.data() + device->position, n);
    device->position += n;
    return n;
}

void HeadlessClose(CDDevice*) {
    ++headless_cd.closes;
    headless_device_open = false;
}

}  // namespace

const CDDeviceOps cd_device_headless = {"headless", &HeadlessOpen, &HeadlessSeek, &HeadlessRead, &HeadlessClose};

const CDDeviceOps* CDDeviceBackend() { return host == &host_desktop ? &cd_device_desktop : &cd_device_headless; }

void HeadlessCDReset() {
    headless_cd = HeadlessCDState{};
    // The open flag lives outside headless_cd, so it needs its own reset; otherwise a device left
    // open would make the next open fail.
    headless_device_open = false;
}

// Leaves an empty string in the buffer on each failure that has a buffer to write to.
bool CDDevicePath(int letter, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    buffer[0] = '\0';
    int index = -1;
    if (letter >= 'a' && letter <= 'z') index = letter - 'a';
    if (letter >= 'A' && letter <= 'Z') index = letter - 'A';
    if (index < 0) return false;
    // Letter D gives index 3 and /dev/sr3, in either case; Y alone maps to /dev/cdrom.
    const int n = index == 'Y' - 'A' ? std::snprintf(buffer, size, "/dev/cdrom")
                                     : std::snprintf(buffer, size, "/dev/sr%d", index);
    // snprintf returns the length without the terminator, so /dev/sr3 (8) needs a size of at least
    // 9. A truncated path could name another device, so it is cleared.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
