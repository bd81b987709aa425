/*
 * Copies the running machine's 68000, memory, VDP and Z80 state into one flat byte image and back,
 * and keeps that image in a slot file. A constant table per format gives the offsets, and one fill
 * routine and one restore routine are driven by whichever table the caller passes. Saving builds
 * the whole image before a file is created, and loading checks the signature before the machine is
 * changed. Both need the machine's memories to be allocated and show the outcome on screen.
 */
#include "savestate/savestate.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "config.h"
#include "core/main_cpu.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "video/osd.h"
#include "video/palette.h"
#include "video/vdp.h"

namespace {

// Where each piece lies in a layout; 0 size means the layout leaves it out.
struct StateLayout {
    const char* magic;           // compared on its first three bytes
    // Bytes allocated for the image. The blocks are written without bounds checks, so the furthest
    // one must end within this size.
    uint32_t size;
    const char* extension;       // ".gn" or ".gs", the slot digit follows
    uint32_t dregs, aregs, pc, sr;
    uint32_t work_ram;
    bool work_ram_swapped;       // words high byte first
    uint32_t vdp_access;         // the seven access fields (GNS only)
    uint32_t vdp_regs;
    uint32_t vdp_reg_width;      // 4: 32-bit values, 1: bytes
    uint32_t vram;
    uint32_t cram;
    uint32_t vsram;
    bool vram_vsram_swapped;
    uint32_t busreq;             // GNS only
    uint32_t z80_fields;
    uint32_t z80_ram;
};

// Zero can stand for an absent block because the magic occupies offset 0, so no real block starts
// there.
constexpr uint32_t kNone = 0;

// The blocks from the registers on follow one another: 24 VDP registers of 4 bytes from 0x10074
// end at 0x100D4, where VRAM starts, and 13 Z80 values from 0x201A8 end at 0x201DC, where Z80 RAM
// starts.
constexpr StateLayout kGns = {
    "GNS10", kStateGnsSize, ".gn", 0x10, 0x30, 0x50, 0x54, 0x58, false,
    0x10058, 0x10074, 4, 0x100D4, 0x200D4, 0x20154, false, 0x201A4, 0x201A8, 0x201DC,
};

// Here the blocks are not in field order: the VDP registers, CRAM and VSRAM sit near the start and
// VRAM comes last. The 24 one-byte registers from 0xFA end at 0x112, where CRAM begins.
constexpr StateLayout kGst = {
    "GST", kStateGstSize, ".gs", 0x80, 0xA0, 0xC8, 0xD0, 0x2478, true,
    kNone, 0xFA, 1, 0x12478, 0x112, 0x192, true, kNone, 0x404, 0x474,
};

// The index is also the position in the file, entry i lying at z80_fields + 4 * i. Both tables
// must keep the same order, and reordering them would misread existing state files.
int (*const kZ80Get[13])() = {Z80StateGet1, Z80StateGet2, Z80StateGet3, Z80StateGet4, Z80StateGet5,
                              Z80StateGet6, Z80StateGet7, Z80StateGet8, Z80StateGet9, Z80StateGet10,
                              Z80StateGet11, Z80StateGet12, Z80StateGet13};
void (*const kZ80Set[13])(int) = {Z80StateSet1, Z80StateSet2, Z80StateSet3, Z80StateSet4, Z80StateSet5,
                                  Z80StateSet6, Z80StateSet7, Z80StateSet8, Z80StateSet9, Z80StateSet10,
                                  Z80StateSet11, Z80StateSet12, Z80StateSet13};

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(uint8_t* image, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* image, uint32_t offset) {
    uint32_t value = 0;
    // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would not
    // fit when shifted by 24.
    for (int i = 0; i < 4; i++) value |= static_cast<uint32_t>(image[offset + i]) << (8 * i);
    return value;
}

// Copies a host-order memory into the image, in the layout's byte order.
void PutMemory(uint8_t* image, uint32_t offset, const void* memory, uint32_t length, bool swapped) {
    // The swap follows the copy and works on the image, so the running machine's memory keeps its
    // order.
    std::memcpy(image + offset, memory, length);
    if (swapped) RomByteSwap(image + offset, length);
}

// Swaps inside the image before copying out, which is why the image is not const. Afterwards that
// block is no longer in file order, so it can't be read a second time.
void GetMemory(void* memory, uint8_t* image, uint32_t offset, uint32_t length, bool swapped) {
    if (swapped) RomByteSwap(image + offset, length);
    std::memcpy(memory, image + offset, length);
}

// The state lives in the running machine's memories; without a run there
// is nothing to save or restore.
bool StateMachinePresent() { return work_ram && vdp.vram && vdp.cram && vdp.vsram && z80.ram; }

// Indexed by position in the file. Entry 1 is null because vdp.address is handled by name, so
// loops over this table must test for index 1 before dereferencing.
int* const kVdpAccessFields[7] = {&vdp.write_pending, nullptr, &vdp.code, &vdp.dma_mode,
                                  &vdp.status, &vdp.hv_counter, &vdp.hint_counter};

void StateFill(const StateLayout& L, uint8_t* image) {
    std::memcpy(image, L.magic, std::strlen(L.magic));
    // The format is recognised by the table's address, so callers must pass kGst itself and not a
    // copy of it.
    if (&L == &kGst) {
        image[6] = 0xE0;
        image[7] = 0x40;
    }
    for (int n = 0; n < 8; n++) {
        Put32(image, L.dregs + 4 * n, MainCPUGetDReg(n));
        Put32(image, L.aregs + 4 * n, MainCPUGetAReg(n));
    }
    Put32(image, L.pc, MainCPUGetPC());
    Put32(image, L.sr, MainCPUGetSR() & 0xFFFF);
    PutMemory(image, L.work_ram, work_ram, kWorkRamSize, L.work_ram_swapped);
    if (L.vdp_access) {
        for (int i = 0; i < 7; i++) {
            uint32_t value = i == 1 ? vdp.address : static_cast<uint32_t>(*kVdpAccessFields[i]);
            Put32(image, L.vdp_access + 4 * i, value);
        }
    }
    for (int n = 0; n < 24; n++) {
        if (L.vdp_reg_width == 4)
            Put32(image, L.vdp_regs + 4 * n, static_cast<uint32_t>(vdp.regs[n]));
        else
            image[L.vdp_regs + n] = static_cast<uint8_t>(vdp.regs[n]);
    }
    PutMemory(image, L.vram, vdp.vram, kVramSize, L.vram_vsram_swapped);
    PutMemory(image, L.cram, vdp.cram, kCramSize, false);
    PutMemory(image, L.vsram, vdp.vsram, kVsramSize, L.vram_vsram_swapped);
    if (L.busreq) Put32(image, L.busreq, static_cast<uint32_t>(z80.busreq));
    for (int i = 0; i < 13; i++) Put32(image, L.z80_fields + 4 * i, static_cast<uint32_t>(kZ80Get[i]()));
    std::memcpy(image + L.z80_ram, z80.ram, kZ80RamSize);
}

// Mirrors StateFill block by block. Values a layout lacks are left as they are in the machine:
// loading a GST state changes neither the seven access fields nor busreq.
void StateRestore(const StateLayout& L, uint8_t* image) {
    for (int n = 0; n < 8; n++) {
        MainCPUSetDReg(n, Get32(image, L.dregs + 4 * n));
        MainCPUSetAReg(n, Get32(image, L.aregs + 4 * n));
    }
    MainCPUSetPC(Get32(image, L.pc));
    MainCPUSetSR(static_cast<uint16_t>(Get32(image, L.sr)));
    GetMemory(work_ram, image, L.work_ram, kWorkRamSize, L.work_ram_swapped);
    if (L.vdp_access) {
        for (int i = 0; i < 7; i++) {
            uint32_t value = Get32(image, L.vdp_access + 4 * i);
            if (i == 1)
                vdp.address = value;
            else
                *kVdpAccessFields[i] = static_cast<int>(value);
        }
    }
    for (int n = 0; n < 24; n++) {
        uint32_t value = L.vdp_reg_width == 4 ? Get32(image, L.vdp_regs + 4 * n) : image[L.vdp_regs + n];
        // Registers go through the VDP's own write routine instead of straight into vdp.regs, so
        // its handling of a register write applies here too.
        VDPWriteRegister(n, static_cast<int>(value));
    }
    // Both branches load the same three memories, each in the order in which its layout stores
    // them.
    if (L.vram_vsram_swapped) {
        GetMemory(vdp.cram, image, L.cram, kCramSize, false);
        // CRAM was overwritten directly, so the palette has to be told that its entries are out of
        // date.
        PaletteMarkAllDirty();
        GetMemory(vdp.vsram, image, L.vsram, kVsramSize, true);
        GetMemory(vdp.vram, image, L.vram, kVramSize, true);
    } else {
        GetMemory(vdp.vram, image, L.vram, kVramSize, false);
        GetMemory(vdp.cram, image, L.cram, kCramSize, false);
        PaletteMarkAllDirty();
        GetMemory(vdp.vsram, image, L.vsram, kVsramSize, false);
    }
    ++vdp.vram_changes;  // VRAM replaced by the state's
    if (L.busreq) z80.busreq = static_cast<int32_t>(Get32(image, L.busreq));
    for (int i = 0; i < 13; i++) kZ80Set[i](static_cast<int>(Get32(image, L.z80_fields + 4 * i)));
    std::memcpy(z80.ram, image + L.z80_ram, kZ80RamSize);
}

// Writes the image beside the slot file, then puts it in the slot file's
// place, so a failed write leaves an earlier state as it was.
bool StateWriteFile(const std::string& name, const std::vector<uint8_t>& image) {
    std::string temp = name + ".XXXXXX";
    // mkstemp replaces the six X's in place, so temp then holds the real name. Being in the slot
    // file's folder, the file can be renamed without crossing file systems.
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < image.size();) {
        // write may take fewer bytes than asked for, so the loop carries on from what was
        // accepted. A result of zero or less counts as failure.
        ssize_t n = write(fd, image.data() + done, image.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else ok = false;
    }
    // mkstemp creates the file readable by its owner alone; this gives it ordinary read
    // permissions.
    fchmod(fd, 0644);
    // close stands first in the expression so that the descriptor is released after a failed write
    // as well, and its own error also counts.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

void StateSaveLayout(const StateLayout& L, const char* path) {
    std::string name = StateFileName(path, L.extension);
    if (name.empty() || !StateMachinePresent()) {
        OSDPrint("FAILED TO SAVE STATE");
        return;
    }
    // Zero-filled so that bytes no block covers have a fixed value in the file.
    std::vector<uint8_t> image(L.size, 0);
    StateFill(L, image.data());
    if (!StateWriteFile(name, image)) {
        OSDPrint("FAILED TO SAVE STATE");
        return;
    }
    OSDPrint("STATE SAVED: %s", name.c_str());
}

void StateLoadLayout(const StateLayout& L, const char* path) {
    std::string name = StateFileName(path, L.extension);
    FILE* f = name.empty() || !StateMachinePresent() ? nullptr : std::fopen(name.c_str(), "rb");
    if (!f) {
        OSDPrint("FAILED TO LOAD STATE");
        return;
    }
    std::vector<uint8_t> image(L.size, 0);
    size_t got = std::fread(image.data(), 1, image.size(), f);
    (void)got;  // a short file is not an error: what it lacks reads as zero
    std::fclose(f);
    // An empty file fails here, since its image is all zeros. Characters after the third, such as
    // the "10" of "GNS10", are not checked.
    if (std::memcmp(image.data(), L.magic, 3) != 0) {
        OSDPrint("FAILED TO LOAD STATE: CORRUPT");
        return;
    }
    StateRestore(L, image.data());
    OSDPrint("STATE LOADED: %s", name.c_str());
}

}  // namespace

std::string StateFileName(const char* path, const char* extension) {
    if (config.state_slot > 9) config.state_slot = 9;
    if (config.state_slot < 0) config.state_slot = 0;
    std::string name = path ? path : "";
    // Only the file name's dots count: a dot in a folder name or a leading
    // "./" keeps the file in its folder.
    size_t start = name.find_last_of('/');
    start = start == std::string::npos ? 0 : start + 1;
    // Leading dots belong to the name. For "roms/..game.v1.bin", start is 5, stem is 7 and the
    // next dot is at 11, so slot 3 in GNS gives "roms/..game.gn3".
    size_t stem = name.find_first_not_of('.', start);
    if (stem == std::string::npos) return "";  // no name left: "", "dir/", "..", "dir/..."
    size_t dot = name.find('.', stem);
    if (dot != std::string::npos) name.resize(dot);
    return name + extension + static_cast<char>('0' + config.state_slot);
}

void StateSave(const char* path) {
    if (config.state_format == 0) StateSaveGns(path);
    else if (config.state_format == 1) StateSaveGst(path);
}

void StateLoad(const char* path) {
    if (config.state_format == 0) StateLoadGns(path);
    else if (config.state_format == 1) StateLoadGst(path);
}

void StateSaveGns(const char* path) { StateSaveLayout(kGns, path); }
void StateSaveGst(const char* path) { StateSaveLayout(kGst, path); }
void StateLoadGns(const char* path) { StateLoadLayout(kGns, path); }
void StateLoadGst(const char* path) { StateLoadLayout(kGst, path); }
