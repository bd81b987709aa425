// The Z80 kit: one live Z80 executed instruction by instruction.
//
// Timing is counted in T-states per instruction as the Zilog manual gives
// them (no wait states). Undocumented behaviour follows the NMOS Z80: flag
// bits 3 (X) and 5 (Y), MEMPTR (here `wz`), the Q latch that SCF and CCF show,
// the IX/IY halves, the ED holes as 8-T no-ops, and the flag rules of the
// repeating block instructions when they repeat.
#include "kits/z80/z80.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/z80_glue.h"

Z80KitLive z80_kit;

namespace {

Z80KitRegs& S = z80_kit.regs;

constexpr uint8_t CF = 0x01;
constexpr uint8_t NF = 0x02;
constexpr uint8_t PF = 0x04;
constexpr uint8_t XF = 0x08;
constexpr uint8_t HF = 0x10;
constexpr uint8_t YF = 0x20;
constexpr uint8_t ZF = 0x40;
constexpr uint8_t SF = 0x80;
constexpr uint8_t XYF = XF | YF;

// Sign, zero, X and Y of a byte; and the same with the parity flag.
constexpr std::array<uint8_t, 256> kSZ53 = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>((v & (SF | XYF)) | (v == 0 ? ZF : 0));
    return t;
}();
constexpr std::array<uint8_t, 256> kParity = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int bits = 0;
        for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
        t[v] = (bits & 1) ? 0 : PF;
    }
    return t;
}();
constexpr std::array<uint8_t, 256> kSZ53P = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = kSZ53[v] | kParity[v];
    return t;
}();

inline uint8_t& A() { return S.af.b.h; }
inline uint8_t& F() { return S.af.b.l; }
inline void SetF(uint8_t f) {
    S.af.b.l = f;
    S.q = f;
}

inline void IncR() { S.r++; }
inline void DecR() { S.r--; }
inline uint8_t GetR() { return static_cast<uint8_t>((S.r & 0x7F) | (S.r7 & 0x80)); }

// ---- memory and ports -------------------------------------------------------

// Data accesses not served from plain memory: the whole-range handler, or
// the list walk.
uint8_t ReadListed(uint16_t address) {
    const Z80MemoryRange* e = z80_kit.context.mem_read;
    if (e) {
        for (; (e->low & 0xFFFF) != 0xFFFF; ++e) {
            if (address >= e->low && address <= e->high) {
                if (e->handler)
                    return static_cast<uint8_t>(reinterpret_cast<Z80MemReadHandler>(e->handler)(address, e));
                return static_cast<const uint8_t*>(e->host)[address - e->low];
            }
        }
    }
    return address < kZ80KitDirectLimit ? z80_kit.context.base[address] : 0xFF;
}

void WriteListed(uint16_t address, uint8_t value) {
    const Z80MemoryRange* e = z80_kit.context.mem_write;
    if (e) {
        for (; (e->low & 0xFFFF) != 0xFFFF; ++e) {
            if (address >= e->low && address <= e->high) {
                if (e->handler)
                    reinterpret_cast<Z80MemWriteHandler>(e->handler)(address, value, e);
                else
                    static_cast<uint8_t*>(e->host)[address - e->low] = value;
                return;
            }
        }
    }
    if (address < kZ80KitDirectLimit) z80_kit.context.base[address] = value;
}

// Data accesses that plain memory does not serve: the whole-range handler
// or the list walk.
[[gnu::noinline]] uint8_t ReadSlow(uint16_t address) {
    if (z80_kit.whole_read) return static_cast<uint8_t>(z80_kit.whole_read(address, z80_kit.whole_read_entry));
    return ReadListed(address);
}

[[gnu::noinline]] void WriteSlow(uint16_t address, uint8_t value) {
    if (z80_kit.whole_write)
        z80_kit.whole_write(address, value, z80_kit.whole_write_entry);
    else
        WriteListed(address, value);
}

inline uint8_t ReadData(uint16_t address) {
    if (__builtin_expect(address < z80_kit.read_plain_end, 1)) return z80_kit.read_plain[address];
    return ReadSlow(address);
}

inline void WriteData(uint16_t address, uint8_t value) {
    if (__builtin_expect(address < z80_kit.write_plain_end, 1))
        z80_kit.write_plain[address] = value;
    else
        WriteSlow(address, value);
}

// Fetches, stack and the mode-2 vector: direct in the RAM that base points
// at, through the lists above it.
inline uint8_t ReadDirect(uint16_t address) {
    if (address < kZ80KitDirectLimit) return z80_kit.context.base[address];
    return ReadData(address);
}
inline void WriteDirect(uint16_t address, uint8_t value) {
    if (address < kZ80KitDirectLimit)
        z80_kit.context.base[address] = value;
    else
        WriteData(address, value);
}

uint8_t InPort(uint16_t port) {
    const uint32_t number = port & 0xFF;
    const Z80PortRange* e = z80_kit.context.port_read;
    if (e) {
        for (; e->low != 0xFFFF; ++e) {
            if (number >= e->low && number <= e->high) {
                if (e->handler)
                    return static_cast<uint8_t>(reinterpret_cast<Z80PortReadHandler>(e->handler)(port, e));
                return static_cast<const uint8_t*>(e->host)[number - e->low];
            }
        }
    }
    return 0xFF;
}

void OutPort(uint16_t port, uint8_t value) {
    const uint32_t number = port & 0xFF;
    const Z80PortRange* e = z80_kit.context.port_write;
    if (e) {
        for (; e->low != 0xFFFF; ++e) {
            if (number >= e->low && number <= e->high) {
                if (e->handler)
                    reinterpret_cast<Z80PortWriteHandler>(e->handler)(port, value, e);
                else
                    static_cast<uint8_t*>(e->host)[number - e->low] = value;
                return;
            }
        }
    }
}

inline uint8_t FetchM1() {
    IncR();
    return ReadDirect(S.pc.w++);
}
inline uint8_t Fetch8() { return ReadDirect(S.pc.w++); }
inline uint16_t Fetch16() {
    const uint8_t lo = ReadDirect(S.pc.w++);
    const uint8_t hi = ReadDirect(S.pc.w++);
    return static_cast<uint16_t>(lo | (hi << 8));
}
inline void Push(uint16_t value) {
    WriteDirect(--S.sp.w, static_cast<uint8_t>(value >> 8));
    WriteDirect(--S.sp.w, static_cast<uint8_t>(value));
}
inline uint16_t Pop() {
    const uint8_t lo = ReadDirect(S.sp.w++);
    const uint8_t hi = ReadDirect(S.sp.w++);
    return static_cast<uint16_t>(lo | (hi << 8));
}
inline uint16_t ReadData16(uint16_t address) {
    const uint8_t lo = ReadData(address);
    const uint8_t hi = ReadData(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}
inline void WriteData16(uint16_t address, uint16_t value) {
    WriteData(address, static_cast<uint8_t>(value));
    WriteData(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}


// ---- arithmetic -------------------------------------------------------------
//
// The 8-bit helpers work on an accumulator and a flag byte given by
// reference: the slice loop passes its own locals, the ED decoder the
// registers.

inline void Add8(uint32_t& a, uint32_t& f, uint32_t v, uint32_t carry) {
    const uint32_t x = a;
    const uint32_t r = x + v + carry;
    f = static_cast<uint8_t>(kSZ53[r & 0xFF] | ((r >> 8) & CF) | ((x ^ v ^ r) & HF) |
                             ((((x ^ ~v) & (x ^ r)) & 0x80) >> 5));
    a = static_cast<uint8_t>(r);
}
inline void Sub8(uint32_t& a, uint32_t& f, uint32_t v, uint32_t carry) {
    const uint32_t x = a;
    const uint32_t r = x - v - carry;
    f = static_cast<uint8_t>(kSZ53[r & 0xFF] | NF | ((r >> 8) & CF) | ((x ^ v ^ r) & HF) |
                             ((((x ^ v) & (x ^ r)) & 0x80) >> 5));
    a = static_cast<uint8_t>(r);
}
inline void Cp8(uint32_t a, uint32_t& f, uint32_t v) {
    const uint32_t x = a;
    const uint32_t r = x - v;
    f = static_cast<uint8_t>((kSZ53[r & 0xFF] & ~XYF) | (v & XYF) | NF | ((r >> 8) & CF) |
                             ((x ^ v ^ r) & HF) | ((((x ^ v) & (x ^ r)) & 0x80) >> 5));
}
// The eight ALU operations by their 3-bit code: ADD ADC SUB SBC AND XOR OR CP.
template <int K>
inline void Alu(uint32_t& a, uint32_t& f, uint8_t v) {
    if constexpr (K == 0) Add8(a, f, v, 0);
    else if constexpr (K == 1) Add8(a, f, v, f & CF);
    else if constexpr (K == 2) Sub8(a, f, v, 0);
    else if constexpr (K == 3) Sub8(a, f, v, f & CF);
    else if constexpr (K == 4) { a &= v; f = kSZ53P[a] | HF; }
    else if constexpr (K == 5) { a ^= v; f = kSZ53P[a]; }
    else if constexpr (K == 6) { a |= v; f = kSZ53P[a]; }
    else Cp8(a, f, v);
}
inline uint8_t Inc8(uint32_t& f, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v + 1);
    f = static_cast<uint8_t>((f & CF) | kSZ53[r] | ((v ^ r) & HF) | (r == 0x80 ? PF : 0));
    return r;
}
inline uint8_t Dec8(uint32_t& f, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v - 1);
    f = static_cast<uint8_t>((f & CF) | NF | kSZ53[r] | ((v ^ r) & HF) | (r == 0x7F ? PF : 0));
    return r;
}
inline uint16_t Add16(uint32_t& f, uint16_t x, uint16_t v) {
    const uint32_t r = static_cast<uint32_t>(x) + v;
    S.wz.w = static_cast<uint16_t>(x + 1);
    f = static_cast<uint8_t>((f & (SF | ZF | PF)) | ((r >> 16) & CF) | (((x ^ v ^ r) >> 8) & HF) |
                             ((r >> 8) & XYF));
    return static_cast<uint16_t>(r);
}
// Conditions by their 3-bit code: NZ Z NC C PO PE P M.
template <int C>
inline bool Cond(uint32_t f) {
    constexpr uint8_t kMask[8] = {ZF, ZF, CF, CF, PF, PF, SF, SF};
    return ((f & kMask[C]) != 0) == ((C & 1) != 0);
}

