// The Sega CD main-CPU memory lists.
#include "segacd/cd_main_map.h"

#include "core/io.h"
#include "core/work_ram.h"
#include "segacd/cd_memory.h"
#include "video/vdp.h"

namespace {

// Erases the function's type so that read and write handlers of different signatures fit the same
// table field. The compiler can't check the match afterwards: a handler must be put in the list of
// its own width and direction.
template <typename F>
void* Handler(F function) {
    return reinterpret_cast<void*>(function);
}

constexpr uint32_t kEnd = kM68kListEnd;

// The main-bus handlers in the kit's handler shapes.
uint32_t MainBusReadByte(uint32_t a, const MemoryRange* e) { return CDMainBusReadByte(a, e); }
uint32_t MainBusReadWord(uint32_t a, const MemoryRange* e) { return CDMainBusReadWord(a, e); }
void MainBusWriteByte(uint32_t a, uint32_t v, const MemoryRange* e) { CDMainBusWriteByte(a, v, e); }
void MainBusWriteWord(uint32_t a, uint32_t v, const MemoryRange* e) { CDMainBusWriteWord(a, v, e); }

}  // namespace

// Instructions can be fetched from the BIOS and the top 64 KB, although the data lists cover work
// RAM from 0xE00000.
FetchRange cd_fetch_map[3] = {
    {0x000000, 0x01FFFF, 0},   // BIOS image, offset = rom_data
    {0xFF0000, 0xFFFFFF, 0},   // work RAM, offset = work_ram - 0xFF0000
    {kEnd, kEnd, 0},
};

// Row 0 must stay the BIOS row, because its host pointer is filled in by index. No row covers
// 0x240000 to 0x9FFFFF.
MemoryRange cd_read_byte_map[6] = {
    {0x000000, 0x01FFFF, nullptr, nullptr},   // BIOS, direct
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMReadByte), nullptr},
    {0x020000, 0x23FFFF, Handler(&MainBusReadByte), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortReadByte), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOReadByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange cd_read_word_map[6] = {
    {0x000000, 0x01FFFF, nullptr, nullptr},   // BIOS, direct
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMReadWord), nullptr},
    {0x020000, 0x23FFFF, Handler(&MainBusReadWord), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortReadWord), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOReadWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

// There is no BIOS row here, so nothing in the write lists leads to the image.
MemoryRange cd_write_byte_map[5] = {
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMWriteByte), nullptr},
    {0x020000, 0x23FFFF, Handler(&MainBusWriteByte), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortWriteByte), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOWriteByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange cd_write_word_map[5] = {
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMWriteWord), nullptr},
    {0x020000, 0x23FFFF, Handler(&MainBusWriteWord), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortWriteWord), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOWriteWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

// Must run before the lists are used, as the BIOS and RAM pointers are unset until then. Each call
// changes the same global arrays.
CPUMemoryLists MemoryMapSegaCD(uint8_t* bios, uint8_t* ram) {
    cd_fetch_map[0].offset = reinterpret_cast<uintptr_t>(bios);
    // The range's start is subtracted in advance so that address plus offset gives the host
    // address: 0xFF0100 lands on ram + 0x100.
    cd_fetch_map[1].offset = reinterpret_cast<uintptr_t>(ram) - 0xFF0000u;
    cd_read_byte_map[0].host = bios;
    cd_read_word_map[0].host = bios;
    return CPUMemoryLists{cd_fetch_map, cd_read_byte_map, cd_read_word_map, cd_write_byte_map, cd_write_word_map};
}
