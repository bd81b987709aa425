// The open-ROM dialog and the program's string table.
#include "frontend/rom_dialog.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "frontend/run_loop.h"
#include "frontend/zip_loader.h"
#include "platform/host.h"
#include "sound/dsound.h"

// Static storage, so the path handed to RomRun stays valid after the dialog function's local
// buffer is gone.
char rom_path[kRomPathSize];

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Searched from the top, and the first matching id wins, so ids must stay unique.
// RomDialogErrorStringId computes ids 2 to 12 and 14 to 23 by arithmetic, so those entries cannot
// be renumbered on their own.
constexpr StringEntry kStringTable[] = {
    {1, "Creation of CD failed on call to DialogBox()"},
    {2, "Invalid structure size passed to CD"},
    {3, "Failure initializing CD.  Possibly\n\r do to insufficient memory."},
    {4, "Failure finding custom template for CD"},
    {5, "Instance handle not passed to CD"},
    {6, "Failure loading specified string"},
    {7, "Failure finding specified resource"},
    {8, "Failure loading specified resource"},
    {9, "Failure locking specified resource"},
    {10, "Failure allocating memory for internal CD structure"},
    {11, "Failure locking memory for internal CD structure"},
    {12, "No hook function passed to CD but ENABLEHOOK\n\r was passed as a flag"},
    {13, "Failure setting up resources for CD"},
    {14, "Failure parsing strings in [devices]\n\rsection of WIN.INI"},
    {15, "PD_RETURNDEFAULT flag was set but either the \n\rhDevMode or hDevNames field was nonzero"},
    {16, "Failure loading the printers device driver"},
    {17, "The printer driver failed to initialize a DEVMODE data structure"},
    {18, "Print CD failed during initialization"},
    {19, "No printer device drivers were found"},
    {20, "No default printer was found"},
    {21, "Data in DEVMODE contradicts data in DEVNAMES"},
    {22, "Failure creating an IC"},
    {23, "Printer not found"},
    {24, "No fonts exist"},
    {25, "Failure subclassing during initialization of CD"},
    {26, "Invalide filename passed to FileOpen or FileSave"},
    {27, "Buffer passed to CD too small to accomodate string"},
    {29, "Unknown error."},
    // The zip loader's messages.
    {kZipMsgNoImage, "The zip archive holds no usable .SMD or .BIN image."},
    {kZipMsgOpenEntry, "The image in the zip archive cannot be opened."},
    {kZipMsgTooLarge, "The image in the zip archive is too large to load."},
    {kZipMsgNoMemory, "Not enough memory to extract the image from the zip archive."},
    {kZipMsgCrc, "The image in the zip archive is damaged (CRC error)."},
    {kZipMsgReadFailed, "The zip archive could not be read."},
    {kZipMsgEmpty, "The image in the zip archive yielded no data."},
    {kZipMsgParam, "The zip archive could not be read (bad parameter)."},
    {kZipMsgBadZip, "The zip archive is damaged."},
    {kZipMsgInternal, "The zip archive could not be read (internal error)."},
    {kZipMsgOpenArchive, "Cannot open the zip archive"},
    {kZipMsgCreate, "Cannot create the extracted image"},
    {kZipMsgWrite, "Cannot write the extracted image"},
};

char string_buffer[kStringBufferSize];

}  // namespace

// The buffer is cleared first, so an id the table lacks yields an empty string rather than the
// text of the previous call.
const char* WinLoadString(int id) {
    std::memset(string_buffer, 0, sizeof string_buffer);
    for (const StringEntry& entry : kStringTable) {
        if (entry.id == id) {
            std::snprintf(string_buffer, sizeof string_buffer, "%s", entry.text);
            break;
        }
    }
    return string_buffer;
}

// Maps the dialog's error codes to table ids, by offset where the codes are consecutive. Codes 1
// to 11 give 2 to 12, and 0x1002 to 0x100B give 14 to 23, so 0x1005 becomes 3 + 14 = 17, the
// printer driver message. Anything unlisted becomes 29, including 0, which RomOpenDialogError
// filters out beforehand.
int RomDialogErrorStringId(uint32_t code) {
    if (code == 0xFFFF) return 1;
    if (code >= 1 && code <= 11) return static_cast<int>(code) + 1;
    if (code == 0x1001) return 13;
    if (code >= 0x1002 && code <= 0x100B) return static_cast<int>(code - 0x1002) + 14;
    if (code == 0x2001) return 24;
    if (code == 0x3001) return 25;
    if (code == 0x3002) return 26;
    if (code == 0x3003) return 27;
    return 29;
}

void RomOpenDialogError(uint32_t code, HostWindow* owner) {
    if (code == 0) return;  // the user cancelled
    // The text goes through a buffer of the dialog's path size (cut to fit).
    char text[kDialogPathSize] = {};
    const char* entry = WinLoadString(RomDialogErrorStringId(code));
    // Copies at most 259 characters without the terminator. The result is still terminated because
    // `text` was zero-filled and its last byte is never written.
    std::memcpy(text, entry, std::min(std::strlen(entry), sizeof text - 1));
    // No caption of our own: the default caption of a box.
    HostMessageBox(owner, text, "Error");
}

// Searches the whole path, not just the file name. For "/roms.old/game" it returns ".old/game",
// which simply fails the comparison with ".ZIP". The result points into the caller's string.
const char* RomPathExtension(const char* path) { return std::strrchr(path, '.'); }

// Runs the chosen file before returning: the call blocks for the whole emulation, whether the file
// is a plain image or an archive.
int RomOpenDialog(HostWindow* owner) {
    static const HostFileFilter kFilters[] = {
        {"Genesis/MegaDrive", "*.SMD;*.BIN"},
        {"Zipped ROMs", "*.ZIP"},
        {"*.*", "*.*"},
    };
    char path[kDialogPathSize] = {};
    uint32_t error = 0;
    // Cancelling and failing both return false here; they differ only in `error`, which stays 0 on
    // a cancel and then shows no box.
    if (!HostWindowOpsInUse().open_file(owner, "Open a ROM image", kFilters, 3, path, sizeof path, &error)) {
        RomOpenDialogError(error, owner);
        return -1;
    }
    // The sound buffer is cleared before loading starts, so that old sound does not repeat while
    // the file is read or unpacked.
    DSoundClear();
    const char* extension = RomPathExtension(path);
    // The comparison ignores case, so ".zip" and ".ZIP" both go to the zip loader. A path with no
    // dot gives null and is treated as a plain image.
    if (extension && strcasecmp(extension, ".ZIP") == 0) return RomLoadZip(path);
    std::snprintf(rom_path, sizeof rom_path, "%s", path);
    // RomRun's result is not passed on; a load failure never gets back here, because RomLoad ends
    // the process.
    RomRun(rom_path);
    return 0;
}