inline void Adc16(uint16_t v) {
    const uint32_t x = S.hl.w;
    const uint32_t r = x + v + (F() & CF);
    S.wz.w = static_cast<uint16_t>(x + 1);
    SetF(static_cast<uint8_t>(((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) == 0 ? ZF : 0) |
                              (((x ^ v ^ r) >> 8) & HF) | ((r >> 16) & CF) |
                              (((~(x ^ v) & (x ^ r)) & 0x8000) >> 13)));
    S.hl.w = static_cast<uint16_t>(r);
}
inline void Sbc16(uint16_t v) {
    const uint32_t x = S.hl.w;
    const uint32_t r = x - v - (F() & CF);
    S.wz.w = static_cast<uint16_t>(x + 1);
    SetF(static_cast<uint8_t>(((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) == 0 ? ZF : 0) |
                              (((x ^ v ^ r) >> 8) & HF) | ((r >> 16) & CF) | NF |
                              ((((x ^ v) & (x ^ r)) & 0x8000) >> 13)));
    S.hl.w = static_cast<uint16_t>(r);
}

// The CB rotate/shift group: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 6 SLL, 7 SRL.
inline uint8_t Rotate(int kind, uint8_t v) {
    uint8_t r;
    uint8_t c;
    switch (kind) {
        case 0: c = v >> 7; r = static_cast<uint8_t>((v << 1) | c); break;
        case 1: c = v & 1; r = static_cast<uint8_t>((v >> 1) | (c << 7)); break;
        case 2: c = v >> 7; r = static_cast<uint8_t>((v << 1) | (F() & CF)); break;
        case 3: c = v & 1; r = static_cast<uint8_t>((v >> 1) | ((F() & CF) << 7)); break;
        case 4: c = v >> 7; r = static_cast<uint8_t>(v << 1); break;
        case 5: c = v & 1; r = static_cast<uint8_t>((v >> 1) | (v & 0x80)); break;
        case 6: c = v >> 7; r = static_cast<uint8_t>((v << 1) | 1); break;
        default: c = v & 1; r = static_cast<uint8_t>(v >> 1); break;
    }
    SetF(kSZ53P[r] | c);
    return r;
}

// BIT n: Z and P/V from the tested bit, S for bit 7 set, X and Y from `xy`.
inline void BitTest(uint8_t v, int bit, uint8_t xy) {
    uint8_t f = static_cast<uint8_t>((F() & CF) | HF | (xy & XYF));
    if (!(v & (1 << bit)))
        f |= ZF | PF;
    else if (bit == 7)
        f |= SF;
    SetF(f);
}

// The same two on the slice loop's flag local: rotate/shift kind K of the
// byte v; BIT B of v with X and Y from xy.
template <int K>
inline uint32_t CbRotate(uint32_t& f, uint32_t v) {
    uint32_t r;
    uint32_t c;
    if constexpr (K == 0) { c = v >> 7; r = ((v << 1) | c) & 0xFF; }
    else if constexpr (K == 1) { c = v & 1; r = (v >> 1) | (c << 7); }
    else if constexpr (K == 2) { c = v >> 7; r = ((v << 1) | (f & CF)) & 0xFF; }
    else if constexpr (K == 3) { c = v & 1; r = (v >> 1) | ((f & CF) << 7); }
    else if constexpr (K == 4) { c = v >> 7; r = (v << 1) & 0xFF; }
    else if constexpr (K == 5) { c = v & 1; r = (v >> 1) | (v & 0x80); }
    else if constexpr (K == 6) { c = v >> 7; r = ((v << 1) | 1) & 0xFF; }
    else { c = v & 1; r = v >> 1; }
    f = kSZ53P[r] | c;
    return r;
}
template <int B>
inline void CbBit(uint32_t& f, uint32_t v, uint32_t xy) {
    uint32_t n = (f & CF) | HF | (xy & XYF);
    if (!(v & (1u << B)))
        n |= ZF | PF;
    else if (B == 7)
        n |= SF;
    f = n;
}

// Real registers by their 3-bit code (6, (HL), is never asked for).
inline uint8_t& Reg8(int code) {
    switch (code) {
        case 0: return S.bc.b.h;
        case 1: return S.bc.b.l;
        case 2: return S.de.b.h;
        case 3: return S.de.b.l;
        case 4: return S.hl.b.h;
        case 5: return S.hl.b.l;
        default: return S.af.b.h;
    }
}

// ---- block instructions -----------------------------------------------------

// A repeating block instruction that repeats goes back to itself; X and Y
// then come from the high byte of its own address.
inline void BlockRepeat() {
    S.pc.w = static_cast<uint16_t>(S.pc.w - 2);
    S.wz.w = static_cast<uint16_t>(S.pc.w + 1);
    SetF(static_cast<uint8_t>((F() & ~XYF) | (S.pc.b.h & XYF)));
}

int BlockLoad(int step, bool repeat) {
    const uint8_t v = ReadData(S.hl.w);
    WriteData(S.de.w, v);
    S.hl.w = static_cast<uint16_t>(S.hl.w + step);
    S.de.w = static_cast<uint16_t>(S.de.w + step);
    S.bc.w--;
    const uint8_t n = static_cast<uint8_t>(v + A());
    SetF(static_cast<uint8_t>((F() & (SF | ZF | CF)) | (S.bc.w ? PF : 0) | (n & XF) | ((n & 0x02) << 4)));
    if (repeat && S.bc.w) {
        BlockRepeat();
        return 21;
    }
    return 16;
}

int BlockCompare(int step, bool repeat) {
    const uint8_t v = ReadData(S.hl.w);
    const uint8_t r = static_cast<uint8_t>(A() - v);
    const uint8_t h = (A() ^ v ^ r) & HF;
    S.hl.w = static_cast<uint16_t>(S.hl.w + step);
    S.bc.w--;
    S.wz.w = static_cast<uint16_t>(S.wz.w + step);
    const uint8_t n = static_cast<uint8_t>(r - (h ? 1 : 0));
    SetF(static_cast<uint8_t>((F() & CF) | NF | (kSZ53[r] & (SF | ZF)) | h | (S.bc.w ? PF : 0) | (n & XF) |
                              ((n & 0x02) << 4)));
    if (repeat && S.bc.w && r != 0) {
        BlockRepeat();
        return 21;
    }
    return 16;
}

// Flags of INI/IND/OUTI/OUTD from the byte moved and the sum k that the
// instruction forms (port C +/- 1 for input, L after the step for output).
void BlockIOFlags(uint8_t v, uint32_t k, bool repeat) {
    const uint8_t b = S.bc.b.h;
    uint8_t f = static_cast<uint8_t>(kSZ53[b] | ((v & 0x80) ? NF : 0) | (k > 255 ? (HF | CF) : 0) |
                                     kParity[(k & 7) ^ b]);
    if (repeat && b) {
        // The repeat cycle's extra B adjustment shows in P/V and H.
        S.pc.w = static_cast<uint16_t>(S.pc.w - 2);
        S.wz.w = static_cast<uint16_t>(S.pc.w + 1);
        f = static_cast<uint8_t>((f & ~XYF) | (S.pc.b.h & XYF));
        if (f & CF) {
            if (v & 0x80) {
                f ^= (kParity[(b - 1) & 7] ^ PF) & PF;
                f = static_cast<uint8_t>((f & ~HF) | ((b & 0x0F) == 0x00 ? HF : 0));
            } else {
                f ^= (kParity[(b + 1) & 7] ^ PF) & PF;
                f = static_cast<uint8_t>((f & ~HF) | ((b & 0x0F) == 0x0F ? HF : 0));
            }
        } else {
            f ^= (kParity[b & 7] ^ PF) & PF;
        }
    }
    SetF(f);
}

int BlockIn(int step, bool repeat) {
    const uint8_t v = InPort(S.bc.w);
    WriteData(S.hl.w, v);
    S.wz.w = static_cast<uint16_t>(S.bc.w + step);
    S.bc.b.h--;
    S.hl.w = static_cast<uint16_t>(S.hl.w + step);
    BlockIOFlags(v, static_cast<uint32_t>(v) + ((S.bc.b.l + step) & 0xFF), repeat);
    return (repeat && S.bc.b.h) ? 21 : 16;
}

int BlockOut(int step, bool repeat) {
    const uint8_t v = ReadData(S.hl.w);
    S.bc.b.h--;
    OutPort(S.bc.w, v);
    S.wz.w = static_cast<uint16_t>(S.bc.w + step);
    S.hl.w = static_cast<uint16_t>(S.hl.w + step);
    BlockIOFlags(v, static_cast<uint32_t>(v) + S.hl.b.l, repeat);
    return (repeat && S.bc.b.h) ? 21 : 16;
}

// ---- CB, DDCB/FDCB and ED ---------------------------------------------------

// DD CB d op / FD CB d op: the displacement and the opcode are plain reads
// (no M1, R is not counted). Every form operates on (XY+d); the non-BIT
// forms with a register code also leave the result in that register.
int ExecIndexedCB(uint16_t xy) {
    const int8_t d = static_cast<int8_t>(Fetch8());
    const uint8_t op = Fetch8();
    const uint16_t address = static_cast<uint16_t>(xy + d);
    S.wz.w = address;
    const int code = op & 7;
    const int bit = (op >> 3) & 7;
    const int kind = op >> 6;
    uint8_t v = ReadData(address);
    if (kind == 1) {
        BitTest(v, bit, static_cast<uint8_t>(address >> 8));
        return 20;
    }
    if (kind == 0) v = Rotate(bit, v);
    else if (kind == 2) v = static_cast<uint8_t>(v & ~(1 << bit));
    else v = static_cast<uint8_t>(v | (1 << bit));
    WriteData(address, v);
    if (code != 6) Reg8(code) = v;
    return 23;
}

inline uint16_t& Pair16(int code) {
    switch (code) {
        case 0: return S.bc.w;
        case 1: return S.de.w;
        case 2: return S.hl.w;
        default: return S.sp.w;
    }
}

