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

// Base T-states of the unprefixed opcodes; conditional instructions hold
// their not-taken count, the (HL) forms the (HL) count. CB and ED are
// counted by their own decoders.
constexpr std::array<uint8_t, 256> kCycles = {
    //   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 10, 7, 6, 4, 4, 7, 4, 4, 11, 7, 6, 4, 4, 7, 4,          // 0x00
    8, 10, 7, 6, 4, 4, 7, 4, 12, 11, 7, 6, 4, 4, 7, 4,         // 0x10
    7, 10, 16, 6, 4, 4, 7, 4, 7, 11, 16, 6, 4, 4, 7, 4,        // 0x20
    7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6, 4, 4, 7, 4,     // 0x30
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x40
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x50
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x60
    7, 7, 7, 7, 7, 7, 4, 7, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x70
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x80
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0x90
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0xA0
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,            // 0xB0
    5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, 0, 10, 17, 7, 11, // 0xC0
    5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, 0, 7, 11,  // 0xD0
    5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4, 10, 0, 7, 11,   // 0xE0
    5, 10, 10, 4, 10, 11, 7, 11, 5, 6, 10, 4, 10, 0, 7, 11,    // 0xF0
};

// The Q latch of the instruction before the one executing (SCF and CCF read
// it); S.q itself is cleared as an instruction starts and takes every flag
// value the instruction writes.
uint8_t q_prev;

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

