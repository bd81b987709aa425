// Shared pieces of the windows concern: the menu of resource 101, the
// backend choice, pattern matching for the file dialog and surface memory.
#include "platform/window.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

// "Options" > "Configuration" > "C&PUs" > "&Z80"
static const MenuItem kMenuZ80[] = {
    {"&None", kCmdZ80None, false, false, nullptr, 0},
    {"&Z80 Core", kCmdZ80Core, false, false, nullptr, 0},
};
// Menus are defined from the innermost outwards, because each row points at its children's array.
// The last number is that array's length, kept by hand: a row added to a submenu must also be
// counted in its parent.
static const MenuItem kMenuCpus[] = {
    {"&Z80", 0, false, false, kMenuZ80, 2},
};
static const MenuItem kMenuConfiguration[] = {
    {"&Video", kCmdVideo, false, true, nullptr, 0},
    {"&Sound", kCmdSound, false, false, nullptr, 0},
    {"&CD-ROM", kCmdCDROM, false, true, nullptr, 0},
    {"C&PUs", 0, false, false, kMenuCpus, 1},
};
static const MenuItem kMenuSystem[] = {
    {"&Genesis/MegaDrive", kCmdSystemGenesis, true, false, nullptr, 0},
    {"&SegaCD/MegaCD", kCmdSystemSegaCD, false, true, nullptr, 0},
    {"&32x", kCmdSystem32x, false, true, nullptr, 0},
    {"&Master System", kCmdSystemMaster, false, true, nullptr, 0},
    {"SG-1000", kCmdSystemSG1000, false, true, nullptr, 0},
};
static const MenuItem kMenuOptions[] = {
    {"System", 0, false, false, kMenuSystem, 5},
    {"Configuration", 0, false, false, kMenuConfiguration, 4},
};
// The row with a null label carries no command; the search passes over it.
static const MenuItem kMenuFile[] = {
    {"&Load Rom", kCmdLoadRom, false, false, nullptr, 0},
    {"&Free Rom", kCmdFreeRom, false, false, nullptr, 0},
    {nullptr, 0, false, false, nullptr, 0},
    {"E&xit", kCmdExit, false, false, nullptr, 0},
};
static const MenuItem kMenuHelp[] = {
    {"&About", kCmdAbout, false, false, nullptr, 0},
};

const MenuItem menu_resource_101[] = {
    {"&File", 0, false, false, kMenuFile, 4},
    {"Options", 0, false, false, kMenuOptions, 2},
    {"&Help", 0, false, false, kMenuHelp, 1},
};
// Must equal the number of rows above, as MenuFind searches just that many.
const int menu_resource_101_count = 3;

// Depth-first search that returns the first match. A row with children is only descended into and
// never returned itself, so the 0 ids of submenu rows cannot match.
static const MenuItem* MenuFindIn(const MenuItem* items, int count, int id) {
    for (int i = 0; i < count; i++) {
        if (items[i].children) {
            if (const MenuItem* found = MenuFindIn(items[i].children, items[i].child_count, id))
                return found;
        } else if (items[i].label && items[i].id == id) {
            return &items[i];
        }
    }
    return nullptr;
}

const MenuItem* MenuFind(int id) { return MenuFindIn(menu_resource_101, menu_resource_101_count, id); }

const HostWindowOps& HostWindowOpsInUse() {
    // Looked up on each call, so a change through HostUseBackend takes effect at the next one. Any
    // backend but the desktop one gets the headless table.
    return host == &host_desktop ? window_desktop : window_headless;
}

// Matches one pattern against a name, case-insensitively.
static bool PatternMatchOne(const char* pattern, size_t plen, const char* name) {
    size_t p = 0;
    const char* n = name;
    const char* star_p = nullptr;
    size_t star_pi = 0;
    const char* star_n = nullptr;
    while (*n) {
        if (p < plen && (pattern[p] == '?' ||
                         std::tolower(static_cast<unsigned char>(pattern[p])) ==
                             std::tolower(static_cast<unsigned char>(*n)))) {
            p++;
            n++;
        } else if (p < plen && pattern[p] == '*') {
            // Remembers the place after the star and the current name position, letting the star
            // match nothing at first.
            star_p = pattern;
            star_pi = ++p;
            star_n = n;
        } else if (star_p) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. For *.bin against a.bin, the dot fails on a, the star swallows a, and the rest
            // matches.
            p = star_pi;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < plen && pattern[p] == '*') p++;
    // The name is used up here; the pattern must be too, apart from trailing stars. So rom*
    // matches rom, but rom? does not.
    return p == plen;
}

// Tries the parts of a list such as *.bin;*.smd in turn. Empty parts are skipped, so an empty list
// matches nothing.
bool HostPatternMatch(const char* patterns, const char* file_name) {
    if (!patterns || !file_name) return false;
    const char* start = patterns;
    while (true) {
        const char* end = std::strchr(start, ';');
        size_t len = end ? static_cast<size_t>(end - start) : std::strlen(start);
        // The length is passed along because a part ends at a semicolon, not at a terminator.
        if (len > 0 && PatternMatchOne(start, len, file_name)) return true;
        if (!end) return false;
        start = end + 1;
    }
}

HostSurface* HostSurfaceAllocate(int width, int height, int bits_per_pixel, uint32_t green_mask,
                                 bool primary) {
    auto* surface = static_cast<HostSurface*>(std::calloc(1, sizeof(HostSurface)));
    if (!surface) return nullptr;
    surface->width = width;
    surface->height = height;
    // Rounds up to whole bytes: 15 bits take 2 and 24 take 3. At 16 bits, 640 x 480 gives a pitch
    // of 1280 and 614400 bytes, or 1280 for a primary.
    int bytes = (bits_per_pixel + 7) / 8;
    if (bytes < 1) bytes = 1;
    surface->pitch = width * bytes;
    surface->bits_per_pixel = bits_per_pixel;
    surface->green_mask = green_mask;
    surface->primary = primary;
    // The primary only serves the depth detection: one line is enough.
    surface->memory_size = static_cast<size_t>(surface->pitch) * (primary ? 1 : height);
    // Asks for at least one byte, since calloc may return null for a size of zero and that would
    // look like a lack of memory.
    surface->memory = static_cast<uint8_t*>(std::calloc(surface->memory_size ? surface->memory_size : 1, 1));
    if (!surface->memory) {
        std::free(surface);
        return nullptr;
    }
    return surface;
}

// Takes surfaces from HostSurfaceAllocate, which uses calloc for both blocks; the pixels go first
// because their pointer is stored in the surface.
void HostSurfaceFree(HostSurface* surface) {
    if (!surface) return;
    std::free(surface->memory);
    std::free(surface);
}
