// The Genesis main-CPU memory lists.
#include "core/memory_map.h"

#include "core/io.h"
#include "core/work_ram.h"
#include "video/vdp.h"

namespace {

// Builds the Genesis address decoding for the main 68000 as static range tables, one for
// instruction fetch and one per access size and direction. Handler addresses are fixed at
// start-up, while the ROM and work RAM pointers stay empty until MemoryMapGenesis fills them in.
// The returned lists point at these same arrays, so a later call changes what earlier lists see.
template <typename F>
void* Handler(F function) {
    return reinterpret_cast<void*>(function);
}

constexpr uint32_t kEnd = kM68kListEnd;

}  // namespace

FetchRange genesis_fetch_map[3] = {
    {0x000000, 0x3FFFFF, 0},   // ROM image, offset = rom_data
    {0xFF0000, 0xFFFFFF, 0},   // work RAM, offset = work_ram - 0xFF0000
    {kEnd, kEnd, 0},
};

MemoryRange genesis_read_byte_map[5] = {
    {0x000000, 0x3FFFFF, nullptr, nullptr},   // ROM, direct
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMReadByte), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortReadByte), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOReadByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange genesis_read_word_map[5] = {
    {0x000000, 0x3FFFFF, nullptr, nullptr},   // ROM, direct
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMReadWord), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortReadWord), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOReadWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

// The write tables have no ROM entry, which is why they are one entry shorter than the read
// tables.
MemoryRange genesis_write_byte_map[4] = {
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMWriteByte), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortWriteByte), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOWriteByte), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

MemoryRange genesis_write_word_map[4] = {
    {0xE00000, 0xFFFFFF, Handler(&WorkRAMWriteWord), nullptr},
    {0xC00000, 0xDFFFFF, Handler(&VDPPortWriteWord), nullptr},
    {0xA00000, 0xBFFFFF, Handler(&IOWriteWord), nullptr},
    {kEnd, kEnd, nullptr, nullptr},
};

CPUMemoryLists MemoryMapGenesis(uint8_t* rom, uint8_t* ram) {
    genesis_fetch_map[0].offset = reinterpret_cast<uintptr_t>(rom);
    // The offset is biased by the range's start, so adding a full 68000 address gives the host
    // address: 0xFF1234 lands on ram + 0x1234.
    genesis_fetch_map[1].offset = reinterpret_cast<uintptr_t>(ram) - 0xFF0000u;
    genesis_read_byte_map[0].host = rom;
    genesis_read_word_map[0].host = rom;
    return CPUMemoryLists{genesis_fetch_map, genesis_read_byte_map, genesis_read_word_map,
                          genesis_write_byte_map, genesis_write_word_map};
}