int ExecED() {
    const uint8_t op = FetchM1();
    if (op >= 0x40 && op < 0x80) {
        const int y = (op >> 3) & 7;
        switch (op & 7) {
            case 0: {  // IN r,(C); code 6 sets the flags only
                const uint8_t v = InPort(S.bc.w);
                S.wz.w = static_cast<uint16_t>(S.bc.w + 1);
                if (y != 6) Reg8(y) = v;
                SetF(static_cast<uint8_t>((F() & CF) | kSZ53P[v]));
                return 12;
            }
            case 1:  // OUT (C),r; code 6 sends 0
                OutPort(S.bc.w, y == 6 ? 0 : Reg8(y));
                S.wz.w = static_cast<uint16_t>(S.bc.w + 1);
                return 12;
            case 2:
                if (y & 1) Adc16(Pair16(y >> 1));
                else Sbc16(Pair16(y >> 1));
                return 15;
            case 3: {
                const uint16_t address = Fetch16();
                if (y & 1) Pair16(y >> 1) = ReadData16(address);
                else WriteData16(address, Pair16(y >> 1));
                S.wz.w = static_cast<uint16_t>(address + 1);
                return 20;
            }
            case 4: {  // NEG
                const uint8_t v = A();
                uint32_t a = 0;
                uint32_t f = F();
                Sub8(a, f, v, 0);
                A() = static_cast<uint8_t>(a);
                SetF(static_cast<uint8_t>(f));
                return 8;
            }
            case 5:  // RETN, RETI
                S.iff1 = S.iff2;
                S.pc.w = Pop();
                S.wz.w = S.pc.w;
                return 14;
            case 6:
                S.im = (y & 3) == 2 ? 1 : (y & 3) == 3 ? 2 : 0;
                return 8;
            default:
                switch (y) {
                    case 0: S.i = A(); return 9;
                    case 1:
                        S.r = A();
                        S.r7 = A();
                        return 9;
                    case 2:
                    case 3:
                        A() = y == 2 ? S.i : GetR();
                        SetF(static_cast<uint8_t>((F() & CF) | kSZ53[A()] | (S.iff2 ? PF : 0)));
                        S.p = 1;
                        return 9;
                    case 4: {  // RRD
                        const uint8_t v = ReadData(S.hl.w);
                        WriteData(S.hl.w, static_cast<uint8_t>((A() << 4) | (v >> 4)));
                        A() = static_cast<uint8_t>((A() & 0xF0) | (v & 0x0F));
                        SetF(static_cast<uint8_t>((F() & CF) | kSZ53P[A()]));
                        S.wz.w = static_cast<uint16_t>(S.hl.w + 1);
                        return 18;
                    }
                    case 5: {  // RLD
                        const uint8_t v = ReadData(S.hl.w);
                        WriteData(S.hl.w, static_cast<uint8_t>((v << 4) | (A() & 0x0F)));
                        A() = static_cast<uint8_t>((A() & 0xF0) | (v >> 4));
                        SetF(static_cast<uint8_t>((F() & CF) | kSZ53P[A()]));
                        S.wz.w = static_cast<uint16_t>(S.hl.w + 1);
                        return 18;
                    }
                    default:
                        return 8;
                }
        }
    }
    switch (op) {
        case 0xA0: return BlockLoad(1, false);
        case 0xA8: return BlockLoad(-1, false);
        case 0xB0: return BlockLoad(1, true);
        case 0xB8: return BlockLoad(-1, true);
        case 0xA1: return BlockCompare(1, false);
        case 0xA9: return BlockCompare(-1, false);
        case 0xB1: return BlockCompare(1, true);
        case 0xB9: return BlockCompare(-1, true);
        case 0xA2: return BlockIn(1, false);
        case 0xAA: return BlockIn(-1, false);
        case 0xB2: return BlockIn(1, true);
        case 0xBA: return BlockIn(-1, true);
        case 0xA3: return BlockOut(1, false);
        case 0xAB: return BlockOut(-1, false);
        case 0xB3: return BlockOut(1, true);
        case 0xBB: return BlockOut(-1, true);
        default: return 8;  // the holes act as two no-op fetches
    }
}


void ApplyReset() {
    Z80KitRegs& s = S;
    const uint8_t running = s.running;
    std::memset(&s, 0, sizeof s);
    s.af.w = 0x0040;
    s.ix.w = 0xFFFF;
    s.iy.w = 0xFFFF;
    s.running = running;
}

// ---- the slice loop -----------------------------------------------------------
//
// One function executes unprefixed, CB- and DD/FD-prefixed instructions.
// Its hot state lives in locals: the program counter, A, F, the number of
// the last instruction that set the flags (which gives Q), the instruction
// count (which with the prefix count gives R) and the cycle budget; the
// other registers stay in `S`. The locals are written back to `S` before
// anything that works on `S` (the ED and DDCB/FDCB decoders, interrupts,
// single steps, the end of the slice) and read again after it. Memory and port handlers see no
// registers; a reset that one of them makes is applied after its
// instruction (reset_hit), so the locals need no write back around them.
//
// Between plain instructions the loop tests only its budget: whatever needs
// attention either ends its instruction through the boundary (HALT, EI, ED,
// DDCB/FDCB, single steps) or pulls the budget down (see WATCH).
//
// Every handler ends by dispatching the next opcode itself through a table
// of label addresses, so each has its own indirect jump. A DD or FD prefix
// dispatches the next byte through the IX or IY table, whose entries for
// opcodes that name H, L, HL or (HL) are the indexed forms (generated once
// per index register) and whose other entries lead to the plain handlers.

// Register operands by their 3-bit code: R<P>_<code>, P = M (plain), X or Y
// (under DD or FD: H and L are the halves of IX or IY). Code 6 is a memory operand
// and names a dummy here; it is never used as a register.
#define RM_0 S.bc.b.h
#define RM_1 S.bc.b.l
#define RM_2 S.de.b.h
#define RM_3 S.de.b.l
#define RM_4 S.hl.b.h
#define RM_5 S.hl.b.l
#define RM_6 unused8
#define RM_7 a
#define RX_0 RM_0
#define RX_1 RM_1
#define RX_2 RM_2
#define RX_3 RM_3
#define RX_4 S.ix.b.h
#define RX_5 S.ix.b.l
#define RX_6 unused8
#define RX_7 a
#define RY_0 RM_0
#define RY_1 RM_1
#define RY_2 RM_2
#define RY_3 RM_3
#define RY_4 S.iy.b.h
#define RY_5 S.iy.b.l
#define RY_6 unused8
#define RY_7 a
// The (HL) / (IX+d) / (IY+d) operand address; under a prefix it fetches the
// displacement and sets MEMPTR to the sum. DT_<P>: the displacement's extra
// T-states.
#define ADDR_M() S.hl.w
#define ADDR_INDEX(pair)                                                      \
    ({                                                                        \
        const int8_t d_ = static_cast<int8_t>(FETCH());                       \
        const uint16_t ad_ = static_cast<uint16_t>((pair).w + d_);            \
        S.wz.w = ad_;                                                         \
        ad_;                                                                  \
    })
#define ADDR_X() ADDR_INDEX(S.ix)
#define ADDR_Y() ADDR_INDEX(S.iy)
#define DT_M 0
#define DT_X 8
#define DT_Y 8
// PFX_<P>: 1 for the handlers under a prefix.
#define PFX_M 0
#define PFX_X 1
#define PFX_Y 1

// Opcode and operand fetches: direct below the limit, through the lists at
// and above it. A slice only starts instructions below kNearLimit itself
// (an instruction is at most 4 bytes, so all of it is below the limit) and
// fetches them without a test; the others it runs as single steps.
#define FETCH()                                                               \
    ({                                                                        \
        uint32_t v_;                                                          \
        if (!kStep || __builtin_expect(pc < kZ80KitDirectLimit, 1)) {         \
            v_ = base[pc++];                                                  \
        } else {                                                              \
            v_ = RD(pc);                                                      \
            pc = (pc + 1) & 0xFFFF;                                           \
        }                                                                     \
        v_;                                                                   \
    })
#define FETCH16()                                                             \
    ({                                                                        \
        uint16_t w_;                                                          \
        if (!kStep || __builtin_expect(pc < kZ80KitDirectLimit - 1, 1)) {     \
            std::memcpy(&w_, base + pc, 2);  /* little-endian host */         \
            pc += 2;                                                          \
        } else {                                                              \
            const uint8_t lo_ = FETCH();                                      \
            w_ = static_cast<uint16_t>(lo_ | (FETCH() << 8));                 \
        }                                                                     \
        w_;                                                                   \
    })

// Every call out of the loop (memory and port handlers) may reset the Z80 or
// raise an interrupt. After it the loop looks at the attention word; if it is
// set, the budget is pulled down to -1 so that the instruction's end leaves
// the loop, and `pulled` keeps what was taken, given back at `done`. The loop
// itself tests nothing between plain instructions.
#define WATCH()                                                               \
    do {                                                                      \
        if (__builtin_expect(Attention(), 0)) {                               \
            loop.pulled += lm + 1;                                            \
            lm = -1;                                                          \
        }                                                                     \
    } while (0)
// Under the machine's own map (kMachine) the plain memory is the RAM at
// base below kZ80KitDirectLimit and everything else is the machine's
// handlers, called directly (writes and cartridge reads decoded in place,
// see Z80MemWriteAbove and Z80MemReadCartridge).
#define PLAIN_R_END() (kMachine ? kZ80KitDirectLimit : z80_kit.read_plain_end)
#define PLAIN_R() (kMachine ? const_cast<const uint8_t*>(base) : z80_kit.read_plain)
#define PLAIN_W_END() (kMachine ? kZ80KitDirectLimit : z80_kit.write_plain_end)
#define PLAIN_W() (kMachine ? base : z80_kit.write_plain)
#define RD(ad)                                                                \
    ({                                                                        \
        const uint32_t rd_a = (ad);                                           \
        uint32_t rd_v;                                                        \
        if (__builtin_expect(rd_a < PLAIN_R_END(), 1)) {                      \
            rd_v = PLAIN_R()[rd_a];                                           \
        } else {                                                              \
            if constexpr (kMachine) {                                         \
                rd_v = Z80MemReadCartridge(rd_a);                             \
                if (rd_v == kZ80NotCartridge) {                               \
                    rd_v = static_cast<uint8_t>(Z80MemRead(rd_a));            \
                    WATCH();                                                  \
                }                                                             \
            } else {                                                          \
                rd_v = ReadSlow(static_cast<uint16_t>(rd_a));                 \
                WATCH();                                                      \
            }                                                                 \
        }                                                                     \
        rd_v;                                                                 \
    })