uint8_t ReadData(uint16_t address) {
    if (z80_kit.whole_read) return static_cast<uint8_t>(z80_kit.whole_read(address, z80_kit.whole_read_entry));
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

void WriteData(uint16_t address, uint8_t value) {
    if (z80_kit.whole_write) {
        z80_kit.whole_write(address, value, z80_kit.whole_write_entry);
        return;
    }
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

inline void Add8(uint32_t v, uint32_t carry) {
    const uint32_t a = A();
    const uint32_t r = a + v + carry;
    SetF(static_cast<uint8_t>(kSZ53[r & 0xFF] | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) |
                              ((((a ^ ~v) & (a ^ r)) & 0x80) >> 5)));
    A() = static_cast<uint8_t>(r);
}
inline void Sub8(uint32_t v, uint32_t carry) {
    const uint32_t a = A();
    const uint32_t r = a - v - carry;
    SetF(static_cast<uint8_t>(kSZ53[r & 0xFF] | NF | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) |
                              ((((a ^ v) & (a ^ r)) & 0x80) >> 5)));
    A() = static_cast<uint8_t>(r);
}
inline void Cp8(uint32_t v) {
    const uint32_t a = A();
    const uint32_t r = a - v;
    SetF(static_cast<uint8_t>((kSZ53[r & 0xFF] & ~XYF) | (v & XYF) | NF | ((r >> 8) & CF) |
                              ((a ^ v ^ r) & HF) | ((((a ^ v) & (a ^ r)) & 0x80) >> 5)));
}
inline void Alu(int kind, uint8_t v) {
    switch (kind) {
        case 0: Add8(v, 0); break;
        case 1: Add8(v, F() & CF); break;
        case 2: Sub8(v, 0); break;
        case 3: Sub8(v, F() & CF); break;
        case 4: A() &= v; SetF(kSZ53P[A()] | HF); break;
        case 5: A() ^= v; SetF(kSZ53P[A()]); break;
        case 6: A() |= v; SetF(kSZ53P[A()]); break;
        default: Cp8(v); break;
    }
}
inline uint8_t Inc8(uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v + 1);
    SetF(static_cast<uint8_t>((F() & CF) | kSZ53[r] | ((v ^ r) & HF) | (r == 0x80 ? PF : 0)));
    return r;
}
inline uint8_t Dec8(uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v - 1);
    SetF(static_cast<uint8_t>((F() & CF) | NF | kSZ53[r] | ((v ^ r) & HF) | (r == 0x7F ? PF : 0)));
    return r;
}
inline uint16_t Add16(uint16_t x, uint16_t v) {
    const uint32_t r = static_cast<uint32_t>(x) + v;
    S.wz.w = static_cast<uint16_t>(x + 1);
    SetF(static_cast<uint8_t>((F() & (SF | ZF | PF)) | ((r >> 16) & CF) | (((x ^ v ^ r) >> 8) & HF) |
                              ((r >> 8) & XYF)));
    return static_cast<uint16_t>(r);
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

inline bool Condition(int c) {
    const uint8_t f = F();
    switch (c) {
        case 0: return !(f & ZF);
        case 1: return f & ZF;
        case 2: return !(f & CF);
        case 3: return f & CF;
        case 4: return !(f & PF);
        case 5: return f & PF;
        case 6: return !(f & SF);
        default: return f & SF;
    }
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

template <int M>
inline Z80Pair& IndexPair() {
    if constexpr (M == 0) return S.hl;
    else if constexpr (M == 1) return S.ix;
    else return S.iy;
}

// Registers by code with H and L replaced by the index halves under a prefix.
template <int M>
inline uint8_t& RegX(int code) {
    if constexpr (M != 0) {
        if (code == 4) return IndexPair<M>().b.h;
        if (code == 5) return IndexPair<M>().b.l;
    }
    return Reg8(code);
}

// The address of an (HL) / (IX+d) / (IY+d) operand; fetches the displacement
// under a prefix and sets MEMPTR to the sum.
template <int M>
inline uint16_t OperandAddress() {
    if constexpr (M == 0) {
        return S.hl.w;
    } else {
        const int8_t d = static_cast<int8_t>(Fetch8());
        const uint16_t address = static_cast<uint16_t>(IndexPair<M>().w + d);
        S.wz.w = address;
        return address;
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

int ExecCB() {
    const uint8_t op = FetchM1();
    const int code = op & 7;
    const int bit = (op >> 3) & 7;
    const int kind = op >> 6;
    if (code == 6) {
        const uint16_t address = S.hl.w;
        uint8_t v = ReadData(address);
        if (kind == 1) {
            BitTest(v, bit, S.wz.b.h);
            return 12;
        }
        if (kind == 0) v = Rotate(bit, v);
        else if (kind == 2) v = static_cast<uint8_t>(v & ~(1 << bit));
        else v = static_cast<uint8_t>(v | (1 << bit));
        WriteData(address, v);
        return 15;
    }
    uint8_t& reg = Reg8(code);
    if (kind == 0) reg = Rotate(bit, reg);
    else if (kind == 1) BitTest(reg, bit, reg);
    else if (kind == 2) reg = static_cast<uint8_t>(reg & ~(1 << bit));
    else reg = static_cast<uint8_t>(reg | (1 << bit));
    return 8;
}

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
                A() = 0;
                Sub8(v, 0);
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

// ---- unprefixed and DD/FD-prefixed opcodes ------------------------------------

// LD r,r' / LD r,(HL) / LD (HL),r / HALT, one instance per opcode so that
// the registers are fixed at compile time.
template <int M, int OP>
inline int LoadOp(int t) {
    constexpr int kDisp = M ? 8 : 0;
    constexpr int dst = (OP >> 3) & 7;
    constexpr int src = OP & 7;
    if constexpr (OP == 0x76) {
        S.halted = 1;
        return t;
    } else if constexpr (src == 6) {
        Reg8(dst) = ReadData(OperandAddress<M>());
        return t + kDisp;
    } else if constexpr (dst == 6) {
        const uint16_t address = OperandAddress<M>();
        WriteData(address, Reg8(src));
        return t + kDisp;
    } else {
        RegX<M>(dst) = RegX<M>(src);
        return t;
    }
}

// ALU A,r / ALU A,(HL), one instance per opcode.
template <int M, int OP>
inline int AluOp(int t) {
    constexpr int kDisp = M ? 8 : 0;
    constexpr int src = OP & 7;
    if constexpr (src == 6) {
        Alu((OP >> 3) & 7, ReadData(OperandAddress<M>()));
        return t + kDisp;
    } else {
        Alu((OP >> 3) & 7, RegX<M>(src));
        return t;
    }
}

#define Z80_CASE8(base, op_fn)                          \
    case (base) + 0: return op_fn<M, (base) + 0>(t);    \
    case (base) + 1: return op_fn<M, (base) + 1>(t);    \
    case (base) + 2: return op_fn<M, (base) + 2>(t);    \
    case (base) + 3: return op_fn<M, (base) + 3>(t);    \
    case (base) + 4: return op_fn<M, (base) + 4>(t);    \
    case (base) + 5: return op_fn<M, (base) + 5>(t);    \
    case (base) + 6: return op_fn<M, (base) + 6>(t);    \
    case (base) + 7: return op_fn<M, (base) + 7>(t);

template <int M>
int ExecMain(uint8_t op) {
    constexpr int kPrefix = M ? 4 : 0;     // the prefix's own M1 cycle
    constexpr int kDisp = M ? 8 : 0;       // displacement fetch and address sum
    Z80Pair& xy = IndexPair<M>();
    int t = kCycles[op] + kPrefix;

    switch (op) {
        Z80_CASE8(0x40, LoadOp)
        Z80_CASE8(0x48, LoadOp)
        Z80_CASE8(0x50, LoadOp)
        Z80_CASE8(0x58, LoadOp)
        Z80_CASE8(0x60, LoadOp)
        Z80_CASE8(0x68, LoadOp)
        Z80_CASE8(0x70, LoadOp)
        Z80_CASE8(0x78, LoadOp)
        Z80_CASE8(0x80, AluOp)
        Z80_CASE8(0x88, AluOp)
        Z80_CASE8(0x90, AluOp)
        Z80_CASE8(0x98, AluOp)
        Z80_CASE8(0xA0, AluOp)
        Z80_CASE8(0xA8, AluOp)
        Z80_CASE8(0xB0, AluOp)
        Z80_CASE8(0xB8, AluOp)
        case 0x00: return t;
        case 0x01: S.bc.w = Fetch16(); return t;
        case 0x11: S.de.w = Fetch16(); return t;
        case 0x21: xy.w = Fetch16(); return t;
        case 0x31: S.sp.w = Fetch16(); return t;
        case 0x02:
        case 0x12: {
            const uint16_t address = op == 0x02 ? S.bc.w : S.de.w;
            WriteData(address, A());
            S.wz.w = static_cast<uint16_t>(((address + 1) & 0xFF) | (A() << 8));
            return t;
        }
        case 0x0A:
        case 0x1A: {
            const uint16_t address = op == 0x0A ? S.bc.w : S.de.w;
            A() = ReadData(address);
            S.wz.w = static_cast<uint16_t>(address + 1);
            return t;
        }
        case 0x22: {
            const uint16_t address = Fetch16();
            WriteData16(address, xy.w);
            S.wz.w = static_cast<uint16_t>(address + 1);
            return t;
        }
        case 0x2A: {
            const uint16_t address = Fetch16();
            xy.w = ReadData16(address);
            S.wz.w = static_cast<uint16_t>(address + 1);
            return t;
        }
        case 0x32: {
            const uint16_t address = Fetch16();
            WriteData(address, A());
            S.wz.w = static_cast<uint16_t>(((address + 1) & 0xFF) | (A() << 8));
            return t;
        }
        case 0x3A: {
            const uint16_t address = Fetch16();
            A() = ReadData(address);
            S.wz.w = static_cast<uint16_t>(address + 1);
            return t;
        }
        case 0x03: S.bc.w++; return t;
        case 0x13: S.de.w++; return t;
        case 0x23: xy.w++; return t;
        case 0x33: S.sp.w++; return t;
        case 0x0B: S.bc.w--; return t;
        case 0x1B: S.de.w--; return t;
        case 0x2B: xy.w--; return t;
        case 0x3B: S.sp.w--; return t;
        case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {
            uint8_t& reg = RegX<M>((op >> 3) & 7);
            reg = Inc8(reg);
            return t;
        }
        case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {
            uint8_t& reg = RegX<M>((op >> 3) & 7);
            reg = Dec8(reg);
            return t;
        }
        case 0x34: {
            const uint16_t address = OperandAddress<M>();
            WriteData(address, Inc8(ReadData(address)));
            return t + kDisp;
        }
        case 0x35: {
            const uint16_t address = OperandAddress<M>();
            WriteData(address, Dec8(ReadData(address)));
            return t + kDisp;
        }
        case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:
            RegX<M>((op >> 3) & 7) = Fetch8();
            return t;
        case 0x36: {
            const uint16_t address = OperandAddress<M>();
            WriteData(address, Fetch8());
            return t + (M ? 5 : 0);
        }
        case 0x07: {  // RLCA
            const uint8_t a = static_cast<uint8_t>((A() << 1) | (A() >> 7));
            A() = a;
            SetF(static_cast<uint8_t>((F() & (SF | ZF | PF)) | (a & (XYF | CF))));
            return t;
        }
        case 0x0F: {  // RRCA
            const uint8_t c = A() & 1;
            const uint8_t a = static_cast<uint8_t>((A() >> 1) | (c << 7));
            A() = a;
            SetF(static_cast<uint8_t>((F() & (SF | ZF | PF)) | (a & XYF) | c));
            return t;
        }
        case 0x17: {  // RLA
            const uint8_t c = A() >> 7;
            const uint8_t a = static_cast<uint8_t>((A() << 1) | (F() & CF));
            A() = a;
            SetF(static_cast<uint8_t>((F() & (SF | ZF | PF)) | (a & XYF) | c));
            return t;
        }
        case 0x1F: {  // RRA
            const uint8_t c = A() & 1;
            const uint8_t a = static_cast<uint8_t>((A() >> 1) | ((F() & CF) << 7));
            A() = a;
            SetF(static_cast<uint8_t>((F() & (SF | ZF | PF)) | (a & XYF) | c));
            return t;
        }
        case 0x08: std::swap(S.af.w, S.af_alt.w); return t;
        case 0x09: xy.w = Add16(xy.w, S.bc.w); return t;
        case 0x19: xy.w = Add16(xy.w, S.de.w); return t;
        case 0x29: xy.w = Add16(xy.w, xy.w); return t;
        case 0x39: xy.w = Add16(xy.w, S.sp.w); return t;
        case 0x10: {  // DJNZ
            const int8_t d = static_cast<int8_t>(Fetch8());
            if (--S.bc.b.h) {
                S.pc.w = static_cast<uint16_t>(S.pc.w + d);
                S.wz.w = S.pc.w;
                return t + 5;
            }
            return t;
        }
        case 0x18: {
            const int8_t d = static_cast<int8_t>(Fetch8());
            S.pc.w = static_cast<uint16_t>(S.pc.w + d);
            S.wz.w = S.pc.w;
            return t;
        }
        case 0x20: case 0x28: case 0x30: case 0x38: {
            const int8_t d = static_cast<int8_t>(Fetch8());
            if (Condition((op >> 3) & 3)) {
                S.pc.w = static_cast<uint16_t>(S.pc.w + d);
                S.wz.w = S.pc.w;
                return t + 5;
            }
            return t;
        }
        case 0x27: {  // DAA
            const uint8_t a = A();
            const uint8_t f = F();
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
                A() = static_cast<uint8_t>(a - diff);
            } else {
                half = (a & 0x0F) > 9 ? HF : 0;
                A() = static_cast<uint8_t>(a + diff);
            }
            SetF(static_cast<uint8_t>(kSZ53P[A()] | (f & NF) | carry | half));
            return t;
        }
        case 0x2F:  // CPL
            A() = static_cast<uint8_t>(~A());
            SetF(static_cast<uint8_t>((F() & (SF | ZF | PF | CF)) | HF | NF | (A() & XYF)));
            return t;
        case 0x37: {  // SCF: X and Y from A, or from A OR F when the last instruction left F alone
            const uint8_t f = F();
            SetF(static_cast<uint8_t>((f & (SF | ZF | PF)) | CF | (((q_prev ^ f) | A()) & XYF)));
            return t;
        }
        case 0x3F: {  // CCF
            const uint8_t f = F();
            SetF(static_cast<uint8_t>((f & (SF | ZF | PF)) | ((f & CF) ? HF : 0) | ((f & CF) ^ CF) |
                                      (((q_prev ^ f) | A()) & XYF)));
            return t;
        }
        case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
            if (Condition((op >> 3) & 7)) {
                S.pc.w = Pop();
                S.wz.w = S.pc.w;
                return t + 6;
            }
            return t;
        case 0xC9:
            S.pc.w = Pop();
            S.wz.w = S.pc.w;
            return t;
        case 0xC1: S.bc.w = Pop(); return t;
        case 0xD1: S.de.w = Pop(); return t;
        case 0xE1: xy.w = Pop(); return t;
        case 0xF1: S.af.w = Pop(); return t;
        case 0xC5: Push(S.bc.w); return t;
        case 0xD5: Push(S.de.w); return t;
        case 0xE5: Push(xy.w); return t;
        case 0xF5: Push(S.af.w); return t;
        case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
            const uint16_t address = Fetch16();
            S.wz.w = address;
            if (Condition((op >> 3) & 7)) S.pc.w = address;
            return t;
        }
        case 0xC3: {
            const uint16_t address = Fetch16();
            S.wz.w = address;
            S.pc.w = address;
            return t;
        }
        case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
            const uint16_t address = Fetch16();
            S.wz.w = address;
            if (Condition((op >> 3) & 7)) {
                Push(S.pc.w);
                S.pc.w = address;
                return t + 7;
            }
            return t;
        }
        case 0xCD: {
            const uint16_t address = Fetch16();
            S.wz.w = address;
            Push(S.pc.w);
            S.pc.w = address;
            return t;
        }
        case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
            Alu((op >> 3) & 7, Fetch8());
            return t;
        case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
            Push(S.pc.w);
            S.pc.w = op & 0x38;
            S.wz.w = S.pc.w;
            return t;
        case 0xCB:
            if constexpr (M == 0) return ExecCB();
            else return ExecIndexedCB(xy.w);
        case 0xD3: {
            const uint8_t n = Fetch8();
            OutPort(static_cast<uint16_t>((A() << 8) | n), A());
            S.wz.w = static_cast<uint16_t>(((n + 1) & 0xFF) | (A() << 8));
            return t;
        }
        case 0xDB: {
            const uint8_t n = Fetch8();
            const uint16_t port = static_cast<uint16_t>((A() << 8) | n);
            A() = InPort(port);
            S.wz.w = static_cast<uint16_t>(port + 1);
            return t;
        }
        case 0xD9:
            std::swap(S.bc.w, S.bc_alt.w);
            std::swap(S.de.w, S.de_alt.w);
            std::swap(S.hl.w, S.hl_alt.w);
            return t;
        case 0xE3: {  // EX (SP),HL/IX/IY
            const uint16_t v = static_cast<uint16_t>(ReadDirect(S.sp.w) |
                                                     (ReadDirect(static_cast<uint16_t>(S.sp.w + 1)) << 8));
            WriteDirect(static_cast<uint16_t>(S.sp.w + 1), xy.b.h);
            WriteDirect(S.sp.w, xy.b.l);
            xy.w = v;
            S.wz.w = v;
            return t;
        }
        case 0xE9: S.pc.w = xy.w; return t;
        case 0xEB: std::swap(S.de.w, S.hl.w); return t;
        case 0xF3:
            S.iff1 = S.iff2 = 0;
            return t;
        case 0xFB:
            S.iff1 = S.iff2 = 1;
            S.ei = 1;
            return t;
        case 0xF9: S.sp.w = xy.w; return t;
        case 0xDD:
            if constexpr (M == 0) return ExecMain<1>(FetchM1());
            break;
        case 0xFD:
            if constexpr (M == 0) return ExecMain<2>(FetchM1());
            break;
        case 0xED:
            if constexpr (M == 0) return ExecED();
            break;
        default:
            break;
    }
    // A prefix followed by another prefix (or by ED) acts alone as a 4-T
    // no-op; the following byte starts the next instruction.
    S.pc.w--;
    DecR();
    return 4;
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
    const bool whole_r = r && (r->low & 0xFFFF) != 0xFFFF && r->low == 0 && r->high >= 0xFFFF && r->handler;
    z80_kit.whole_read = whole_r ? reinterpret_cast<Z80MemReadHandler>(r->handler) : nullptr;
    z80_kit.whole_read_entry = whole_r ? r : nullptr;
    const Z80MemoryRange* w = context->mem_write;
    const bool whole_w = w && (w->low & 0xFFFF) != 0xFFFF && w->low == 0 && w->high >= 0xFFFF && w->handler;
    z80_kit.whole_write = whole_w ? reinterpret_cast<Z80MemWriteHandler>(w->handler) : nullptr;
    z80_kit.whole_write_entry = whole_w ? w : nullptr;
    std::memcpy(&z80_kit.regs, context->kit_state, sizeof z80_kit.regs);
    z80_kit.regs.running = 0;
    z80_kit.regs.reset_hit = 0;
}

void Z80KitReset() {
    ApplyReset();
    if (S.running) S.reset_hit = 1;
}

namespace {

// One instruction of a Z80 that is not halted.
inline int StepRunning() {
    q_prev = S.q;
    S.q = 0;
    S.ei = 0;
    S.p = 0;
    return ExecMain<0>(FetchM1());
}

}  // namespace

int Z80KitStep() {
    if (S.halted) {
        IncR();
        S.ei = 0;
        S.p = 0;
        S.q = 0;
        return 4;
    }
    return StepRunning();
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

__attribute__((flatten)) uint32_t Z80KitExec(int budget) {
    int left = S.cycles_left + budget;
    uint32_t executed = 0;
    S.running = 1;
    while (left > 0) {
        // Pending interrupts, HALT and a reset from a handler take the slow path.
        uint32_t attention;
        std::memcpy(&attention, &S.halted, sizeof attention);
        if (attention) {
            if (S.reset_hit) {
                // Reset from inside a handler: whatever the instruction did
                // after the reset is undone and the slice ends.
                ApplyReset();
                left = 0;
                break;
            }
            if (S.int_pending) {
                const int t = Z80KitTakeInterrupt();
                if (t) {
                    left -= t;
                    continue;
                }
            }
            if (S.halted) {
                // A halted Z80 repeats internal no-ops of 4 T-states, counted in R.
                const int n = (left + 3) / 4;
                S.r = static_cast<uint8_t>(S.r + n);
                left -= 4 * n;
                S.ei = 0;
                S.p = 0;
                S.q = 0;
                break;
            }
        }
        left -= StepRunning();
        ++executed;
    }
    if (S.reset_hit) {
        ApplyReset();
        left = 0;
    }
    S.cycles_left = left;
    S.instructions += executed;
    S.running = 0;
    return kZ80KitExecDone;
}

uint32_t Z80KitInterrupt(int bus_byte) {
    S.int_pending = 1;
    S.int_bus = static_cast<uint8_t>(bus_byte);
    S.halted = 0;
    if (!S.running) S.cycles_left -= Z80KitTakeInterrupt();
    return kZ80KitExecDone;
}
