// The BIOS entry patch, the BIOS-call handler and the CD time routines.
#include "segacd/bios_call.h"

#include <cstring>

#include "core/sub_cpu.h"
#include "frontend/messages.h"
#include "segacd/cd_drive.h"
#include "segacd/cd_memory.h"
#include "segacd/cd_state.h"

namespace {

constexpr uint32_t kEntryAddress[3] = {0x005F24, 0x005F1E, 0x005F18};   // CDBIOS, CDBOOT, BURAM
constexpr uint32_t kStatusBlockBytes = 32;

uint32_t PrgWord(uint32_t a) {
    uint16_t w;
    std::memcpy(&w, cd.prg_ram + (a & 0x7FFFE), 2);
    return w;
}

void SetPrgWord(uint32_t a, uint32_t value) {
    const uint16_t w = static_cast<uint16_t>(value);
    std::memcpy(cd.prg_ram + (a & 0x7FFFE), &w, 2);
}

// True when `bytes` bytes from sub address e lie inside PRG-RAM, word-aligned.
bool FitsPrgRam(uint32_t e, uint32_t bytes) {
    return (e & 1) == 0 && e <= kCDPrgRamSize && bytes <= kCDPrgRamSize - e;
}

uint32_t SubLong(uint32_t a) { return CDSubBusReadWord(a) << 16 | CDSubBusReadWord(a + 2); }

void SetCarry(bool set) {
    const uint32_t sr = SubCPUGetSR();
    SubCPUSetSR(static_cast<uint16_t>(set ? (sr | 1) : (sr & ~1u)));
}

// Function 0x8C: the recorded request's sectors into sub memory, the time of
// its first sector at A1, then the data-ready interrupts.
void SectorTransfer() {
    const uint32_t a0 = SubCPUGetAReg(0);
    MsgDebug("Buffer=%06X\n", a0);
    for (uint32_t i = 0; i < cd.sector_count; ++i) {
        // Each sector is read whole (and raises its interrupt) into a buffer
        // of its own; it is stored only where the memory can take all of it.
        uint8_t sector[kCDSectorBytes];
        CDDriveReadSector(cd.sector + i, sector);
        uint32_t room = 0;
        uint8_t* destination = CDSubAddressToHost(a0 + i * kCDSectorStride + kCDSectorDataOffset, &room);
        if (destination == nullptr || room < kCDSectorBytes) continue;
        // Disc bytes are in 68000 order; the memories hold host words.
        for (uint32_t b = 0; b < kCDSectorBytes; b += 2) {
            destination[b] = sector[b + 1];
            destination[b + 1] = sector[b];
        }
    }
    SubCPUSetAReg(0, a0 + cd.sector_count * kCDSectorStride);

    const uint32_t a1 = SubCPUGetAReg(1);
    const uint32_t t = CDLbaToMsf(cd.sector);
    CDSubBusWriteWord(a1, t >> 16);
    CDSubBusWriteWord(a1 + 2, (t & 0xFFFF) | (cd.sub_regs[0x04] & 7));
    SubCPUSetAReg(1, a1 + 4);
    SetCarry(false);

    const uint32_t sp = SubCPUGetAReg(7);
    MsgDebug("SP=%06X\n", sp);
    MsgDebug("PC=%06X\n", SubLong(sp));
    if (subcpu_interrupt) {
        subcpu_interrupt(6);
        subcpu_interrupt(5);
    }
}

void StatusBlock(uint32_t e) {
    const uint32_t block = e + 4;
    if (FitsPrgRam(block, kStatusBlockBytes)) {
        const uint32_t t = CDLbaToMsf(cd.sector);
        for (uint32_t o = 0; o < kStatusBlockBytes; o += 2) SetPrgWord(block + o, 0);
        SetPrgWord(block + 2, 0x0021);
        SetPrgWord(block + 8, t >> 16);
        SetPrgWord(block + 10, t & 0xFFFF);
    }
    SubCPUSetAReg(0, block);
    const uint32_t sp = SubCPUGetAReg(7);
    MsgDebug("SP=%06X\n", sp);
    MsgDebug("PC=%06X\n", SubLong(sp));
    MsgDebug("PC2=%06X\n", SubLong(sp + 4));
}

void CDBiosFunction(uint32_t code) {
    switch (code) {
        case 0x20: {
            const uint32_t a0 = SubCPUGetAReg(0);
            cd.sector = SubLong(a0);
            cd.sector_count = SubLong(a0 + 4);
            MsgDebug("A0=%06X, sector=%d,num_sectors=%d\n", a0, static_cast<int>(cd.sector),
                     static_cast<int>(cd.sector_count));
            break;
        }
        case 0x80:
        case 0x8A: SetCarry(false); break;
        case 0x81: StatusBlock(cd.bios_entry[0]); break;
        case 0x83: SubCPUSetDReg(0, CDLbaToMsf(CDGetTrackStart(static_cast<int>(SubCPUGetDReg(1) & 0xFFFF)))); break;
        case 0x8B:
            SubCPUSetDReg(0, CDLbaToMsf(cd.sector) | (cd.sub_regs[0x04] & 7));
            SetCarry(false);
            break;
        case 0x8C: SectorTransfer(); break;
        default: break;
    }
}

}  // namespace

void CDBiosPatch() {
    if (cd.prg_ram == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        const uint32_t e = PrgWord(kEntryAddress[i]) << 16 | PrgWord(kEntryAddress[i] + 2);
        cd.bios_entry[i] = e;
        // Only an entry that lies wholly in PRG-RAM is written.
        if (!FitsPrgRam(e, 4)) continue;
        SetPrgWord(e, 0xFFFF);
        SetPrgWord(e + 2, 0x4E75);   // RTS
    }
    MsgDebug("BIOS PATCHED\n");
}

void CDBiosCall() {
    const uint32_t code = SubCPUGetDReg(0) & 0xFF;
    const uint32_t pc = SubCPUGetPC();
    if (pc == cd.bios_entry[0]) {
        MsgDebug("CDBIOS: %04X\n", code);
        CDBiosFunction(code);
    } else if (pc == cd.bios_entry[1]) {
        MsgDebug("CDBOOT %02x\n", code);
    } else if (pc == cd.bios_entry[2]) {
        MsgDebug("BURAM %02x\n", code);
    }
}

uint32_t CDByteToBcd(uint32_t value) {
    const uint32_t v = value & 0xFF;
    if (v > 99) return 0;
    return (v / 10) << 4 | (v % 10);
}

uint32_t CDLbaToMsf(uint32_t lba) {
    const uint32_t n = lba + 150;
    const uint32_t frames = n % 75;
    const uint32_t seconds = n / 75;
    return CDByteToBcd(seconds / 60) << 24 | CDByteToBcd(seconds % 60) << 16 | CDByteToBcd(frames) << 8;
}

uint32_t CDGetTrackStart(int track) { return static_cast<uint32_t>(CDDriveTrackStart(track)) << 8; }