#define WR(ad, value)                                                         \
    do {                                                                      \
        const uint32_t wr_a = (ad);                                           \
        const uint8_t wr_v = static_cast<uint8_t>(value);                     \
        if (__builtin_expect(wr_a < PLAIN_W_END(), 1)) {                      \
            PLAIN_W()[wr_a] = wr_v;                                           \
        } else {                                                              \
            if constexpr (kMachine) {                                         \
                if (Z80MemWriteAbove(wr_a, wr_v)) WATCH();                    \
            } else {                                                          \
                WriteSlow(static_cast<uint16_t>(wr_a), wr_v);                 \
                WATCH();                                                      \
            }                                                                 \
        }                                                                     \
    } while (0)
#define RD16(ad)                                                              \
    ({                                                                        \
        const uint32_t r16_a = (ad);                                          \
        uint16_t r16_v;                                                       \
        if (__builtin_expect(r16_a + 1 < PLAIN_R_END(), 1)) {                 \
            std::memcpy(&r16_v, PLAIN_R() + r16_a, 2);                        \
        } else {                                                              \
            const uint8_t r16_lo = RD(r16_a);                                 \
            r16_v = static_cast<uint16_t>(r16_lo | (RD((r16_a + 1) & 0xFFFF) << 8)); \
        }                                                                     \
        r16_v;                                                                \
    })
#define WR16(ad, value)                                                       \
    do {                                                                      \
        const uint32_t w16_a = (ad);                                          \
        const uint16_t w16_v = static_cast<uint16_t>(value);                  \
        if (__builtin_expect(w16_a + 1 < PLAIN_W_END(), 1)) {                 \
            std::memcpy(PLAIN_W() + w16_a, &w16_v, 2);                        \
        } else {                                                              \
            WR(w16_a, w16_v);                                                 \
            WR((w16_a + 1) & 0xFFFF, w16_v >> 8);                             \
        }                                                                     \
    } while (0)
// Stack and the exchange with the stack top: direct in the RAM at base.
#define RDD(ad)                                                               \
    ({                                                                        \
        const uint32_t rdd_a = (ad);                                          \
        __builtin_expect(rdd_a < kZ80KitDirectLimit, 1) ? uint32_t{base[rdd_a]} : RD(rdd_a); \
    })
#define WRD(ad, value)                                                        \
    do {                                                                      \
        const uint32_t wrd_a = (ad);                                          \
        const uint8_t wrd_v = static_cast<uint8_t>(value);                    \
        if (__builtin_expect(wrd_a < kZ80KitDirectLimit, 1))                  \
            base[wrd_a] = wrd_v;                                              \
        else                                                                  \
            WR(wrd_a, wrd_v);                                                 \
    } while (0)
// (Where a handler may run, SP is read again for each byte, as a reset from
// the handler leaves it.)
#define PUSH(value)                                                           \
    do {                                                                      \
        const uint16_t push_v = static_cast<uint16_t>(value);                 \
        const uint32_t push_sp = static_cast<uint16_t>(S.sp.w - 2);           \
        if (__builtin_expect(push_sp < kZ80KitDirectLimit - 1, 1)) {          \
            std::memcpy(base + push_sp, &push_v, 2);                          \
            S.sp.w = static_cast<uint16_t>(push_sp);                          \
        } else {                                                              \
            WRD(--S.sp.w, push_v >> 8);                                       \
            WRD(--S.sp.w, push_v);                                            \
        }                                                                     \
    } while (0)
#define POP()                                                                 \
    ({                                                                        \
        const uint32_t pop_sp = S.sp.w;                                       \
        uint16_t pop_v;                                                       \
        if (__builtin_expect(pop_sp < kZ80KitDirectLimit - 1, 1)) {           \
            std::memcpy(&pop_v, base + pop_sp, 2);                            \
            S.sp.w = static_cast<uint16_t>(pop_sp + 2);                       \
        } else {                                                              \
            const uint8_t pop_lo = RDD(S.sp.w++);                             \
            pop_v = static_cast<uint16_t>(pop_lo | (RDD(S.sp.w++) << 8));     \
        }                                                                     \
        pop_v;                                                                \
    })
#define PIN(port)                                                             \
    ({                                                                        \
        const uint8_t in_v = kMachine ? static_cast<uint8_t>(Z80PortRead(port)) : InPort(port); \
        WATCH();                                                              \
        in_v;                                                                 \
    })
#define POUT(port, value)                                                     \
    do {                                                                      \
        if constexpr (kMachine)                                               \
            Z80PortWrite(port, value);                                        \
        else                                                                  \
            OutPort(port, value);                                             \
        WATCH();                                                              \
    } while (0)

// R is not kept in a local of its own: it is loop.r_base plus the M1 cycles,
// the instructions started (`counts`) and the other M1 cycles (loop.prefixes).
//
// Nor is the Q latch: `qn` is the number (in `counts`) of the last
// instruction that set the flags, so Q is F when that is the instruction
// that just ended and 0 otherwise. The instruction before a load of the
// locals (number loop.q_load) has its Q in S.q.
#define M1_COUNT() (counts + loop.prefixes)
#define QLATCH(n)                                                             \
    (loop.qn == (n) ? f : (n) == loop.q_load ? uint32_t{S.q} : 0u)
#define SAVE_LOCALS()                                                         \
    do {                                                                      \
        S.pc.w = static_cast<uint16_t>(pc);                                   \
        S.af.b.h = static_cast<uint8_t>(a);                                   \
        S.af.b.l = static_cast<uint8_t>(f);                                   \
        S.q = static_cast<uint8_t>(QLATCH(counts));                           \
        S.r = static_cast<uint8_t>(loop.r_base + M1_COUNT());                 \
    } while (0)
// At `spent` the instruction that just ended was started by DISPATCH after
// the last load of the locals (every load goes on through the boundary), so
// its number is not loop.q_load.
#define SAVE_SPENT()                                                          \
    do {                                                                      \
        S.af.b.h = static_cast<uint8_t>(a);                                   \
        S.af.b.l = static_cast<uint8_t>(f);                                   \
        S.q = static_cast<uint8_t>(loop.qn == counts ? f : 0u);               \
        S.r = static_cast<uint8_t>(loop.r_base + M1_COUNT());                 \
    } while (0)
#define LOAD_LOCALS()                                                         \
    do {                                                                      \
        pc = S.pc.w;                                                          \
        a = S.af.b.h;                                                         \
        f = S.af.b.l;                                                         \
        loop.q_load = counts;                                                 \
        loop.qn = counts - 1;                                                      \
        loop.r_base = S.r - M1_COUNT();                                       \
    } while (0)

// Starts the next instruction: the instruction is counted (which also
// counts its M1 cycle in R), and the opcode goes
// through the plain table. In a slice the instruction is known to start
// below kNearLimit (see `guard`).
#define DISPATCH()                                                            \
    do {                                                                      \
        ++counts;                                                             \
        op = FETCH();                                                         \
        goto* kMain[op];                                                      \
    } while (0)

// Ends an instruction of T T-states. A single step stops here; a slice goes
// on while budget is left.
#define NEXT(T)                                                               \
    do {                                                                      \
        lm -= (T);                                                            \
        if constexpr (kStep) {                                                \
            goto done;                                                        \
        } else {                                                              \
            if (__builtin_expect(lm < 0, 0)) {                                \
                S.pc.w = static_cast<uint16_t>(pc);                           \
                goto spent;                                                   \
            }                                                                 \
            DISPATCH();                                                       \
        }                                                                     \
    } while (0)
// The same for an instruction that has set PC to anywhere: a target at
// kGuardStart or above goes through `guard` first.
#define NEXT_JUMP(T)                                                          \
    do {                                                                      \
        lm -= (T);                                                            \
        if constexpr (kStep) {                                                \
            goto done;                                                        \
        } else {                                                              \
            if (__builtin_expect(lm < 0, 0)) {                                \
                S.pc.w = static_cast<uint16_t>(pc);                           \
                goto spent;                                                   \
            }                                                                 \
            if (__builtin_expect(pc >= kGuardStart, 0)) goto guard;           \
            DISPATCH();                                                       \
        }                                                                     \
    } while (0)
// The same for an instruction that may have set the attention word itself
// (HALT, EI, the ED group, DDCB/FDCB): the next boundary looks at it.
#define NEXT_SLOW(T)                                                          \
    do {                                                                      \
        lm -= (T);                                                            \
        if constexpr (kStep) goto done;                                       \
        goto boundary;                                                        \
    } while (0)
// NEXT_<P>: the end of an instruction of the plain (M) or the DD / FD (X, Y)
// handlers; the indexed ones also count the prefix's M1 cycle and 4 T-states.
#define NEXT_M(T) NEXT(T)
#define NEXT_X(T)                                                             \
    do {                                                                      \
        ++loop.prefixes;                                                      \
        NEXT((T) + 4);                                                        \
    } while (0)
#define NEXT_Y(T) NEXT_X(T)
#define JUMP_M(T) NEXT_JUMP(T)
#define JUMP_X(T)                                                             \
    do {                                                                      \
        ++loop.prefixes;                                                      \
        NEXT_JUMP((T) + 4);                                                   \
    } while (0)
#define JUMP_Y(T) JUMP_X(T)

#define SETF(value) (f = static_cast<uint8_t>(value), loop.qn = counts)

