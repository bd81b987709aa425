// Runs a ROM image from a zip archive: the first entry named *.SMD or *.BIN
// is extracted into the current directory under its own name (never over an
// existing file: a sibling name keeps the extension when the name is taken),
// run, and the extracted file deleted when the run ends.
#pragma once
#include <cstddef>

// String-table ids of the zip loader's messages.
enum ZipMessage : int {
    kZipMsgNoImage = 33,
    kZipMsgOpenEntry = 34,
    kZipMsgTooLarge = 35,
    kZipMsgNoMemory = 36,
    kZipMsgCrc = 37,
    kZipMsgReadFailed = 38,
    kZipMsgEmpty = 39,
    kZipMsgParam = 40,
    kZipMsgBadZip = 41,
    kZipMsgInternal = 42,
    kZipMsgOpenArchive = 43,
    kZipMsgCreate = 44,
    kZipMsgWrite = 45,
};

constexpr int kZipNameSize = 128;
// The largest image the loader accepts: the cartridge area plus an
// interleaved image's header.
constexpr unsigned long kZipMaxImage = 4194304UL + 512UL;

// 0 after a run or when no usable entry was found, -1 on the other failures.
int RomLoadZip(const char* archive_path);

// The last component of a stored entry name (after its last '/', '\' or
// ':'); false for names that cannot be used as a file name here (empty,
// ".", "..", or as long as the name buffer).
bool ZipEntryFileName(const char* stored, size_t stored_length, char* out, size_t out_size);

// Creates `name` exclusively (no symbolic link followed); when it is taken,
// tries "stem-1.ext", "stem-2.ext", ... Writes the created name to out.
// Returns the open descriptor or -1.
int ZipCreateExclusive(const char* name, char* out, size_t out_size);

// The extracted file of the run in progress ("" when none); deleted when the
// run ends and, if the process ends meanwhile, at exit.
const char* ZipExtractedFile();
