// The raw CD-ROM drive reader over the host's CD device concern.
#include "segacd/cd_drive.h"

#include <cstring>

#include "core/sub_cpu.h"
#include "frontend/messages.h"
#include "include/config.h"
#include "platform/cd_device.h"
#include "video/osd.h"

// Failures are not reported to the caller, who sees zeros in place of the data. A null destination
// skips the drive but still raises the interrupt.
void CDDriveReadSector(uint32_t sector, uint8_t* destination) {
    MsgDebug("READ SECTOR: %u - Drive: %c\n", sector, static_cast<char>(config.cd_drive));
    char path[20];
    const bool named = CDDevicePath(config.cd_drive, path, sizeof path);
    if (destination != nullptr) std::memset(destination, 0, kCDSectorBytes);

    const CDDeviceOps* ops = CDDeviceBackend();
    // The device stays null when there is no path, no buffer or too high a sector. The last one
    // accepted, 1048575, starts at byte 2147481600.
    CDDevice* device = (named && destination != nullptr && sector < kCDDriveMaxSector) ? ops->open(path) : nullptr;
    if (device != nullptr && ops->seek(device, static_cast<uint64_t>(sector) * kCDSectorBytes)) {
        const size_t got = ops->read(device, destination, kCDSectorBytes);
        // What did not arrive stays zero.
        if (got < kCDSectorBytes) std::memset(destination + got, 0, kCDSectorBytes - got);
    }
    // Raised after the buffer is filled, and outside the checks above so that a failed read
    // signals completion too.
    if (subcpu_interrupt != nullptr) subcpu_interrupt(5);
    if (device != nullptr) ops->close(device);
}

int CDDriveTrackStart(int track) {
    OSDPrint("FALIED TO GET START OF TRACK %d", track);
    return 0;
}

void CDDriveInit() {}
void CDDriveShutdown() {}
void CDDriveNop1() {}
void CDDriveNop2() {}