// LD r,r' / LD r,(HL) / LD (HL),r / HALT by destination and source code.
#define LD_CELL(P, d, s)                                                      \
    P##ld##d##s : {                                                           \
        if (d == 6 && s == 6) {                                               \
            S.halted = 1;                                                     \
            loop.prefixes += PFX_##P;                                         \
            NEXT_SLOW(4 + (PFX_##P ? 4 : 0));                                 \
        } else if (s == 6) {                                                  \
            const uint16_t ad = ADDR_##P();                                   \
            RM_##d = RD(ad);                                                  \
            NEXT_##P(7 + DT_##P);                                             \
        } else if (d == 6) {                                                  \
            const uint16_t ad = ADDR_##P();                                   \
            WR(ad, RM_##s);                                                   \
            NEXT_##P(7 + DT_##P);                                             \
        } else {                                                              \
            R##P##_##d = R##P##_##s;                                          \
            NEXT_##P(4);                                                      \
        }                                                                     \
    }
#define LD_ROW(P, d)                                                          \
    LD_CELL(P, d, 0) LD_CELL(P, d, 1) LD_CELL(P, d, 2) LD_CELL(P, d, 3)       \
    LD_CELL(P, d, 4) LD_CELL(P, d, 5) LD_CELL(P, d, 6) LD_CELL(P, d, 7)
#define LD_ROW_T(P, d)                                                        \
    &&P##ld##d##0, &&P##ld##d##1, &&P##ld##d##2, &&P##ld##d##3,               \
    &&P##ld##d##4, &&P##ld##d##5, &&P##ld##d##6, &&P##ld##d##7

// ALU A,r / ALU A,(HL) by operation and source code.
#define ALU_CELL(P, k, s)                                                     \
    P##alu##k##s : {                                                          \
        if (s == 6) {                                                         \
            const uint16_t ad = ADDR_##P();                                   \
            Alu<k>(a, f, RD(ad));                                             \
            loop.qn = counts;                                                      \
            NEXT_##P(7 + DT_##P);                                             \
        } else {                                                              \
            Alu<k>(a, f, R##P##_##s);                                         \
            loop.qn = counts;                                                      \
            NEXT_##P(4);                                                      \
        }                                                                     \
    }
#define ALU_ROW(P, k)                                                         \
    ALU_CELL(P, k, 0) ALU_CELL(P, k, 1) ALU_CELL(P, k, 2) ALU_CELL(P, k, 3)   \
    ALU_CELL(P, k, 4) ALU_CELL(P, k, 5) ALU_CELL(P, k, 6) ALU_CELL(P, k, 7)
#define ALU_ROW_T(P, k)                                                       \
    &&P##alu##k##0, &&P##alu##k##1, &&P##alu##k##2, &&P##alu##k##3,           \
    &&P##alu##k##4, &&P##alu##k##5, &&P##alu##k##6, &&P##alu##k##7

// INC r / DEC r / LD r,n for the real registers (codes 0-3 and 7; H and L
// are in the HL group).
#define REG_GROUP(code, inc, dec, ldn)                                        \
    inc : RM_##code = Inc8(f, RM_##code); loop.qn = counts; NEXT(4);               \
    dec : RM_##code = Dec8(f, RM_##code); loop.qn = counts; NEXT(4);               \
    ldn : RM_##code = FETCH(); NEXT(7);

// The opcodes that name HL, H, L or (HL), once for HL (P = M) and once for
// the index register under a prefix (P = X).
#define HL_GROUP(P, HL)                                                       \
    P##09 : HL.w = Add16(f, HL.w, S.bc.w); loop.qn = counts; NEXT_##P(11);         \
    P##19 : HL.w = Add16(f, HL.w, S.de.w); loop.qn = counts; NEXT_##P(11);         \
    P##29 : HL.w = Add16(f, HL.w, HL.w); loop.qn = counts; NEXT_##P(11);           \
    P##39 : HL.w = Add16(f, HL.w, S.sp.w); loop.qn = counts; NEXT_##P(11);         \
    P##21 : HL.w = FETCH16(); NEXT_##P(10);                                   \
    P##22 : {                                                                 \
        const uint16_t ad = FETCH16();                                        \
        S.wz.w = static_cast<uint16_t>(ad + 1);                               \
        WR16(ad, HL.w);                                                       \
        NEXT_##P(16);                                                         \
    }                                                                         \
    P##2A : {                                                                 \
        const uint16_t ad = FETCH16();                                        \
        S.wz.w = static_cast<uint16_t>(ad + 1);                               \
        HL.w = RD16(ad);                                                      \
        NEXT_##P(16);                                                         \
    }                                                                         \
    P##23 : HL.w++; NEXT_##P(6);                                              \
    P##2B : HL.w--; NEXT_##P(6);                                              \
    P##24 : HL.b.h = Inc8(f, HL.b.h); loop.qn = counts; NEXT_##P(4);               \
    P##25 : HL.b.h = Dec8(f, HL.b.h); loop.qn = counts; NEXT_##P(4);               \
    P##26 : HL.b.h = FETCH(); NEXT_##P(7);                                    \
    P##2C : HL.b.l = Inc8(f, HL.b.l); loop.qn = counts; NEXT_##P(4);               \
    P##2D : HL.b.l = Dec8(f, HL.b.l); loop.qn = counts; NEXT_##P(4);               \
    P##2E : HL.b.l = FETCH(); NEXT_##P(7);                                    \
    P##34 : {                                                                 \
        const uint16_t ad = ADDR_##P();                                       \
        WR(ad, Inc8(f, RD(ad)));                                              \
        loop.qn = counts;                                                          \
        NEXT_##P(11 + DT_##P);                                                \
    }                                                                         \
    P##35 : {                                                                 \
        const uint16_t ad = ADDR_##P();                                       \
        WR(ad, Dec8(f, RD(ad)));                                              \
        loop.qn = counts;                                                          \
        NEXT_##P(11 + DT_##P);                                                \
    }                                                                         \
    P##36 : {  /* the immediate's fetch overlaps the address sum */           \
        const uint16_t ad = ADDR_##P();                                       \
        const uint8_t n = FETCH();                                            \
        WR(ad, n);                                                            \
        NEXT_##P(10 + DT_##P * 5 / 8);                                        \
    }                                                                         \
    P##E1 : HL.w = POP(); NEXT_##P(10);                                       \
    P##E3 : {                                                                 \
        const uint16_t v = static_cast<uint16_t>(                             \
            RDD(S.sp.w) | (RDD(static_cast<uint16_t>(S.sp.w + 1)) << 8));     \
        WRD(static_cast<uint16_t>(S.sp.w + 1), HL.b.h);                       \
        WRD(S.sp.w, HL.b.l);                                                  \
        HL.w = v;                                                             \
        S.wz.w = v;                                                           \
        NEXT_##P(19);                                                         \
    }                                                                         \
    P##E5 : PUSH(HL.w); NEXT_##P(11);                                         \
    P##E9 : pc = HL.w; JUMP_##P(4);                                           \
    P##F9 : S.sp.w = HL.w; NEXT_##P(6);

// Conditional and restart groups of 0xC0-0xFF by condition code.
#define COND_GROUP(c, ret, jp, call)                                          \
    ret : if (Cond<c>(f)) {                                                   \
        pc = POP();                                                           \
        S.wz.w = static_cast<uint16_t>(pc);                                   \
        NEXT_JUMP(11);                                                        \
    }                                                                         \
    NEXT(5);                                                                  \
    jp : {                                                                    \
        const uint16_t ad = FETCH16();                                        \
        S.wz.w = ad;                                                          \
        if (Cond<c>(f)) pc = ad;                                              \
        NEXT_JUMP(10);                                                        \
    }                                                                         \
    call : {                                                                  \
        const uint16_t ad = FETCH16();                                        \
        S.wz.w = ad;                                                          \
        if (Cond<c>(f)) {                                                     \
            PUSH(static_cast<uint16_t>(pc));                                  \
            pc = ad;                                                          \
            NEXT_JUMP(17);                                                    \
        }                                                                     \
        NEXT(10);                                                             \
    }
// CB op: kind K (0 rotate/shift with B its kind, 1 BIT, 2 RES, 3 SET of bit
// B) on operand code C ((HL) for 6).
#define CB_CELL(K, B, C)                                                      \
    cb##K##B##C : {                                                           \
        if (C == 6) {                                                         \
            const uint32_t ad = S.hl.w;                                       \
            uint32_t v = RD(ad);                                              \
            if (K == 1) {                                                     \
                CbBit<B>(f, v, S.wz.b.h);                                     \
                loop.qn = counts;                                                  \
                NEXT(12);                                                     \
            }                                                                 \
            if (K == 0) {                                                     \
                v = CbRotate<B>(f, v);                                        \
                loop.qn = counts;                                                  \
            } else if (K == 2) {                                              \
                v &= ~(1u << B);                                              \
            } else {                                                          \
                v |= 1u << B;                                                 \
            }                                                                 \
            WR(ad, v);                                                        \
            NEXT(15);                                                         \
        } else {                                                              \
            if (K == 1) {                                                     \
                CbBit<B>(f, RM_##C, RM_##C);                                  \
                loop.qn = counts;                                                  \
                NEXT(8);                                                      \
            }                                                                 \
            if (K == 0) {                                                     \
                RM_##C = CbRotate<B>(f, RM_##C);                              \
                loop.qn = counts;                                                  \
            } else if (K == 2) {                                              \
                RM_##C &= ~(1u << B);                                         \
            } else {                                                          \
                RM_##C |= 1u << B;                                            \
            }                                                                 \
            NEXT(8);                                                          \
        }                                                                     \
    }
#define CB_ROW(K, B)                                                          \
    CB_CELL(K, B, 0) CB_CELL(K, B, 1) CB_CELL(K, B, 2) CB_CELL(K, B, 3)       \
    CB_CELL(K, B, 4) CB_CELL(K, B, 5) CB_CELL(K, B, 6) CB_CELL(K, B, 7)
#define CB_BLOCK(K)                                                           \
    CB_ROW(K, 0) CB_ROW(K, 1) CB_ROW(K, 2) CB_ROW(K, 3)                       \
    CB_ROW(K, 4) CB_ROW(K, 5) CB_ROW(K, 6) CB_ROW(K, 7)
#define CB_ROW_T(K, B)                                                        \
    &&cb##K##B##0, &&cb##K##B##1, &&cb##K##B##2, &&cb##K##B##3,               \
    &&cb##K##B##4, &&cb##K##B##5, &&cb##K##B##6, &&cb##K##B##7
