// The desktop raw CD backend: the drive's block device opened read-only with
// POSIX calls.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/cd_device.h"

namespace {

CDDevice* DesktopOpen(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    // Non-blocking open so a drive without a disc answers at once.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    CDDevice* device = new (std::nothrow) CDDevice{fd, 0};
    if (device == nullptr) ::close(fd);
    return device;
}

bool DesktopSeek(CDDevice* device, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return ::lseek(device->fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

size_t DesktopRead(CDDevice* device, uint8_t* destination, size_t bytes) {
    size_t total = 0;
    while (total < bytes) {
        const ssize_t n = ::read(device->fd, destination + total, bytes - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

void DesktopClose(CDDevice* device) {
    ::close(device->fd);
    delete device;
}

}  // namespace

const CDDeviceOps cd_device_desktop = {"desktop", &DesktopOpen, &DesktopSeek, &DesktopRead, &DesktopClose};
