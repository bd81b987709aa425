// The open-ROM dialog: asks for a file, reports dialog failures from the
// program's string table and hands the file to the run loop (a zip archive
// through the zip loader).
#pragma once
#include <cstdint>
#include "platform/window.h"

constexpr int kRomPathSize = 1024;
constexpr int kDialogPathSize = 260;
constexpr int kStringBufferSize = 1024;

// The path handed to RomRun: the chosen file or the extracted zip entry,
// in the case it has on disk (names are case-sensitive here).
extern char rom_path[kRomPathSize];

// Result -1 when the dialog gave no file, the zip loader's result for an
// archive, otherwise 0.
int RomOpenDialog(HostWindow* owner);
// Shows the string-table text of a dialog error code; code 0 (cancel) shows
// nothing.
void RomOpenDialogError(uint32_t code, HostWindow* owner);
// The string-table id for a dialog error code.
int RomDialogErrorStringId(uint32_t code);
// Loads one string-table entry into a static buffer (empty for an id the
// table does not hold); each call overwrites the previous text.
const char* WinLoadString(int id);
// The extension of a path: from its last '.' to the end; null when none.
const char* RomPathExtension(const char* path);