#define CB_BLOCK_T(K)                                                         \
    CB_ROW_T(K, 0), CB_ROW_T(K, 1), CB_ROW_T(K, 2), CB_ROW_T(K, 3),           \
    CB_ROW_T(K, 4), CB_ROW_T(K, 5), CB_ROW_T(K, 6), CB_ROW_T(K, 7)

#define JR_COND(label, test)                                                  \
    label : {                                                                 \
        const int8_t d = static_cast<int8_t>(FETCH());                        \
        if (test) {                                                           \
            pc = (pc + d) & 0xFFFF;                                           \
            S.wz.w = static_cast<uint16_t>(pc);                               \
            NEXT_JUMP(12);                                                    \
        }                                                                     \
        NEXT(7);                                                              \
    }
#define ALU_N(label, k)                                                       \
    label : Alu<k>(a, f, FETCH()); loop.qn = counts; NEXT(7);
#define RST(label, target)                                                    \
    label : PUSH(static_cast<uint16_t>(pc));                                  \
    pc = (target);                                                            \
    S.wz.w = (target);                                                        \
    NEXT_JUMP(11);

// The DD / FD table: the indexed forms where an opcode names H, L, HL or
// (HL), the plain handlers elsewhere.
#define INDEX_TABLE(P)                                                        \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,               \
        &&Ipl, &&P##09, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,             \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,               \
        &&Ipl, &&P##19, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,             \
        &&Ipl, &&P##21, &&P##22, &&P##23, &&P##24, &&P##25, &&P##26, &&Ipl,   \
        &&Ipl, &&P##29, &&P##2A, &&P##2B, &&P##2C, &&P##2D, &&P##2E, &&Ipl,   \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&P##34, &&P##35, &&P##36, &&Ipl,         \
        &&Ipl, &&P##39, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,             \
        LD_ROW_T(P, 0), LD_ROW_T(P, 1), LD_ROW_T(P, 2), LD_ROW_T(P, 3),       \
        LD_ROW_T(P, 4), LD_ROW_T(P, 5), LD_ROW_T(P, 6), LD_ROW_T(P, 7),       \
        ALU_ROW_T(P, 0), ALU_ROW_T(P, 1), ALU_ROW_T(P, 2), ALU_ROW_T(P, 3),   \
        ALU_ROW_T(P, 4), ALU_ROW_T(P, 5), ALU_ROW_T(P, 6), ALU_ROW_T(P, 7),   \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,               \
        &&Ipl, &&Ipl, &&Ipl, &&P##CB, &&Ipl, &&Ipl, &&Ipl, &&Ipl,             \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,               \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipf, &&Ipl, &&Ipl,               \
        &&Ipl, &&P##E1, &&Ipl, &&P##E3, &&Ipl, &&P##E5, &&Ipl, &&Ipl,         \
        &&Ipl, &&P##E9, &&Ipl, &&Ipl, &&Ipl, &&Ipf, &&Ipl, &&Ipl,             \
        &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl, &&Ipl,               \
        &&Ipl, &&P##F9, &&Ipl, &&Ipl, &&Ipl, &&Ipf, &&Ipl, &&Ipl,

// What the slice loop keeps outside registers (see M1_COUNT and WATCH).
struct LoopState {
    uint32_t r_base;
    uint32_t prefixes;       // M1 cycles of DD / FD prefixes and of the byte after CB
    uint32_t q_load;
    int pulled;
    int lm;                  // the budget while the loop is between instructions
    uint32_t qn;             // the number (in counts) of the last instruction that set the flags
};
constexpr uint32_t kNearLimit = kZ80KitDirectLimit - 4;
// No instruction takes more than 3 bytes per 10 T-states (LD rr,nn and the
// untaken JP cc / CALL cc are the densest; a prefix adds 1 byte and 4
// T-states), so a run of instructions that changes PC only by stepping over
// its bytes and spends at most GuardBudget(pc) T-states after starting at pc
// only starts instructions below kNearLimit. The slice loop keeps its budget
// within that allowance (the rest waits in loop.pulled) and tests PC only
// after jumps: below kGuardStart the allowance is kGuardBudget.
constexpr int GuardBudget(uint32_t pc) { return static_cast<int>((10 * (kNearLimit - pc) - 1) / 3); }
constexpr uint32_t kGuardStart = 0x1F00;
constexpr int kGuardBudget = GuardBudget(kGuardStart);
static_assert(kGuardBudget > 800, "the allowance below kGuardStart covers several video lines");

inline bool Attention() {
    uint64_t word;
    std::memcpy(&word, &S.halted, sizeof word);
    return word != 0;
}

