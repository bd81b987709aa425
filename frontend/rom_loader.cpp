/*
 * Reads a ROM file into one zero-filled memory area, decoding interleaved dumps, and leaves the
 * image in file byte order. The file name decides the form, and the contents then decide the bank
 * mapper flag and, if the system is still unset, the system type. RomRun must call the loader
 * before it picks a machine, because loading can change config.system. The image stays owned by
 * rom_data until RomFree.
 */
#include "frontend/rom_loader.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "config.h"
#include "frontend/messages.h"

uint8_t* rom_data = nullptr;
uint32_t rom_size = 0;
uint8_t* rom_copy = nullptr;

static const char kMapperName[] = "SUPER STREET FIGHTER2 The New Challengers";  // 41 bytes
static const char k32xMark[] = "SEGA 32X";

enum RomForm { kRomUnknown, kRomRaw, kRomInterleaved };

// The form follows the file name (the last path component), compared in
// lower case; the raw names win when both kinds occur.
static RomForm RomFormOf(const char* path) {
    // Only the last path component is examined, so a folder named "x.bin" has no influence. The
    // extension may stand anywhere in the name: "game.bin.smd" counts as raw.
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".bin", ".gen", ".32x"})
        if (name.find(ext) != std::string::npos) return kRomRaw;
    if (name.find(".smd") != std::string::npos) return kRomInterleaved;
    return kRomUnknown;
}

struct RomFile {
    FILE* f = nullptr;
    ~RomFile() { if (f) std::fclose(f); }
};

void RomLoad(const char* path) {
    RomFile file;
    struct stat st;
    // Opened without blocking (a FIFO must not hang the load); only regular
    // files are read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The non-blocking flag is removed again once the file is known to be regular. After fdopen
    // succeeds the stream owns the descriptor and RomFile closes it; on any failure file.f is
    // still null, so the descriptor is closed here exactly once.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
                    !(file.f = fdopen(fd, "rb")))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) MsgError("File could not be opened: %s\n", path);

    RomForm form = RomFormOf(path);
    if (form == kRomUnknown) MsgError("Unrecognized ROM format: %s\n", path);

    uint64_t file_length = static_cast<uint64_t>(st.st_size);
    uint64_t skip = form == kRomInterleaved ? kSmdHeader : 0;
    // Guards the subtraction below: an interleaved file shorter than its 512-byte header would
    // wrap to a huge length.
    if (file_length < skip) MsgError("Unrecognized ROM format: %s\n", path);
    uint64_t image_length = file_length - skip;
    // The limit leaves room for rounding an odd length up to even without overflowing 32 bits.
    if (image_length > 0xFFFFFFFEull) MsgError("ROM file is too large: %s\n", path);
    uint32_t length = static_cast<uint32_t>(image_length);

    // The area is zero-filled past the image and always even, so every run
    // starts from the same memory and the word swap stays inside it.
    uint32_t area = length > kRomArea ? length + (length & 1) : kRomArea;
    uint8_t* image = static_cast<uint8_t*>(std::calloc(area, 1));
    if (!image) {
        if (area == kRomArea) MsgError("Failed to allocate 4MB RAM for ROM\n");
        MsgError("Failed to allocate %u bytes of RAM for ROM\n", length);
    }
    rom_data = image;

    if (form == kRomRaw) {
        // An empty file skips the read and leaves an image of zeros with rom_size 0.
        if (length && std::fread(image, 1, length, file.f) != length)
            MsgError("File could not be read: %s\n", path);
    } else {
        if (std::fseek(file.f, kSmdHeader, SEEK_SET) != 0) MsgError("File could not be read: %s\n", path);
        static uint8_t block[kSmdBlock];
        // Only whole 16384-byte blocks are decoded. With 40000 bytes after the header, two blocks
        // fill the first 32768 bytes and the rest stays zero, though rom_size still says 40000.
        for (uint32_t k = 0; k < length / kSmdBlock; k++) {
            if (std::fread(block, 1, kSmdBlock, file.f) != kSmdBlock)
                MsgError("File could not be read: %s\n", path);
            RomSmdDecodeBlock(image + k * kSmdBlock, block);
        }
    }

    // The name is compared in file byte order, so this must happen before the machine start swaps
    // the image. The image needs at least 0x149 bytes to hold the name.
    config.ssf2_mapper = length >= 0x120 + 41 && std::memcmp(image + 0x120, kMapperName, 41) == 0;
    rom_size = length;

    if (config.system == 0) {
        // Type 3 is recorded for a 32X image, but RunMachineFor has no machine for it, so RomRun
        // then stops with an error.
        config.system = length >= 0x108 && std::memcmp(image + 0x100, k32xMark, 8) == 0 ? 3 : 1;
    } else if (config.system == 2) {
        if (length != kSegaCDBiosSize) MsgError("Sega CD BIOS must be 131072 bytes\n");
        // Shrinks the 4 MB area to the BIOS size. The block may move, so rom_data has to take the
        // new address.
        uint8_t* bios = static_cast<uint8_t*>(std::realloc(image, kSegaCDBiosSize));
        if (!bios) MsgError("Failed to reallocate ROM space to %u bytes for Sega CD BIOS\n", kSegaCDBiosSize);
        rom_data = bios;
    }
}

void RomFree() { std::free(rom_data); }

void RomByteSwap(uint8_t* buffer, uint32_t length) {
    for (uint32_t i = 0; i < length; i += 2) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

void RomSmdDecodeBlock(uint8_t* destination, const uint8_t* block) {
    constexpr uint32_t half = kSmdBlock / 2;
    for (uint32_t j = 0; j < half; j++) {
        // Each pair is rebuilt from both halves: block[0] goes to destination[1] and block[8192]
        // to destination[0]. The two buffers must not overlap.
        destination[2 * j + 1] = block[j];
        destination[2 * j] = block[half + j];
    }
}
