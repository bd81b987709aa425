// Zip archives through minizip: find the image entry, extract it next to
// the program's current directory, run it and delete our own copy.
#include "frontend/zip_loader.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "frontend/rom_dialog.h"
#include "frontend/run_loop.h"
#include "include/config.h"
#include "platform/host.h"

namespace {

// The file this process extracted and still owns, identified by device and
// inode so that only that very file is ever deleted.
struct ExtractedFile {
    char name[kRomPathSize];
    dev_t device;
    ino_t inode;
    bool present;
};

ExtractedFile extracted;

// Clearing present first makes a repeated call do nothing, since the guard, the exit handler and
// the failed-write path all come here. lstat looks at the name itself, not at a link's target; if
// another file has taken the name, its device or inode differs and it is left alone.
void ZipDeleteExtracted() {
    if (!extracted.present) return;
    extracted.present = false;
    struct stat st;
    if (lstat(extracted.name, &st) == 0 && st.st_dev == extracted.device && st.st_ino == extracted.inode)
        unlink(extracted.name);
}

// Covers an end through exit() during a run, which does not destroy local objects such as
// ExtractedGuard.
void ZipAtExit() { ZipDeleteExtracted(); }

// Deletes the extracted file when the run ends, also when it ends by an
// exception (a test's exit hook) on the way out.
struct ExtractedGuard {
    ~ExtractedGuard() { ZipDeleteExtracted(); }
};

void ZipBox(int id) { HostMessageBox(main_hwnd, WinLoadString(id), "Tolvane"); }

void ZipBoxWithName(int id, const char* name) {
    char text[kRomPathSize + 64];
    std::snprintf(text, sizeof text, "%s: %s", WinLoadString(id), name);
    HostMessageBox(main_hwnd, text, "Tolvane");
}

// Only the text after the last dot counts, in either case: game.v2.bin passes, game.bin.txt does
// not.
bool ZipIsImageName(const char* name) {
    const char* extension = std::strrchr(name, '.');
    return extension && (strcasecmp(extension, ".SMD") == 0 || strcasecmp(extension, ".BIN") == 0);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the pointer and the remaining size advance by
        // what it took; an interrupted call is repeated.
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

const char* ZipExtractedFile() { return extracted.present ? extracted.name : ""; }

bool ZipEntryFileName(const char* stored, size_t stored_length, char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    // A name that fills the name buffer does not fit with its terminator;
    // one with a NUL inside is not what the archive says.
    if (stored_length == 0 || stored_length >= kZipNameSize || std::strlen(stored) != stored_length) return false;
    // Ends up just past the last separator: roms\a/Game.bin gives Game.bin. A directory entry such
    // as roms/ leaves nothing and is refused below.
    const char* last = stored;
    for (const char* p = stored; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') last = p + 1;
    if (*last == 0 || std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0) return false;
    if (std::strlen(last) >= out_size) return false;
    std::snprintf(out, out_size, "%s", last);
    return true;
}

int ZipCreateExclusive(const char* name, char* out, size_t out_size) {
    const char* extension = std::strrchr(name, '.');
    size_t stem = extension ? static_cast<size_t>(extension - name) : std::strlen(name);
    if (!extension) extension = "";
    // Attempt 0 uses the plain name, 1 to 999 the numbered ones: game.bin has a stem of 4, so
    // attempt 1 gives game-1.bin.
    for (int attempt = 0; attempt < 1000; attempt++) {
        int written = attempt == 0
                          ? std::snprintf(out, out_size, "%s", name)
                          : std::snprintf(out, out_size, "%.*s-%d%s", static_cast<int>(stem), name, attempt, extension);
        if (written < 0 || static_cast<size_t>(written) >= out_size) return -1;
        // O_EXCL makes the existence test and the creation one step, so a file already there is
        // left untouched.
        int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int RomLoadZip(const char* archive_path) {
    unzFile archive = unzOpen(archive_path);
    if (!archive) {
        ZipBoxWithName(kZipMsgOpenArchive, archive_path);
        return -1;
    }
    char name[kZipNameSize];
    char file_name[kZipNameSize];
    unz_file_info info;
    bool found = false;
    int result = unzGoToFirstFile(archive);
    while (result == UNZ_OK) {
        // minizip adds no terminator when a name fills the buffer; the zeros and the spare last
        // byte supply it.
        std::memset(name, 0, sizeof name);
        result = unzGetCurrentFileInfo(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) break;
        // Entries whose names cannot serve as a file name here are skipped.
        if (ZipEntryFileName(name, info.size_filename, file_name, sizeof file_name) && ZipIsImageName(name)) {
            found = true;
            break;
        }
        result = unzGoToNextFile(archive);
    }
    // A match leaves result at UNZ_OK, running out of entries leaves the end-of-list code. An
    // archive error, no match and an empty image share this message and return 0.
    if ((result != UNZ_OK && result != UNZ_END_OF_LIST_OF_FILE) || !found || info.uncompressed_size == 0) {
        ZipBox(kZipMsgNoImage);
        unzClose(archive);
        return 0;
    }
    // Checked before the allocation, because the size comes from the archive's own directory.
    if (info.uncompressed_size > kZipMaxImage) {
        unzClose(archive);
        ZipBox(kZipMsgTooLarge);
        return -1;
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        unzClose(archive);
        ZipBox(kZipMsgOpenEntry);
        return -1;
    }
    size_t size = info.uncompressed_size;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer) {
        unzCloseCurrentFile(archive);
        unzClose(archive);
        ZipBox(kZipMsgNoMemory);
        return -1;
    }
    int n = unzReadCurrentFile(archive, buffer, static_cast<unsigned>(size));
    // minizip compares the checksum when the entry is closed after a full read, so the close has
    // to be tested even if the read succeeded.
    if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) {
        unzClose(archive);
        ZipBox(kZipMsgCrc);
        std::free(buffer);
        return -1;
    }
    if (n <= 0 || static_cast<size_t>(n) != size) {
        unzClose(archive);
        switch (n) {
            case UNZ_CRCERROR: ZipBox(kZipMsgCrc); break;
            case UNZ_INTERNALERROR: ZipBox(kZipMsgInternal); break;
            case UNZ_BADZIPFILE: ZipBox(kZipMsgBadZip); break;
            case UNZ_PARAMERROR: ZipBox(kZipMsgParam); break;
            case UNZ_ERRNO: ZipBox(kZipMsgReadFailed); break;
            case 0: ZipBox(kZipMsgEmpty); break;
            default: break;
        }
        std::free(buffer);
        return -1;
    }
    unzClose(archive);

    static bool exit_handler = false;
    if (!exit_handler) {
        std::atexit(ZipAtExit);
        exit_handler = true;
    }
    int fd = ZipCreateExclusive(file_name, rom_path, sizeof rom_path);
    if (fd < 0) {
        std::free(buffer);
        ZipBoxWithName(kZipMsgCreate, file_name);
        return -1;
    }
    struct stat st;
    // Taken from the open descriptor, so it identifies the file just created whatever the name
    // refers to by now. Recorded before the first byte is written, so a partial file can be
    // deleted too.
    fstat(fd, &st);
    std::snprintf(extracted.name, sizeof extracted.name, "%s", rom_path);
    extracted.device = st.st_dev;
    extracted.inode = st.st_ino;
    extracted.present = true;
    ExtractedGuard guard;
    bool written = WriteAll(fd, buffer, size);
    // close can be the first to report a failed write, so its result counts.
    if (close(fd) != 0) written = false;
    std::free(buffer);
    if (!written) {
        // Deletes the partial file before the box is shown; the guard then finds present false.
        ZipDeleteExtracted();
        ZipBoxWithName(kZipMsgWrite, rom_path);
        return -1;
    }
    RomRun(rom_path);
    return 0;  // the guard deletes the extracted file
}
