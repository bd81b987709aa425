// The raw CD-ROM drive reader: one 2048-byte sector at a time from the host
// drive named by config.cd_drive (see platform/cd_device.h for the letter
// rule), and the track-start answer, since no table of contents is read.
#pragma once
#include <cstdint>

constexpr uint32_t kCDSectorBytes = 2048;
// Sectors from here on lie 2 GB or more into the device (far beyond any
// disc): they are refused without opening the drive.
constexpr uint32_t kCDDriveMaxSector = 1048576;

// Reads sector `sector` (byte offset sector x 2048) into the 2048 bytes at
// destination: the bytes are zero-filled first, so whatever cannot be read
// (no drive, no disc, a refused sector, a short read) stays 0. Every call
// requests sub interrupt kind 5. The device is opened and closed per sector.
void CDDriveReadSector(uint32_t sector, uint8_t* destination);
// Shows "FALIED TO GET START OF TRACK %d" on screen and returns 0.
int CDDriveTrackStart(int track);
// The Sega CD machine's drive hooks: nothing to do.
void CDDriveInit();
void CDDriveShutdown();
void CDDriveNop1();
void CDDriveNop2();