// Runs from the current state until the budget is used up (kStep: exactly
// one instruction, returning the budget left, negative: overrun; a slice
// keeps that in cycles_left and returns kZ80KitExecDone). The loop
// keeps the budget minus one in `lm`, so that "used up" is its sign.
// kMachine: the context is the machine's own (see z80_kit.machine).
template <bool kStep, bool kMachine = false>
int Run(int budget) {
    // The plain, IX, IY and CB tables in one array, so that one base
    // register reaches all four.
    static void* const kTables[4][256] = {{
        &&o00, &&o01, &&o02, &&o03, &&o04, &&o05, &&o06, &&o07,
        &&o08, &&M09, &&o0A, &&o0B, &&o0C, &&o0D, &&o0E, &&o0F,
        &&o10, &&o11, &&o12, &&o13, &&o14, &&o15, &&o16, &&o17,
        &&o18, &&M19, &&o1A, &&o1B, &&o1C, &&o1D, &&o1E, &&o1F,
        &&o20, &&M21, &&M22, &&M23, &&M24, &&M25, &&M26, &&o27,
        &&o28, &&M29, &&M2A, &&M2B, &&M2C, &&M2D, &&M2E, &&o2F,
        &&o30, &&o31, &&o32, &&o33, &&M34, &&M35, &&M36, &&o37,
        &&o38, &&M39, &&o3A, &&o3B, &&o3C, &&o3D, &&o3E, &&o3F,
        LD_ROW_T(M, 0), LD_ROW_T(M, 1), LD_ROW_T(M, 2), LD_ROW_T(M, 3),
        LD_ROW_T(M, 4), LD_ROW_T(M, 5), LD_ROW_T(M, 6), LD_ROW_T(M, 7),
        ALU_ROW_T(M, 0), ALU_ROW_T(M, 1), ALU_ROW_T(M, 2), ALU_ROW_T(M, 3),
        ALU_ROW_T(M, 4), ALU_ROW_T(M, 5), ALU_ROW_T(M, 6), ALU_ROW_T(M, 7),
        &&oC0, &&oC1, &&oC2, &&oC3, &&oC4, &&oC5, &&oC6, &&oC7,
        &&oC8, &&oC9, &&oCA, &&oCB, &&oCC, &&oCD, &&oCE, &&oCF,
        &&oD0, &&oD1, &&oD2, &&oD3, &&oD4, &&oD5, &&oD6, &&oD7,
        &&oD8, &&oD9, &&oDA, &&oDB, &&oDC, &&oDD, &&oDE, &&oDF,
        &&oE0, &&ME1, &&oE2, &&ME3, &&oE4, &&ME5, &&oE6, &&oE7,
        &&oE8, &&ME9, &&oEA, &&oEB, &&oEC, &&oED, &&oEE, &&oEF,
        &&oF0, &&oF1, &&oF2, &&oF3, &&oF4, &&oF5, &&oF6, &&oF7,
        &&oF8, &&MF9, &&oFA, &&oFB, &&oFC, &&oFD, &&oFE, &&oFF,
    }, {INDEX_TABLE(X)}, {INDEX_TABLE(Y)},
    {CB_BLOCK_T(0), CB_BLOCK_T(1), CB_BLOCK_T(2), CB_BLOCK_T(3)}};
    // (The empty asm makes the compiler keep the array's address as a
    // value in a register, from which it reaches the other three tables.)
    void* const* tables = kTables[0];
    asm("" : "+r"(tables));
    void* const* const kMain = tables;
    void* const* const kIX = tables + 256;
    void* const* const kIY = tables + 512;
    void* const* const kCB = tables + 768;

    static LoopState loop;   // one for the slice loop, one for single steps
    uint8_t* const base = z80_kit.context.base;
    uint64_t pc;             // a full register, so that it indexes base as it is
    uint32_t a, f;
    uint32_t op;
    uint32_t counts = 0;
    // A slice also adds the debt or credit of the last one and marks the Z80
    // running.
    if constexpr (!kStep) {
        S.running = 1;
        budget += S.cycles_left;
    }
    int lm = budget - 1;
    [[maybe_unused]] uint8_t unused8 = 0;
    loop.prefixes = 0;
    LOAD_LOCALS();
    if constexpr (!kStep) goto boundary;
    DISPATCH();

boundary:
    if (lm < 0) goto done;
    if (Attention()) goto slow;
    goto guard;

slow:
    // Between instructions: a reset from a handler, a pending interrupt,
    // HALT, or the marks of EI and LD A,I / LD A,R. (Here and at the end the
    // budget waits in loop.lm, so that the handlers keep it in a register.)
    // What the guard held back belongs to the budget again.
    loop.lm = lm + loop.pulled;
    loop.pulled = 0;
    SAVE_LOCALS();
    if (S.reset_hit) {
        // Whatever the instruction did after the reset is undone and the
        // slice ends.
        ApplyReset();
        LOAD_LOCALS();
        loop.lm = -1;
        goto finish;
    }
    if (S.int_pending) {
        const int t = Z80KitTakeInterrupt();
        if (t) {
            LOAD_LOCALS();
            lm = loop.lm - t;
            goto boundary;
        }
    }
    if (S.halted) {
        // A halted Z80 repeats internal no-ops of 4 T-states, counted in R.
        const int n = (loop.lm + 4) / 4;
        S.r = static_cast<uint8_t>(S.r + n);
        loop.lm -= 4 * n;
        S.ei = 0;
        S.p = 0;
        S.q = 0;
        LOAD_LOCALS();
        goto finish;
    }
    S.ei = 0;
    S.p = 0;
    lm = loop.lm;
    // A pending interrupt that interrupts allow is taken after the next
    // instruction (the one after EI); while they are disabled only EI and
    // RETN/RETI, which end through the boundary, can change that.
    if (S.int_pending && S.iff1) {
        loop.pulled += lm + 1;
        lm = -1;
    }
    goto guard;

guard:
    // Before a run of instructions: the budget is cut to the allowance of
    // PC; an instruction at kNearLimit or above is a single step.
    if constexpr (!kStep) {
        int allowance = kGuardBudget;
        if (__builtin_expect(pc >= kGuardStart, 0)) {
            if (pc >= kNearLimit) goto far;
            allowance = GuardBudget(pc);
        }
        if (__builtin_expect(lm > allowance, 0)) {
            loop.pulled += lm - allowance;
            lm = allowance;
        }
    }
    DISPATCH();

    // ---- 0x00-0x3F
o00: NEXT(4);
o01: S.bc.w = FETCH16(); NEXT(10);
o11: S.de.w = FETCH16(); NEXT(10);
o31: S.sp.w = FETCH16(); NEXT(10);
    // LD (BC),A / LD (DE),A / LD (nn),A: MEMPTR is the address's low byte
    // plus one under A. (Handlers never see MEMPTR, so it is set before the
    // access and nothing of it waits across a handler call.)
o02: {
    const uint32_t ad = S.bc.w;
    S.wz.b.l = static_cast<uint8_t>(ad + 1);
    S.wz.b.h = static_cast<uint8_t>(a);
    WR(ad, a);
    NEXT(7);
}
o12: {
    const uint32_t ad = S.de.w;
    S.wz.b.l = static_cast<uint8_t>(ad + 1);
    S.wz.b.h = static_cast<uint8_t>(a);
    WR(ad, a);
    NEXT(7);
}
o0A: {
    const uint32_t ad = S.bc.w;
    S.wz.w = static_cast<uint16_t>(ad + 1);
    a = RD(ad);
    NEXT(7);
}
o1A: {
    const uint32_t ad = S.de.w;
    S.wz.w = static_cast<uint16_t>(ad + 1);
    a = RD(ad);
    NEXT(7);
}
o32: {
    const uint16_t ad = FETCH16();
    S.wz.b.l = static_cast<uint8_t>(ad + 1);
    S.wz.b.h = static_cast<uint8_t>(a);
    WR(ad, a);
    NEXT(13);
}
o3A: {
    const uint16_t ad = FETCH16();
    S.wz.w = static_cast<uint16_t>(ad + 1);
    a = RD(ad);
    NEXT(13);
}
o03: S.bc.w++; NEXT(6);
o13: S.de.w++; NEXT(6);
o33: S.sp.w++; NEXT(6);
o0B: S.bc.w--; NEXT(6);
o1B: S.de.w--; NEXT(6);
o3B: S.sp.w--; NEXT(6);
    REG_GROUP(0, o04, o05, o06)
    REG_GROUP(1, o0C, o0D, o0E)
    REG_GROUP(2, o14, o15, o16)
    REG_GROUP(3, o1C, o1D, o1E)
    REG_GROUP(7, o3C, o3D, o3E)
o07: a = static_cast<uint8_t>((a << 1) | (a >> 7));  // RLCA
    SETF((f & (SF | ZF | PF)) | (a & (XYF | CF)));
    NEXT(4);
o0F: {  // RRCA
    const uint8_t c = a & 1;
    a = static_cast<uint8_t>((a >> 1) | (c << 7));
    SETF((f & (SF | ZF | PF)) | (a & XYF) | c);
    NEXT(4);
}
o17: {  // RLA
    const uint8_t c = a >> 7;
    a = static_cast<uint8_t>((a << 1) | (f & CF));
    SETF((f & (SF | ZF | PF)) | (a & XYF) | c);
    NEXT(4);
}
o1F: {  // RRA
    const uint8_t c = a & 1;
    a = static_cast<uint8_t>((a >> 1) | ((f & CF) << 7));
    SETF((f & (SF | ZF | PF)) | (a & XYF) | c);
    NEXT(4);
}
o08: {  // EX AF,AF'
    const uint16_t other = S.af_alt.w;
    S.af_alt.w = static_cast<uint16_t>((a << 8) | f);
    a = static_cast<uint8_t>(other >> 8);
    f = static_cast<uint8_t>(other);
    NEXT(4);
}
o10: {  // DJNZ
    const int8_t d = static_cast<int8_t>(FETCH());
    if (--S.bc.b.h) {
        pc = (pc + d) & 0xFFFF;
        S.wz.w = static_cast<uint16_t>(pc);
        NEXT_JUMP(13);
    }
    NEXT(8);
}
    JR_COND(o18, true)
    JR_COND(o20, !(f & ZF))
    JR_COND(o28, f & ZF)
    JR_COND(o30, !(f & CF))
    JR_COND(o38, f & CF)
o27: {  // DAA
    uint8_t diff = 0;
    uint8_t carry = f & CF;
    if ((f & HF) || (a & 0x0F) > 9) diff = 0x06;
    if (carry || a > 0x99) {
        diff |= 0x60;
        carry = CF;
    }
    uint8_t half;
    if (f & NF) {
        half = ((f & HF) && (a & 0x0F) < 6) ? HF : 0;
        a = static_cast<uint8_t>(a - diff);
    } else {
        half = (a & 0x0F) > 9 ? HF : 0;
        a = static_cast<uint8_t>(a + diff);
    }
    SETF(kSZ53P[a] | (f & NF) | carry | half);
    NEXT(4);
}
o2F: a = static_cast<uint8_t>(~a);  // CPL
    SETF((f & (SF | ZF | PF | CF)) | HF | NF | (a & XYF));
    NEXT(4);
o37:  // SCF: X and Y from A, or from A OR F when the last instruction left F alone
    SETF((f & (SF | ZF | PF)) | CF | (((QLATCH(counts - 1) ^ f) | a) & XYF));
    NEXT(4);
o3F:  // CCF
    SETF((f & (SF | ZF | PF)) | ((f & CF) ? HF : 0) | ((f & CF) ^ CF) |
         (((QLATCH(counts - 1) ^ f) | a) & XYF));
    NEXT(4);

    HL_GROUP(M, S.hl)
    HL_GROUP(X, S.ix)
    HL_GROUP(Y, S.iy)

    // ---- 0x40-0xBF
    LD_ROW(M, 0) LD_ROW(M, 1) LD_ROW(M, 2) LD_ROW(M, 3)
    LD_ROW(M, 4) LD_ROW(M, 5) LD_ROW(M, 6) LD_ROW(M, 7)
    LD_ROW(X, 0) LD_ROW(X, 1) LD_ROW(X, 2) LD_ROW(X, 3)
    LD_ROW(X, 4) LD_ROW(X, 5) LD_ROW(X, 6) LD_ROW(X, 7)
    LD_ROW(Y, 0) LD_ROW(Y, 1) LD_ROW(Y, 2) LD_ROW(Y, 3)
    LD_ROW(Y, 4) LD_ROW(Y, 5) LD_ROW(Y, 6) LD_ROW(Y, 7)
    ALU_ROW(M, 0) ALU_ROW(M, 1) ALU_ROW(M, 2) ALU_ROW(M, 3)
    ALU_ROW(M, 4) ALU_ROW(M, 5) ALU_ROW(M, 6) ALU_ROW(M, 7)
    ALU_ROW(X, 0) ALU_ROW(X, 1) ALU_ROW(X, 2) ALU_ROW(X, 3)
    ALU_ROW(X, 4) ALU_ROW(X, 5) ALU_ROW(X, 6) ALU_ROW(X, 7)
    ALU_ROW(Y, 0) ALU_ROW(Y, 1) ALU_ROW(Y, 2) ALU_ROW(Y, 3)
    ALU_ROW(Y, 4) ALU_ROW(Y, 5) ALU_ROW(Y, 6) ALU_ROW(Y, 7)

    // ---- 0xC0-0xFF
    COND_GROUP(0, oC0, oC2, oC4)
    COND_GROUP(1, oC8, oCA, oCC)
    COND_GROUP(2, oD0, oD2, oD4)
    COND_GROUP(3, oD8, oDA, oDC)
    COND_GROUP(4, oE0, oE2, oE4)
    COND_GROUP(5, oE8, oEA, oEC)
    COND_GROUP(6, oF0, oF2, oF4)
    COND_GROUP(7, oF8, oFA, oFC)
    ALU_N(oC6, 0)
    ALU_N(oCE, 1)
    ALU_N(oD6, 2)
    ALU_N(oDE, 3)
    ALU_N(oE6, 4)
    ALU_N(oEE, 5)
    ALU_N(oF6, 6)
    ALU_N(oFE, 7)
    RST(oC7, 0x00)
    RST(oCF, 0x08)
    RST(oD7, 0x10)
    RST(oDF, 0x18)
    RST(oE7, 0x20)
    RST(oEF, 0x28)
    RST(oF7, 0x30)
    RST(oFF, 0x38)
oC9: pc = POP();
    S.wz.w = static_cast<uint16_t>(pc);
    NEXT_JUMP(10);
oC1: S.bc.w = POP(); NEXT(10);
oD1: S.de.w = POP(); NEXT(10);
oF1: {
    const uint16_t v = POP();
    a = static_cast<uint8_t>(v >> 8);
    f = static_cast<uint8_t>(v);
    NEXT(10);
}
oC5: PUSH(S.bc.w); NEXT(11);
oD5: PUSH(S.de.w); NEXT(11);
oF5: PUSH(static_cast<uint16_t>((a << 8) | f)); NEXT(11);
oC3: pc = FETCH16();
    S.wz.w = static_cast<uint16_t>(pc);
    NEXT_JUMP(10);
oCD: {
    const uint16_t ad = FETCH16();
    S.wz.w = ad;
    PUSH(static_cast<uint16_t>(pc));
    pc = ad;
    NEXT_JUMP(17);
}
oD3: {
    const uint8_t n = FETCH();
    S.wz.b.l = static_cast<uint8_t>(n + 1);
    S.wz.b.h = static_cast<uint8_t>(a);
    POUT(static_cast<uint16_t>((a << 8) | n), a);
    NEXT(11);
}
oDB: {
    const uint16_t port = static_cast<uint16_t>((a << 8) | FETCH());
    S.wz.w = static_cast<uint16_t>(port + 1);
    a = PIN(port);
    NEXT(11);
}
oD9:
    std::swap(S.bc.w, S.bc_alt.w);
    std::swap(S.de.w, S.de_alt.w);
    std::swap(S.hl.w, S.hl_alt.w);
    NEXT(4);
oEB: std::swap(S.de.w, S.hl.w); NEXT(4);
oF3: S.iff1 = S.iff2 = 0; NEXT(4);
oFB:  // the mark holds interrupts until after the next instruction
    S.iff1 = S.iff2 = 1;
    S.ei = 1;
    NEXT_SLOW(4);
oCB:  // the second opcode byte is an M1 cycle too
    ++loop.prefixes;
    op = FETCH();
    goto* kCB[op];
    CB_BLOCK(0) CB_BLOCK(1) CB_BLOCK(2) CB_BLOCK(3)
oED: {
    SAVE_LOCALS();
    const int t = ExecED();
    LOAD_LOCALS();
    NEXT_SLOW(t);
}
    // DD / FD: the next byte through the IX or IY table. The prefix's own M1
    // cycle (4 T-states, one R count) is charged by the handler it selects.
oDD:
    op = FETCH();
    goto* kIX[op];
oFD:
    op = FETCH();
    goto* kIY[op];
Ipl:
    // A prefix before an opcode that names no HL: the plain handler.
    ++loop.prefixes;
    lm -= 4;
    goto* kMain[op];
XCB: {
    ++loop.prefixes;
    SAVE_LOCALS();
    const int t = ExecIndexedCB(S.ix.w);
    LOAD_LOCALS();
    NEXT_SLOW(t);
}
YCB: {
    ++loop.prefixes;
    SAVE_LOCALS();
    const int t = ExecIndexedCB(S.iy.w);
    LOAD_LOCALS();
    NEXT_SLOW(t);
}
Ipf:
    // A prefix followed by another prefix (or by ED) acts alone as a 4-T
    // no-op; the following byte starts the next instruction.
    pc = (pc - 1) & 0xFFFF;
    NEXT(4);

far: __attribute__((unused));
    // An instruction that starts at kNearLimit or above: one single step.
    if constexpr (!kStep) {
        SAVE_LOCALS();
        const int t = -Run<true>(0);
        ++counts;
        LOAD_LOCALS();
        NEXT_SLOW(t);
    }
    goto done;

spent: __attribute__((unused));
    // The budget ran out at the end of an instruction, which left PC in S
    // (so that the handlers need not keep it in the register `done` wants).
    // Unless the guard or a handler call held budget back, or a handler
    // reset the Z80, the slice ends here.
    if constexpr (!kStep) {
        if (__builtin_expect(loop.pulled == 0 && !S.reset_hit, 1)) {
            SAVE_SPENT();
            S.instructions += counts;
            S.cycles_left = lm + 1;
            S.running = 0;
            return static_cast<int>(kZ80KitExecDone);
        }
    }
    pc = S.pc.w;
done:
    if (loop.pulled) {
        lm += loop.pulled;
        loop.pulled = 0;
        if constexpr (!kStep) {
            if (lm >= 0) goto boundary;
        }
    }
    loop.lm = lm;
    SAVE_LOCALS();
finish:
    if constexpr (!kStep) {
        if (S.reset_hit) {
            ApplyReset();
            loop.lm = -1;
        }
        S.instructions += counts;
        S.cycles_left = loop.lm + 1;
        S.running = 0;
        return static_cast<int>(kZ80KitExecDone);
    }
    return loop.lm + 1;
}

#undef RM_0
#undef RM_1
#undef RM_2
#undef RM_3
#undef RM_4
#undef RM_5
#undef RM_6
#undef RM_7
#undef RX_0
#undef RX_1
#undef RX_2
#undef RX_3
#undef RX_4
#undef RX_5
#undef RX_6
#undef RX_7
#undef RY_0
#undef RY_1
#undef RY_2
#undef RY_3
#undef RY_4
#undef RY_5
#undef RY_6
#undef RY_7
#undef ADDR_INDEX
#undef ADDR_Y
#undef DT_Y
#undef INDEX_TABLE
#undef ADDR_M
#undef ADDR_X
#undef DT_M
#undef DT_X
#undef FETCH
#undef FETCH16
#undef PLAIN_R_END
#undef PLAIN_R
#undef PLAIN_W_END
#undef PLAIN_W
#undef SAVE_LOCALS
#undef SAVE_SPENT
#undef M1_COUNT
#undef LOAD_LOCALS
#undef DISPATCH
#undef NEXT
#undef NEXT_JUMP
#undef JUMP_M
#undef JUMP_X
#undef JUMP_Y
#undef SETF
#undef LD_CELL
#undef LD_ROW
#undef LD_ROW_T
#undef ALU_CELL
#undef ALU_ROW
#undef ALU_ROW_T
#undef REG_GROUP
#undef HL_GROUP
#undef COND_GROUP
#undef JR_COND
#undef CB_CELL
#undef CB_ROW
#undef CB_BLOCK
#undef CB_ROW_T
#undef CB_BLOCK_T
#undef ALU_N
#undef RST

}  // namespace

void Z80KitInit() {}

uint8_t Z80KitGetR() { return GetR(); }

void Z80KitSetR(uint8_t value) {
    S.r = value;
    S.r7 = value;
}

void Z80KitSetContext(const Z80Context* context) {
    z80_kit.context = *context;
    const Z80MemoryRange* r = context->mem_read;
    const bool listed_r = r && (r->low & 0xFFFF) != 0xFFFF && r->low == 0;
    const bool whole_r = listed_r && r->high >= 0xFFFF && r->handler;
    z80_kit.whole_read = whole_r ? reinterpret_cast<Z80MemReadHandler>(r->handler) : nullptr;
    z80_kit.whole_read_entry = whole_r ? r : nullptr;
    const Z80MemoryRange* w = context->mem_write;
    const bool listed_w = w && (w->low & 0xFFFF) != 0xFFFF && w->low == 0;
    const bool whole_w = listed_w && w->high >= 0xFFFF && w->handler;
    z80_kit.whole_write = whole_w ? reinterpret_cast<Z80MemWriteHandler>(w->handler) : nullptr;
    z80_kit.whole_write_entry = whole_w ? w : nullptr;

    // Plain memory at the bottom of the address space: a first entry from 0
    // without a handler, or the machine's own handlers, which answer the
    // 8 KB RAM at base below 0x2000 with nothing else happening.
    const bool machine = context->base && context->base == z80.ram;
    z80_kit.read_plain = nullptr;
    z80_kit.read_plain_end = 0;
    if (listed_r && !r->handler && r->host) {
        z80_kit.read_plain = static_cast<const uint8_t*>(r->host);
        z80_kit.read_plain_end = r->high >= 0xFFFF ? 0x10000 : r->high + 1;
    } else if (whole_r && machine && z80_kit.whole_read == &Z80MemRead) {
        z80_kit.read_plain = context->base;
        z80_kit.read_plain_end = kZ80RamSize;
    }
    z80_kit.write_plain = nullptr;
    z80_kit.write_plain_end = 0;
    if (listed_w && !w->handler && w->host) {
        z80_kit.write_plain = static_cast<uint8_t*>(w->host);
        z80_kit.write_plain_end = w->high >= 0xFFFF ? 0x10000 : w->high + 1;
    } else if (whole_w && machine && z80_kit.whole_write == &Z80MemWrite) {
        z80_kit.write_plain = context->base;
        z80_kit.write_plain_end = kZ80RamSize;
    }

    const Z80PortRange* pr = context->port_read;
    const Z80PortRange* pw = context->port_write;
    z80_kit.machine = machine && z80_kit.read_plain == context->base && z80_kit.write_plain == context->base &&
                      pr && pr->low == 0 && pr->high >= 0xFF && pr->handler == reinterpret_cast<void*>(&Z80PortRead) &&
                      pw && pw->low == 0 && pw->high >= 0xFF && pw->handler == reinterpret_cast<void*>(&Z80PortWrite);

    std::memcpy(&z80_kit.regs, context->kit_state, sizeof z80_kit.regs);
    z80_kit.regs.running = 0;
    z80_kit.regs.reset_hit = 0;
}

void Z80KitReset() {
    ApplyReset();
    if (S.running) S.reset_hit = 1;
}

int Z80KitStep() {
    if (S.halted) {
        IncR();
        S.ei = 0;
        S.p = 0;
        S.q = 0;
        return 4;
    }
    S.ei = 0;
    S.p = 0;
    return -Run<true>(0);
}

int Z80KitTakeInterrupt() {
    if (!S.int_pending || !S.iff1 || S.ei) return 0;
    S.int_pending = 0;
    S.halted = 0;
    // An interrupt taken right after LD A,I / LD A,R finds P/V cleared.
    if (S.p) F() = static_cast<uint8_t>(F() & ~PF);
    S.p = 0;
    S.q = 0;
    S.iff1 = S.iff2 = 0;
    IncR();
    Push(S.pc.w);
    if (S.im == 2) {
        const uint16_t vector = static_cast<uint16_t>((S.i << 8) | S.int_bus);
        const uint8_t lo = ReadDirect(vector);
        const uint8_t hi = ReadDirect(static_cast<uint16_t>(vector + 1));
        S.pc.w = static_cast<uint16_t>(lo | (hi << 8));
        S.wz.w = S.pc.w;
        return 19;
    }
    // Modes 0 and 1 both go to 0x38.
    S.pc.w = 0x38;
    S.wz.w = 0x38;
    return 13;
}

uint32_t Z80KitExec(int budget) {
    // The slice loop keeps cycles_left and the running mark itself and
    // returns kZ80KitExecDone.
    return static_cast<uint32_t>(z80_kit.machine ? Run<false, true>(budget) : Run<false>(budget));
}

uint32_t Z80KitInterrupt(int bus_byte) {
    S.int_pending = 1;
    S.int_bus = static_cast<uint8_t>(bus_byte);
    S.halted = 0;
    if (!S.running) S.cycles_left -= Z80KitTakeInterrupt();
    return kZ80KitExecDone;
}