// The 68000 instruction handlers and the 65536-entry dispatch table.
//
// Handlers are generated per operand size and addressing mode; register
// numbers come from the opcode. Cycle counts follow the 68000's bus timing:
// an effective address adds its extension-word fetches and internal cycles
// before its access and the access itself after it, so an address error
// sees the cycles that passed before the faulting access.
#include <array>
#include <bit>
#include <cstddef>
#include <type_traits>

#define M68K_HANDLER_FILE 1
#include "kits/m68k/m68k_internal.h"

#if M68K_ALIGNING_CALLS
// The entries the handlers call out through (see CallRead): a memory
// handler's read (address in %edi, entry in %rsi) or write (address, value,
// entry in %rdx), each through the entry's handler pointer. Each calls the
// target when the stack pointer is 16-byte aligned and jumps to it otherwise
// (then the stack is as at a function's start, and the target returns to the
// handler itself). m68k_call_r11 does the same for the function whose
// address is in %r11; m68k_call_keeping calls that function on the stack
// aligned, keeping every general register but %rax.
asm(R"(
        .text
        .p2align 4
        .globl  m68k_call_read
        .hidden m68k_call_read
        .type   m68k_call_read, @function
m68k_call_read:
        .cfi_startproc
        testb   $8, %spl
        jnz     1f
        call    *8(%rsi)
        ret
1:      jmp     *8(%rsi)
        .cfi_endproc
        .size   m68k_call_read, .-m68k_call_read

        .p2align 4
        .globl  m68k_call_write
        .hidden m68k_call_write
        .type   m68k_call_write, @function
m68k_call_write:
        .cfi_startproc
        testb   $8, %spl
        jnz     1f
        call    *8(%rdx)
        ret
1:      jmp     *8(%rdx)
        .cfi_endproc
        .size   m68k_call_write, .-m68k_call_write

        .p2align 4
        .globl  m68k_call_r11
        .hidden m68k_call_r11
        .type   m68k_call_r11, @function
m68k_call_r11:
        .cfi_startproc
        testb   $8, %spl
        jnz     1f
        call    *%r11
        ret
1:      jmp     *%r11
        .cfi_endproc
        .size   m68k_call_r11, .-m68k_call_r11

        .p2align 4
        .globl  m68k_call_keeping
        .hidden m68k_call_keeping
        .type   m68k_call_keeping, @function
m68k_call_keeping:
        .cfi_startproc
        pushq   %rbp
        .cfi_def_cfa_offset 16
        .cfi_offset %rbp, -16
        movq    %rsp, %rbp
        .cfi_def_cfa_register %rbp
        andq    $-16, %rsp
        pushq   %rcx
        pushq   %rdx
        pushq   %rsi
        pushq   %rdi
        pushq   %r8
        pushq   %r9
        pushq   %r10
        pushq   %r11
        call    *%r11
        popq    %r11
        popq    %r10
        popq    %r9
        popq    %r8
        popq    %rdi
        popq    %rsi
        popq    %rdx
        popq    %rcx
        leave
        .cfi_def_cfa %rsp, 8
        ret
        .cfi_endproc
        .size   m68k_call_keeping, .-m68k_call_keeping
)");
#endif

// The handlers store the condition codes as separate words; packing those
// stores into vector registers costs more instructions than it saves.
#pragma GCC optimize("no-tree-slp-vectorize")

namespace m68k {

OpHandler op_table[65536];
// The register fields of each opcode, bits 0-2 (low) and 9-11 (high), as the
// byte offset of the register they name in its set (4 * n), built with
// op_table: a handler takes a field with one load and indexes the register
// file with it as it is. Two tables, so each field is one load at the
// opcode's own index.
uint8_t op_reg_low[65536];
uint8_t op_reg_high[65536];

uint32_t ReadLongWords(uintptr_t a, uintptr_t d, uintptr_t) {
    const uint32_t m = static_cast<uint32_t>(a);
    const uint32_t hi = RecordReadWordIn<true>(d, m);
    return (hi << 16) | RecordReadWord<true>((m + 2) & 0xFFFFFF);
}

namespace {

CPUContext& C = m68k_context;

// Data register n and address register n (n 0-7). Reached as the array's
// address plus n, so the compiler folds the array's offset into the
// displacement of every access, however often one index is used.
M68K_INLINE uint32_t& D(uint32_t n) { return *(C.data_regs + n); }
M68K_INLINE uint32_t& A(uint32_t n) { return *(C.address_regs + n); }

// A register named by a field of the opcode: its byte offset in its set.
struct Reg {
    uintptr_t off;
};
M68K_INLINE uint32_t& D(Reg r) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(C.data_regs) + r.off);
}
M68K_INLINE uint32_t& A(Reg r) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(C.address_regs) + r.off);
}
// The register of the low field (bits 0-2) and of the high field (bits
// 9-11) of opcode op. The opcode is a whole register's value (0-65535), so
// it indexes the tables without being extended first.
M68K_INLINE Reg RegY(uint64_t op) { return Reg{op_reg_low[op]}; }
M68K_INLINE Reg RegX(uint64_t op) { return Reg{op_reg_high[op]}; }

// Addressing modes: 0-6 as encoded, then the mode-7 forms.
enum Mode : int {
    mDn = 0, mAn = 1, mInd = 2, mPost = 3, mPre = 4, mD16 = 5, mIdx = 6,
    mAbsW = 7, mAbsL = 8, mPcD16 = 9, mPcIdx = 10, mImm = 11,
};

template <int SZ> constexpr uint32_t kMask = SZ == 1 ? 0xFFu : SZ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int SZ> constexpr uint32_t kMsb = SZ == 1 ? 0x80u : SZ == 2 ? 0x8000u : 0x80000000u;
// Moves the top bit of an operand of the size to bit 31.
template <int SZ> constexpr int kUp = 32 - 8 * SZ;

template <int SZ>
M68K_INLINE int32_t Sext(uint32_t v) {
    if constexpr (SZ == 1) return static_cast<int8_t>(v);
    else if constexpr (SZ == 2) return static_cast<int16_t>(v);
    else return static_cast<int32_t>(v);
}

// The low part of the size of data register n set to v. The merge is done
// in a host register and the whole register stored: a narrower store would
// make the next whole-register load of it wait for the store to complete.
template <int SZ>
M68K_INLINE void SetD(Reg n, uint32_t v) {
    if constexpr (SZ == 4) {
        D(n) = v;
    } else {
        uint32_t r = D(n);
#if M68K_HOST_FLAGS
        if constexpr (SZ == 1) asm("movb %b[v], %b[r]" : [r] "+r"(r) : [v] "r"(v));
        else asm("movw %w[v], %w[r]" : [r] "+r"(r) : [v] "r"(v));
#else
        r = (r & ~kMask<SZ>) | (v & kMask<SZ>);
#endif
        D(n) = r;
    }
}

// ---------------------------------------------------------------- condition codes
//
// The codes are the bytes of kit.cc, each 0 or 1. On x86-64 an operation
// runs as the host instruction of its operand size, whose flags are the
// 68000's codes: sign, zero, overflow and carry, the carry being the borrow
// after a subtraction or a compare, overflow and carry both cleared by the
// logic operations. Register operands are passed whole: the host instruction
// changes only the low part of the operand size, so a register result keeps
// its upper bits. Other hosts compute the same codes in plain arithmetic
// (M68K_HOST_FLAGS, m68k_internal.h).

#if M68K_HOST_FLAGS
// Host instruction INSN at the operand size SZ on the operands [s] and [d]
// (or on [d] alone); the operand lists follow.
#define M68K_SIZED2(SZ, INSN, ...)                                              \
    do {                                                                        \
        if constexpr ((SZ) == 1) asm(INSN "b %b[s], %b[d]" __VA_ARGS__);        \
        else if constexpr ((SZ) == 2) asm(INSN "w %w[s], %w[d]" __VA_ARGS__);   \
        else asm(INSN "l %k[s], %k[d]" __VA_ARGS__);                            \
    } while (0)
// The same with the instructions AFTER following it.
#define M68K_SIZED2_THEN(SZ, INSN, AFTER, ...)                                  \
    do {                                                                        \
        if constexpr ((SZ) == 1) asm(INSN "b %b[s], %b[d]" AFTER __VA_ARGS__);  \
        else if constexpr ((SZ) == 2) asm(INSN "w %w[s], %w[d]" AFTER __VA_ARGS__); \
        else asm(INSN "l %k[s], %k[d]" AFTER __VA_ARGS__);                      \
    } while (0)
#define M68K_SIZED1_THEN(SZ, INSN, AFTER, ...)                                  \
    do {                                                                        \
        if constexpr ((SZ) == 1) asm(INSN "b %b[d]" AFTER __VA_ARGS__);         \
        else if constexpr ((SZ) == 2) asm(INSN "w %w[d]" AFTER __VA_ARGS__);    \
        else asm(INSN "l %k[d]" AFTER __VA_ARGS__);                             \
    } while (0)
// Stores the host's carry as C and X, straight from the flags (the
// operands [c] and [x]).
#define M68K_STORE_CX "\n\tsetc %[c]\n\tsetc %[x]"
#define M68K_CX_OUT [c] "=m"(kit.cc.c), [x] "=m"(kit.cc.x)
#define M68K_SIZED1(SZ, INSN, ...)                                              \
    do {                                                                        \
        if constexpr ((SZ) == 1) asm(INSN "b %b[d]" __VA_ARGS__);               \
        else if constexpr ((SZ) == 2) asm(INSN "w %w[d]" __VA_ARGS__);          \
        else asm(INSN "l %k[d]" __VA_ARGS__);                                   \
    } while (0)
#endif

// The value r with its low part of the size replaced by that of v.
template <int SZ>
M68K_INLINE uint32_t Merge(uint32_t r, uint32_t v) {
    if constexpr (SZ == 4) return v;
    else return (r & ~kMask<SZ>) | (v & kMask<SZ>);
}

// The codes of plain arithmetic on the operands moved to the top of a 32-bit
// word, where the bits above the size fall out: the sign and zero of the
// result are N and Z, carry and overflow come out of the 32-bit operation.
M68K_INLINE void StoreNZ(uint32_t rr) {
    kit.cc.n = rr >> 31;
    kit.cc.z = rr == 0;
}

// N and Z from a result of the size.
template <int SZ>
M68K_INLINE void SetNZ(uint32_t r) {
#if M68K_HOST_FLAGS
    if (!__builtin_constant_p(r)) {
        M68K_SIZED2(SZ, "test", : "=@ccs"(kit.cc.n), "=@ccz"(kit.cc.z) : [s] "r"(r), [d] "r"(r));
        return;
    }
#endif
    StoreNZ(r << kUp<SZ>);
}

// N, Z, V and C cleared with one store: they are the first four bytes of
// the codes.
static_assert(offsetof(Kit::Codes, n) == 0 && offsetof(Kit::Codes, c) == 3);
M68K_INLINE void ClearNZVC() {
    const uint32_t zero = 0;
    std::memcpy(&kit.cc, &zero, sizeof zero);
}

// N and Z from the result, V and C cleared, X kept.
template <int SZ>
M68K_INLINE void Logic(uint32_t r) {
    ClearNZVC();
    SetNZ<SZ>(r);
}

// d + s; all five codes.
template <int SZ>
M68K_INLINE uint32_t AddPlain(uint32_t s, uint32_t d) {
#if M68K_HOST_FLAGS
    M68K_SIZED2_THEN(SZ, "add", M68K_STORE_CX,
                     : [d] "+r"(d), M68K_CX_OUT, "=@cco"(kit.cc.v), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n)
                     : [s] "ri"(s));
#else
    const uint32_t ss = s << kUp<SZ>, dd = d << kUp<SZ>, rr = dd + ss;
    const bool c = rr < dd;
    kit.cc.v = ((ss ^ rr) & (dd ^ rr)) >> 31;
    StoreNZ(rr);
    d = Merge<SZ>(d, rr >> kUp<SZ>);
    kit.cc.c = c;
    kit.cc.x = c;
#endif
    return d;
}

// d - s; all five codes.
template <int SZ>
M68K_INLINE uint32_t SubPlain(uint32_t s, uint32_t d) {
#if M68K_HOST_FLAGS
    M68K_SIZED2_THEN(SZ, "sub", M68K_STORE_CX,
                     : [d] "+r"(d), M68K_CX_OUT, "=@cco"(kit.cc.v), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n)
                     : [s] "ri"(s));
#else
    const uint32_t ss = s << kUp<SZ>, dd = d << kUp<SZ>, rr = dd - ss;
    const bool c = dd < ss;
    kit.cc.v = ((ss ^ dd) & (rr ^ dd)) >> 31;
    StoreNZ(rr);
    d = Merge<SZ>(d, rr >> kUp<SZ>);
    kit.cc.c = c;
    kit.cc.x = c;
#endif
    return d;
}

// The codes of d - s, X kept.
template <int SZ>
M68K_INLINE void Cmp(uint32_t s, uint32_t d) {
#if M68K_HOST_FLAGS
    M68K_SIZED2(SZ, "cmp", : "=@ccc"(kit.cc.c), "=@cco"(kit.cc.v), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n)
                : [s] "ri"(s), [d] "r"(d));
#else
    const uint32_t ss = s << kUp<SZ>, dd = d << kUp<SZ>, rr = dd - ss;
    kit.cc.c = dd < ss;
    kit.cc.v = ((ss ^ dd) & (rr ^ dd)) >> 31;
    StoreNZ(rr);
#endif
}

// 0 - d; all five codes.
template <int SZ>
M68K_INLINE uint32_t Neg(uint32_t d) {
#if M68K_HOST_FLAGS
    M68K_SIZED1_THEN(SZ, "neg", M68K_STORE_CX,
                     : [d] "+r"(d), M68K_CX_OUT, "=@cco"(kit.cc.v), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n));
#else
    const uint32_t dd = d << kUp<SZ>, rr = 0u - dd;
    const bool c = dd != 0;
    kit.cc.v = (dd & rr) >> 31;
    StoreNZ(rr);
    d = Merge<SZ>(d, rr >> kUp<SZ>);
    kit.cc.c = c;
    kit.cc.x = c;
#endif
    return d;
}

// d + s + X and d - s - X: the other codes as for a plain add or subtract,
// but Z is only ever cleared (by a result that is not zero).
template <int SZ, bool ADD>
M68K_INLINE uint32_t WithX(uint32_t s, uint32_t d) {
    bool c, z;
#if M68K_HOST_FLAGS
    const uint32_t x = kit.cc.x;
    if constexpr (ADD) {
        M68K_SIZED2(SZ, "btl $0, %k[x]\n\tadc",
                    : [d] "+r"(d), "=@ccc"(c), "=@cco"(kit.cc.v), "=@ccz"(z), "=@ccs"(kit.cc.n)
                    : [s] "r"(s), [x] "r"(x));
    } else {
        M68K_SIZED2(SZ, "btl $0, %k[x]\n\tsbb",
                    : [d] "+r"(d), "=@ccc"(c), "=@cco"(kit.cc.v), "=@ccz"(z), "=@ccs"(kit.cc.n)
                    : [s] "r"(s), [x] "r"(x));
    }
#else
    // Sums of the masked operands wide enough for the carry (or borrow) to
    // be the bit above the operand size.
    using Wide = std::conditional_t<SZ == 4, uint64_t, uint32_t>;
    const uint32_t x = kit.cc.x, sm = s & kMask<SZ>, dm = d & kMask<SZ>;
    const Wide full = ADD ? static_cast<Wide>(dm) + sm + x : static_cast<Wide>(dm) - sm - x;
    const uint32_t r = static_cast<uint32_t>(full) & kMask<SZ>;
    c = static_cast<uint32_t>(full >> (SZ * 8)) & 1;
    const uint32_t v = ADD ? (sm ^ r) & (dm ^ r) : (sm ^ dm) & (r ^ dm);
    kit.cc.v = (v >> (SZ * 8 - 1)) & 1;
    kit.cc.n = (r >> (SZ * 8 - 1)) & 1;
    z = r == 0;
    d = Merge<SZ>(d, r);
#endif
    kit.cc.c = c;
    kit.cc.x = c;
    kit.cc.z &= z;
    return d;
}

// Condition CC of the instruction set from the condition codes (the
// conditions on several codes load each on its own).
template <int CC>
M68K_INLINE bool Cond() {
    const auto& k = kit.cc;
    switch (CC) {
        case 0: return true;
        case 1: return false;
        case 2: return !(Code(k.c) | Code(k.z));
        case 3: return Code(k.c) | Code(k.z);
        case 4: return !k.c;
        case 5: return k.c;
        case 6: return !k.z;
        case 7: return k.z;
        case 8: return !k.v;
        case 9: return k.v;
        case 10: return !k.n;
        case 11: return k.n;
        case 12: return Code(k.n) == Code(k.v);
        case 13: return Code(k.n) != Code(k.v);
        case 14: return !(Code(k.z) | (Code(k.n) ^ Code(k.v)));
        default: return Code(k.z) | (Code(k.n) ^ Code(k.v));
    }
}

// The opcode after reading an operand of mode M: register operands leave it
// where it was; the other modes may have called out, and then take it again
// from the record (f.ir), so it is not kept in a saved register across the call.
template <int M>
M68K_INLINE uint64_t OpAfter([[maybe_unused]] uint64_t op, [[maybe_unused]] const Flow& f) {
    if constexpr (M == 0 || M == 1) return op;
    else return f.ir;
}

M68K_INLINE bool Supervisor() { return (C.sr & 0x2000) != 0; }

// The operations below work on the record: the PC and count go there first
// and are taken back after.
M68K_INLINE void Exception(Flow& f, int vector, uint32_t stacked_pc) {
    SpillAll(f);
    m68k::Exception(vector, stacked_pc);
    Reload(f);
}
M68K_INLINE void SetSR(Flow& f, uint32_t value) {
    Spill(f);
    m68k::SetSR(value);
    Reload(f);
}
M68K_INLINE void Attend(Flow& f) {
    Spill(f);
    m68k::Attend();
    Reload(f);
}

// Taken before the instruction fetches anything past its opcode.
M68K_INLINE void Privilege(Flow& f) {
    Exception(f, 8, PC(f) - 2);
    f.cyc += 34;
}

// Register n of D0-D7 (n 0-7) and A0-A7 (n 8-15): the record keeps the two
// sets side by side, so one index reaches either.
static_assert(offsetof(CPUContext, address_regs) == offsetof(CPUContext, data_regs) + 8 * sizeof(uint32_t));
M68K_INLINE uint32_t& R(uint32_t n) {
    uint32_t* regs = C.data_regs;
    return regs[n];
}

M68K_INLINE uint32_t IndexValue(uint32_t ext) {
    uint32_t v = R((ext >> 12) & 15);
    if (!(ext & 0x800)) v = static_cast<uint32_t>(static_cast<int16_t>(v));
    return v + static_cast<uint32_t>(static_cast<int8_t>(ext));
}

template <int SZ>
M68K_INLINE uint32_t Step(Reg r) {
    return (SZ == 1 && r.off == 4 * 7) ? 2 : SZ;
}

// Address register r advanced past an operand of the size, in place: the
// register's old value is already in a host register, so only the add on
// the record remains.
template <int SZ>
M68K_INLINE void Advance(Reg r) {
#if M68K_HOST_FLAGS
    asm("addl %[n], %[a]" : [a] "+m"(A(r)) : [n] "ri"(Step<SZ>(r)) : "cc");
#else
    A(r) += Step<SZ>(r);
#endif
}

// Address of a memory operand; adds the extension fetches and internal
// cycles that come before the access. Every instruction computes its first
// address before anything else sets the stacked PC adjustment, which starts
// each instruction at 0, so the modes that leave it at 0 do not set it.
template <int SZ, int M>
M68K_INLINE uint32_t EaAddr(Flow& f, Reg r) {
    if constexpr (M == mInd) {
        return A(r);
    } else if constexpr (M == mPost) {
        uint32_t a = A(r);
        // A faulting long access leaves the register as it was.
        if (SZ == 4 && (a & 1)) RaiseAddressError(f, a, true, false);
        Advance<SZ>(r);
        return a;
    } else if constexpr (M == mPre) {
        if constexpr (SZ != 4) f.adj = 2;
        f.cyc += 2;
        A(r) -= Step<SZ>(r);
        return A(r);
    } else if constexpr (M == mD16 || M == mIdx) {
        // r is the opcode's register field: taken again from the opcode
        // after the extension fetch, which may call out, it is not kept
        // in a saved register.
        (void)r;
        f.adj = -2;
        f.cyc += M == mD16 ? 4 : 6;
        const uint32_t ext = Fetch(f);
        if constexpr (M == mD16) return A(RegY(f.ir)) + static_cast<uint32_t>(static_cast<int16_t>(ext));
        else return A(RegY(f.ir)) + IndexValue(ext);
    } else if constexpr (M == mAbsW) {
        f.cyc += 4;
        return static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
    } else if constexpr (M == mAbsL) {
        f.cyc += 8;
        uint32_t hi = Fetch(f);
        return (hi << 16) | Fetch(f);
    } else if constexpr (M == mPcD16) {
        f.adj = -2;
        f.program = true;
        f.cyc += 4;
        uint32_t base = PC(f);
        return base + static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
    } else if constexpr (M == mPcIdx) {
        f.adj = -2;
        f.program = true;
        f.cyc += 6;
        uint32_t base = PC(f);
        uint32_t ext = Fetch(f);
        return base + IndexValue(ext);
    } else {
        return 0;
    }
}

template <int SZ>
M68K_INLINE uint32_t Imm(Flow& f) {
    if constexpr (SZ == 4) {
        f.cyc += 8;
        uint32_t hi = Fetch(f);
        return (hi << 16) | Fetch(f);
    } else {
        f.cyc += 4;
        return Fetch(f) & kMask<SZ>;
    }
}

constexpr int Access(int sz) { return sz == 4 ? 8 : 4; }

template <int SZ, int M>
M68K_INLINE uint32_t ReadEa(Flow& f, Reg r) {
    if constexpr (M == mDn) {
        return D(r) & kMask<SZ>;
    } else if constexpr (M == mAn) {
        return A(r) & kMask<SZ>;
    } else if constexpr (M == mImm) {
        return Imm<SZ>(f);
    } else {
        uint32_t a = EaAddr<SZ, M>(f, r);
        uint32_t v = Read<SZ>(f, a);
        f.cyc += Access(SZ);
        return v;
    }
}

// The same for an operand of which only the low part of the size counts: a
// register is passed whole.
template <int SZ, int M>
M68K_INLINE uint32_t ReadSrc(Flow& f, Reg r) {
    if constexpr (M == mDn) return D(r);
    else if constexpr (M == mAn) return A(r);
    else return ReadEa<SZ, M>(f, r);
}

constexpr bool IsReg(int m) { return m == mDn || m == mAn; }

// The low field of a handler that needs nothing else of the opcode after
// it. For a register operand it is computed in the opcode's own host
// register, free after it: a load would need another register and, in these
// short handlers, moves around it. The memory modes take it from the table
// (their fault paths still need the opcode).
template <int M>
M68K_INLINE Reg RegYOnly(uint64_t op) {
    if constexpr (IsReg(M)) return Reg{(op & 7) * 4};
    else return RegY(op);
}

// ---------------------------------------------------------------- ALU family

enum AluOp { kOr, kAnd, kSub, kAdd, kEor, kCmp };

// d AND, OR or EOR s: N and Z, V and C cleared.
template <int OP, int SZ>
M68K_INLINE uint32_t LogicOp(uint32_t s, uint32_t d) {
#if M68K_HOST_FLAGS
    ClearNZVC();
    if constexpr (OP == kAnd)
        M68K_SIZED2(SZ, "and", : [d] "+r"(d), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n) : [s] "ri"(s));
    else if constexpr (OP == kOr)
        M68K_SIZED2(SZ, "or", : [d] "+r"(d), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n) : [s] "ri"(s));
    else
        M68K_SIZED2(SZ, "xor", : [d] "+r"(d), "=@ccz"(kit.cc.z), "=@ccs"(kit.cc.n) : [s] "ri"(s));
    return d;
#else
    const uint32_t r = OP == kAnd ? (s & d) : OP == kOr ? (s | d) : (s ^ d);
    Logic<SZ>(r);
    return Merge<SZ>(d, r);
#endif
}

// The operation on d and s at the size: d with its low part of the size
// replaced by the result (d itself for a compare).
template <int OP, int SZ>
M68K_INLINE uint32_t Alu(uint32_t s, uint32_t d) {
    if constexpr (OP == kAdd) return AddPlain<SZ>(s, d);
    else if constexpr (OP == kSub) return SubPlain<SZ>(s, d);
    else if constexpr (OP == kCmp) { Cmp<SZ>(s, d); return d; }
    else return LogicOp<OP, SZ>(s, d);
}

template <int OP>
struct AluToReg {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t s = ReadSrc<SZ, M>(f, RegY(op));
            const Reg dn = RegX(OpAfter<M>(op, f));
            uint32_t r = Alu<OP, SZ>(s, D(dn));
            if constexpr (OP != kCmp) D(dn) = r;
            if constexpr (SZ == 4) f.cyc += (OP != kCmp && (IsReg(M) || M == mImm)) ? 8 : 6;
            else f.cyc += 4;
        }
    };
};

template <int OP>
struct AluToEa {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t s = D(RegX(op));
            const Reg r = RegY(op);
            if constexpr (M == mDn) {
                D(r) = Alu<OP, SZ>(s, D(r));
                f.cyc += SZ == 4 ? 8 : 4;
            } else {
                uint32_t a = EaAddr<SZ, M>(f, r);
                uint32_t d = Read<SZ>(f, a);
                f.cyc += Access(SZ);
                Write<SZ>(f, a, Alu<OP, SZ>(s, d));
                f.cyc += SZ == 4 ? 12 : 8;
            }
        }
    };
};

template <int OP>
struct AluAddr {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t s = ReadEa<SZ, M>(f, RegY(op));
            const Reg an = RegX(OpAfter<M>(op, f));
            if constexpr (SZ == 2) s = static_cast<uint32_t>(Sext<2>(s));
            if constexpr (OP == kAdd) A(an) += s;
            else if constexpr (OP == kSub) A(an) -= s;
            else Cmp<4>(s, A(an));
            if constexpr (OP == kCmp) f.cyc += 6;
            else if constexpr (SZ == 2) f.cyc += 8;
            else f.cyc += (IsReg(M) || M == mImm) ? 8 : 6;
        }
    };
};

template <int OP>
struct AluImm {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint32_t, Flow& f) {
            uint32_t s = Imm<SZ>(f);
            const Reg r = RegY(f.ir);
            if constexpr (M == mDn) {
                uint32_t res = Alu<OP, SZ>(s, D(r));
                if constexpr (OP != kCmp) D(r) = res;
                if constexpr (OP == kCmp) f.cyc += SZ == 4 ? 6 : 4;
                else f.cyc += SZ == 4 ? 8 : 4;
            } else {
                uint32_t a = EaAddr<SZ, M>(f, r);
                uint32_t d = Read<SZ>(f, a);
                f.cyc += Access(SZ);
                uint32_t res = Alu<OP, SZ>(s, d);
                if constexpr (OP != kCmp) {
                    Write<SZ>(f, a, res);
                    f.cyc += SZ == 4 ? 12 : 8;
                } else {
                    f.cyc += 4;
                }
            }
        }
    };
};

// Q: the immediate 1-8.
template <int OP, uint32_t Q>
struct Quick {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            constexpr uint32_t q = Q;
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mAn) {
                if constexpr (OP == kAdd) A(r) += q;
                else A(r) -= q;
                f.cyc += 8;   // the whole address register, either size
            } else if constexpr (M == mDn) {
                D(r) = Alu<OP, SZ>(q, D(r));
                f.cyc += SZ == 4 ? 8 : 4;
            } else {
                uint32_t a = EaAddr<SZ, M>(f, r);
                uint32_t d = Read<SZ>(f, a);
                f.cyc += Access(SZ);
                Write<SZ>(f, a, Alu<OP, SZ>(q, d));
                f.cyc += SZ == 4 ? 12 : 8;
            }
        }
    };
};

// ---------------------------------------------------------------- single operand

enum UnaryOp { kNegx, kClr, kNeg, kNot };

// d with its low part of the size replaced by the result.
template <int OP, int SZ>
M68K_INLINE uint32_t Unary(uint32_t d) {
    if constexpr (OP == kNegx) return WithX<SZ, false>(d, d & ~kMask<SZ>);
    else if constexpr (OP == kNeg) return Neg<SZ>(d);
    else if constexpr (OP == kNot) return LogicOp<kEor, SZ>(kMask<SZ>, d);
    else { Logic<SZ>(0); return Merge<SZ>(d, 0); }
}

template <int OP>
struct UnaryOpH {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mDn) {
                D(r) = Unary<OP, SZ>(D(r));
                f.cyc += SZ == 4 ? 6 : 4;
            } else {
                uint32_t a = EaAddr<SZ, M>(f, r);
                uint32_t d = Read<SZ>(f, a);
                f.cyc += Access(SZ);
                Write<SZ>(f, a, Unary<OP, SZ>(d));
                f.cyc += SZ == 4 ? 12 : 8;
            }
        }
    };
};

template <int SZ, int M>
struct Tst {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        Logic<SZ>(ReadSrc<SZ, M>(f, RegYOnly<M>(op)));
        f.cyc += 4;
    }
};

// ---------------------------------------------------------------- MOVE

// Destination address of MOVE: no internal cycles for -(An), and the stacked
// PC of a faulting write counts one more word when the mode has no extension.
template <int SZ, int M>
M68K_INLINE uint32_t MoveDst(Flow& f, Reg r) {
    if constexpr (M == mInd) {
        f.adj = 2;
        return A(r);
    } else if constexpr (M == mPost) {
        f.adj = 2;
        uint32_t a = A(r);
        // A write that will fault leaves the register as it was.
        if (SZ == 1 || !(a & 1)) Advance<SZ>(r);
        return a;
    } else if constexpr (M == mPre) {
        f.adj = 2;
        // A long goes out low word first: an odd register faults there
        // and is left as it was.
        if (SZ == 4 && (A(r) & 1)) return A(r) - 2;
        A(r) -= Step<SZ>(r);
        return A(r);
    } else if constexpr (M == mD16 || M == mIdx) {
        // r is the opcode's destination register field, taken again after
        // the extension fetch (see EaAddr).
        (void)r;
        f.cyc += M == mD16 ? 4 : 6;
        const uint32_t ext = Fetch(f);
        const uint32_t base = A(RegX(f.ir));
        f.adj = 0;
        if constexpr (M == mD16) return base + static_cast<uint32_t>(static_cast<int16_t>(ext));
        else return base + IndexValue(ext);
    } else if constexpr (M == mAbsW) {
        f.cyc += 4;
        f.adj = 0;
        return static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
    } else if constexpr (M == mAbsL) {
        f.cyc += 8;
        f.adj = 0;
        uint32_t hi = Fetch(f);
        return (hi << 16) | Fetch(f);
    } else {
        return 0;
    }
}

// Flags left by a MOVE.l whose write faults: the condition codes are
// updated in steps that the fault interrupts, depending on the modes.
template <int SM, int DM>
M68K_INLINE void MoveLongFaultFlags(uint32_t v) {
    const bool reg_src = IsReg(SM) || SM == mImm;
    if (DM == mInd || DM == mPost) {
        if (reg_src) return;                    // not yet updated
        Logic<2>(v);                            // from the low word
    } else if (DM == mD16 || DM == mIdx) {
        if (reg_src) {                          // N and Z only
            SetNZ<4>(v);
            return;
        }
        Logic<4>(v);
    } else if (DM == mAbsL && !reg_src) {
        Logic<2>(v);                            // from the low word
    } else {
        Logic<4>(v);
    }
}

template <int SZ, int SM, int DM>
struct Move {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        uint32_t v = ReadSrc<SZ, SM>(f, RegY(op));
        const Reg dr = RegX(OpAfter<SM>(op, f));
        if constexpr (DM == mDn) {
            SetD<SZ>(dr, v);
            Logic<SZ>(v);
            f.cyc += 4;
        } else if constexpr (DM == mAn) {
            A(dr) = SZ == 2 ? static_cast<uint32_t>(Sext<2>(v)) : v;
            f.cyc += 4;
        } else {
            // The write is a data-space access after a PC-relative source.
            if constexpr (SM == mPcD16 || SM == mPcIdx) f.program = false;
            uint32_t a = MoveDst<SZ, DM>(f, dr);
            if constexpr (DM == mAbsL && !IsReg(SM) && SM != mImm) {
                // After a memory source the write starts with the low address
                // word still in the prefetch queue.
                f.adj = -2;
                f.cyc -= 4;
                if (SZ != 1 && (a & 1)) {
                    if constexpr (SZ == 4) MoveLongFaultFlags<SM, DM>(v);
                    else Logic<SZ>(v);
                    RaiseAddressError(f, a, false, false);
                }
                f.cyc += 4;
                f.adj = 0;
            }
            if constexpr (SZ == 4) {
                if (a & 1) {
                    if (DM == mPre) {
                        f.cyc += 4;
                        MoveLongFaultFlags<SM, DM>(v);
                        RaiseAddressError(f, a, false, false);
                    }
                    MoveLongFaultFlags<SM, DM>(v);
                    RaiseAddressError(f, a, false, false);
                }
            }
            Logic<SZ>(v);
            if constexpr (DM == mPre) {
                f.cyc += 4;
                // The next prefetch comes before the write: a faulting word
                // write stacks the word it read as the instruction register.
                if (SZ == 2 && (a & 1)) {
                    uint16_t w;
                    if (FetchLookup(C.lists.fetch, PC(f), &w)) f.ir = w;
                    RaiseAddressError(f, a, false, false);
                }
                Write<SZ>(f, a, v);
                f.cyc += Access(SZ);
            } else {
                Write<SZ>(f, a, v);
                f.cyc += Access(SZ) + 4;
            }
        }
    }
};

struct Moveq {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        uint32_t v = static_cast<uint32_t>(static_cast<int8_t>(op));
        D(RegX(op)) = v;
        Logic<4>(v);
        f.cyc += 4;
    }
};

// ---------------------------------------------------------------- bits

enum BitOp { kBtst, kBchg, kBclr, kBset };

// Z from bit n (modulo 32) of a register's value v, then the bit changed by
// the operation. The host's bit instructions on a register take the bit
// number modulo 32 themselves and leave the old bit in the carry.
template <int OP>
M68K_INLINE void BitInReg(uint32_t& v, uint32_t n) {
#if M68K_HOST_FLAGS
    if constexpr (OP == kBtst) asm("btl %k[n], %k[v]" : "=@ccnc"(kit.cc.z) : [v] "r"(v), [n] "r"(n));
    else if constexpr (OP == kBchg) asm("btcl %k[n], %k[v]" : [v] "+r"(v), "=@ccnc"(kit.cc.z) : [n] "r"(n));
    else if constexpr (OP == kBclr) asm("btrl %k[n], %k[v]" : [v] "+r"(v), "=@ccnc"(kit.cc.z) : [n] "r"(n));
    else asm("btsl %k[n], %k[v]" : [v] "+r"(v), "=@ccnc"(kit.cc.z) : [n] "r"(n));
#else
    const uint32_t m = 1u << (n & 31);
    kit.cc.z = (v & m) == 0;
    if constexpr (OP == kBchg) v ^= m;
    else if constexpr (OP == kBclr) v &= ~m;
    else if constexpr (OP == kBset) v |= m;
#endif
}

template <int OP, bool DYN>
struct Bit {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t bit;
            if constexpr (DYN) {
                bit = D(RegX(op));
            } else {
                bit = Fetch(f);
                f.cyc += 4;
            }
            const Reg r = RegY(DYN ? op : f.ir);
            if constexpr (M == mDn) {
                uint32_t v = D(r);
                BitInReg<OP>(v, bit);
                if constexpr (OP != kBtst) D(r) = v;
                const bool high = (bit & 16) != 0;   // bit 16-31
                if constexpr (OP == kBtst) f.cyc += 6;
                else if constexpr (OP == kBclr) f.cyc += high ? 10 : 8;
                else f.cyc += high ? 8 : 6;
            } else if constexpr (M == mImm) {
                uint32_t v = Imm<1>(f);
                kit.cc.z = (v & (1u << (bit & 7))) == 0;
                f.cyc += 6;
            } else {
                bit &= 7;
                uint32_t m = 1u << bit;
                uint32_t a = EaAddr<1, M>(f, r);
                uint32_t v = Read<1>(f, a);
                f.cyc += 4;
                kit.cc.z = (v & m) == 0;
                if constexpr (OP == kBtst) {
                    f.cyc += 4;
                } else {
                    v = OP == kBchg ? (v ^ m) : OP == kBclr ? (v & ~m) : (v | m);
                    Write<1>(f, a, v);
                    f.cyc += 8;
                }
            }
        }
    };
};

template <int SZ, bool TOMEM>
struct Movep {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const Reg dx = RegX(op);
        uint32_t a = A(RegY(op)) + static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
        f.cyc += 4;
        if constexpr (TOMEM) {
            uint32_t v = D(dx);
            for (int s = SZ * 8 - 8; s >= 0; s -= 8) {
                WriteByte(f, a, (v >> s) & 0xFF);
                a += 2;
                f.cyc += 4;
            }
        } else {
            uint32_t v = 0;
            for (int i = 0; i < SZ; ++i) {
                v = (v << 8) | ReadByte(f, a);
                a += 2;
                f.cyc += 4;
            }
            SetD<SZ>(dx, v);
        }
        f.cyc += 4;
    }
};

// ---------------------------------------------------------------- shifts

enum ShiftOp { kAs, kLs, kRox, kRo };

// Shifts and rotates by n, 0 <= n <= MAXN (63 for a register count, 8 for
// an immediate count, which is never 0, and 1 for memory).
template <int OP, bool LEFT, int SZ, uint32_t MAXN>
M68K_INLINE uint32_t Shift(uint32_t d, uint32_t n) {
    constexpr uint32_t B = SZ * 8;
    constexpr uint32_t M = kMask<SZ>;
    constexpr bool kMayBeZero = MAXN > 8;
    uint32_t r, c = 0, v = 0;
    if (kMayBeZero && n == 0) {
        r = d;
        Logic<SZ>(r);
        if constexpr (OP == kRox) kit.cc.c = kit.cc.x;
        return r;
    }
    uint64_t dd = d;
    if constexpr (OP == kAs || OP == kLs) {
        if constexpr (LEFT) {
            r = static_cast<uint32_t>((dd << n) & M);
            c = (MAXN <= B || n <= B) ? static_cast<uint32_t>((dd >> (B - n)) & 1) : 0;
            if constexpr (OP == kAs) {
                if (MAXN >= B && n >= B) {
                    v = d != 0;
                } else {
                    int64_t top = static_cast<int64_t>(Sext<SZ>(d)) >> (B - 1 - n);
                    v = top != 0 && top != -1;
                }
            }
        } else if constexpr (OP == kLs) {
            r = static_cast<uint32_t>((dd >> n) & M);
            c = (MAXN <= B || n <= B) ? static_cast<uint32_t>((dd >> (n - 1)) & 1) : 0;
        } else {
            int64_t sd = Sext<SZ>(d);
            r = static_cast<uint32_t>((sd >> n) & M);
            c = static_cast<uint32_t>((sd >> (n - 1)) & 1);
        }
        SetNZ<SZ>(r);
        kit.cc.v = v;
        kit.cc.c = c;
        kit.cc.x = c;
        return r;
    } else if constexpr (OP == kRo) {
        uint32_t k = MAXN < B ? n : n % B;
        if constexpr (LEFT) {
            r = (MAXN < B || k) ? static_cast<uint32_t>(((dd << k) | (dd >> (B - k))) & M) : d;
            c = r & 1;
        } else {
            r = (MAXN < B || k) ? static_cast<uint32_t>(((dd >> k) | (dd << (B - k))) & M) : d;
            c = (r >> (B - 1)) & 1;
        }
        Logic<SZ>(r);
        kit.cc.c = c;
        return r;
    } else {
        uint32_t k = MAXN <= B ? n : n % (B + 1);
        uint32_t x = kit.cc.x;
        r = d;
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t out;
            if constexpr (LEFT) {
                out = (r >> (B - 1)) & 1;
                r = ((r << 1) | x) & M;
            } else {
                out = r & 1;
                r = (r >> 1) | (x << (B - 1));
            }
            x = out;
        }
        Logic<SZ>(r);
        kit.cc.c = x;
        kit.cc.x = x;
        return r;
    }
}

// Shifts and rotates of a register by an immediate count below the operand
// width as the host instructions: their carry is the last bit shifted out
// and (shifts) their sign and zero are the result's. ASL, whose overflow
// watches every step, and the rotates through X take the general form.
template <int OP, bool LEFT, int SZ, int N>
constexpr bool kHostShift = M68K_HOST_FLAGS && N >= 1 && N < SZ * 8 && OP != kRox && !(OP == kAs && LEFT);

#if M68K_HOST_FLAGS
#define M68K_SIZED_COUNT(SZ, INSN, AFTER, ...)                                  \
    do {                                                                        \
        if constexpr ((SZ) == 1) asm(INSN "b %[n], %b[d]" AFTER __VA_ARGS__);   \
        else if constexpr ((SZ) == 2) asm(INSN "w %[n], %w[d]" AFTER __VA_ARGS__); \
        else asm(INSN "l %[n], %k[d]" AFTER __VA_ARGS__);                       \
    } while (0)
#endif

// d with its low part of the size shifted by N (see kHostShift).
template <int OP, bool LEFT, int SZ, int N>
M68K_INLINE uint32_t HostShift(uint32_t d) {
#if M68K_HOST_FLAGS
    if constexpr (OP == kRo) {
        // V cleared with the others, then C from the rotate, N and Z from
        // the result.
        ClearNZVC();
        if constexpr (LEFT) M68K_SIZED_COUNT(SZ, "rol", "", : [d] "+r"(d), "=@ccc"(kit.cc.c) : [n] "i"(N));
        else M68K_SIZED_COUNT(SZ, "ror", "", : [d] "+r"(d), "=@ccc"(kit.cc.c) : [n] "i"(N));
        SetNZ<SZ>(d);
    } else {
        kit.cc.v = 0;
        if constexpr (OP == kAs) {
            M68K_SIZED_COUNT(SZ, "sar", M68K_STORE_CX,
                             : [d] "+r"(d), M68K_CX_OUT, "=@ccs"(kit.cc.n), "=@ccz"(kit.cc.z) : [n] "i"(N));
        } else if constexpr (LEFT) {
            M68K_SIZED_COUNT(SZ, "shl", M68K_STORE_CX,
                             : [d] "+r"(d), M68K_CX_OUT, "=@ccs"(kit.cc.n), "=@ccz"(kit.cc.z) : [n] "i"(N));
        } else {
            M68K_SIZED_COUNT(SZ, "shr", M68K_STORE_CX,
                             : [d] "+r"(d), M68K_CX_OUT, "=@ccs"(kit.cc.n), "=@ccz"(kit.cc.z) : [n] "i"(N));
        }
    }
#endif
    return d;
}

// COUNT: the immediate count 1-8, or 0 when a register holds the count.
template <int OP, bool LEFT, int SZ, int COUNT>
struct ShiftReg {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const uint32_t n = COUNT ? COUNT : D(RegX(op)) & 63;
        const Reg r = COUNT ? RegYOnly<mDn>(op) : RegY(op);
        if constexpr (kHostShift<OP, LEFT, SZ, COUNT>) D(r) = HostShift<OP, LEFT, SZ, COUNT>(D(r));
        else SetD<SZ>(r, Shift<OP, LEFT, SZ, COUNT ? 8 : 63>(D(r) & kMask<SZ>, n));
        f.cyc += (SZ == 4 ? 8 : 6) + 2 * static_cast<int>(n);
    }
};

template <int OP, bool LEFT>
struct ShiftMem {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t a = EaAddr<2, M>(f, RegY(op));
            uint32_t d = Read<2>(f, a);
            f.cyc += 4;
            Write<2>(f, a, Shift<OP, LEFT, 2, 1>(d, 1));
            f.cyc += 8;
        }
    };
};

// ---------------------------------------------------------------- multiply / divide

// Set bits of a 16-bit value by byte table (the baseline instruction set
// has no population count instruction).
constexpr auto kOnes = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return t;
}();
M68K_INLINE int Ones16(uint32_t v) { return kOnes[v & 0xFF] + kOnes[(v >> 8) & 0xFF]; }

template <bool SIGNED>
struct Mul {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg dn = RegX(op);
            uint32_t s = ReadEa<2, M>(f, RegY(op));
            uint32_t r;
            int bits;
            if constexpr (SIGNED) {
                r = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)) *
                                          static_cast<int32_t>(static_cast<int16_t>(D(dn))));
                bits = Ones16((s ^ (s << 1)) & 0xFFFFu);
            } else {
                r = (s & 0xFFFF) * (D(dn) & 0xFFFF);
                bits = Ones16(s & 0xFFFFu);
            }
            D(dn) = r;
            Logic<4>(r);
            f.cyc += 38 + 2 * bits;
        }
    };
};

int DivuCycles(uint32_t dividend, uint32_t divisor) {
    if ((dividend >> 16) >= divisor) return 10;   // overflow is found at once
    int mcycles = 38;
    uint32_t hdivisor = divisor << 16;
    for (int i = 0; i < 15; ++i) {
        uint32_t temp = dividend;
        dividend <<= 1;
        if (static_cast<int32_t>(temp) < 0) {
            dividend -= hdivisor;
        } else {
            mcycles += 2;
            if (dividend >= hdivisor) {
                dividend -= hdivisor;
                mcycles--;
            }
        }
    }
    return mcycles * 2;
}

int DivsCycles(int32_t dividend, int16_t divisor) {
    int mcycles = 6;
    if (dividend < 0) mcycles++;
    uint32_t adividend = dividend < 0 ? 0u - static_cast<uint32_t>(dividend) : static_cast<uint32_t>(dividend);
    uint32_t adivisor = divisor < 0 ? static_cast<uint32_t>(-divisor) : static_cast<uint32_t>(divisor);
    if ((adividend >> 16) >= adivisor) return (mcycles + 2) * 2;
    mcycles += 55;
    if (divisor >= 0) {
        if (dividend >= 0) mcycles--;
        else mcycles++;
    }
    uint32_t aquot = adividend / adivisor;
    for (int i = 0; i < 15; ++i) {
        if (static_cast<int16_t>(aquot) >= 0) mcycles++;
        aquot <<= 1;
    }
    return mcycles * 2;
}

// Overflow: N and V set, Z and C cleared.
M68K_INLINE void DivOverflow() {
    kit.cc.n = 1;
    kit.cc.z = 0;
    kit.cc.v = 1;
    kit.cc.c = 0;
}

template <bool SIGNED>
struct Div {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg dn = RegX(op);
            uint32_t s = ReadEa<2, M>(f, RegY(op));
            uint32_t d = D(dn);
            if (s == 0) {
                Logic<4>(1);   // N, Z, V and C cleared
                Exception(f, 5, PC(f));
                f.cyc += 38;
                return;
            }
            if constexpr (!SIGNED) {
                uint32_t q = d / s;
                f.cyc += DivuCycles(d, s);
                if (q > 0xFFFF) {
                    DivOverflow();
                    return;
                }
                uint32_t rem = d % s;
                D(dn) = (rem << 16) | q;
                Logic<2>(q);
            } else {
                int32_t sd = static_cast<int32_t>(d);
                int16_t ss = static_cast<int16_t>(s);
                f.cyc += DivsCycles(sd, ss);
                int64_t q = static_cast<int64_t>(sd) / ss;
                if (q > 32767 || q < -32768) {
                    DivOverflow();
                    return;
                }
                int64_t rem = static_cast<int64_t>(sd) % ss;
                D(dn) = (static_cast<uint32_t>(rem) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
                Logic<2>(static_cast<uint32_t>(q));
            }
        }
    };
};

template <int SZ, int M>
struct Chk {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        int32_t bound = Sext<2>(ReadEa<2, M>(f, RegY(op)));
        int32_t v = Sext<2>(D(RegX(op)));
        kit.cc.z = v == 0;
        kit.cc.v = 0;
        kit.cc.c = 0;
        kit.cc.n = 0;
        if (v < 0 || v > bound) {
            if (v < 0) kit.cc.n = 1;
            // A negative register takes two more cycles unless its difference
            // with the bound is positive.
            bool quick = v >= 0 || static_cast<int16_t>(static_cast<uint16_t>(v - bound)) > 0;
            f.cyc += quick ? 4 : 6;
            Exception(f, 6, PC(f));
            f.cyc += 34;
            return;
        }
        f.cyc += 10;
    }
};

// ---------------------------------------------------------------- decimal and extended

// The codes of a decimal result r (a byte): Z is only ever cleared.
M68K_INLINE void DecimalCodes(uint32_t r, uint32_t v, uint32_t c) {
    kit.cc.n = r >> 7;
    kit.cc.v = v != 0;
    kit.cc.c = static_cast<uint8_t>(c);
    kit.cc.x = static_cast<uint8_t>(c);
    if (r) kit.cc.z = 0;
}

M68K_INLINE uint32_t Abcd(uint32_t s, uint32_t d) {
    uint32_t x = kit.cc.x;
    uint32_t bin = s + d + x;
    uint32_t lo = (s & 15) + (d & 15) + x;
    uint32_t r = bin;
    if (lo > 9) r += 6;
    uint32_t c = 0;
    if (bin > 0x99) {   // the carry follows the uncorrected sum
        r += 0x60;
        c = 1;
    }
    uint32_t v = (~bin & r) & 0x80;
    r &= 0xFF;
    DecimalCodes(r, v, c);
    return r;
}

M68K_INLINE uint32_t Sbcd(uint32_t s, uint32_t d) {
    uint32_t x = kit.cc.x;
    uint32_t bin = (d - s - x) & 0x1FF;
    int lo = static_cast<int>(d & 15) - static_cast<int>(s & 15) - static_cast<int>(x);
    uint32_t r = bin;
    if (lo < 0) r -= 6;
    // The borrow comes out of the corrected difference.
    uint32_t c = (d < s + x || (r & 0x100)) ? 1 : 0;
    if (d < s + x) r -= 0x60;
    uint32_t v = (bin & ~r) & 0x80;
    r &= 0xFF;
    DecimalCodes(r, v, c);
    return r;
}

template <int OP /* kAdd: ABCD, kSub: SBCD */, bool MEM>
struct Bcd {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const Reg rx = RegX(op), ry = RegY(op);
        if constexpr (!MEM) {
            uint32_t r = OP == kAdd ? Abcd(D(ry) & 0xFF, D(rx) & 0xFF) : Sbcd(D(ry) & 0xFF, D(rx) & 0xFF);
            SetD<1>(rx, r);
            f.cyc += 6;
        } else {
            f.cyc += 2;
            A(ry) -= Step<1>(ry);
            uint32_t s = Read<1>(f, A(ry));
            f.cyc += 4;
            A(rx) -= Step<1>(rx);
            uint32_t d = Read<1>(f, A(rx));
            f.cyc += 4;
            uint32_t r = OP == kAdd ? Abcd(s, d) : Sbcd(s, d);
            Write<1>(f, A(rx), r);
            f.cyc += 8;
        }
    }
};

struct Nbcd {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mDn) {
                SetD<1>(r, Sbcd(D(r) & 0xFF, 0));
                f.cyc += 6;
            } else {
                uint32_t a = EaAddr<1, M>(f, r);
                uint32_t d = Read<1>(f, a);
                f.cyc += 4;
                Write<1>(f, a, Sbcd(d, 0));
                f.cyc += 8;
            }
        }
    };
};

template <int OP, int SZ, bool MEM>
struct AddxSubx {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const Reg rx = RegX(op), ry = RegY(op);
        if constexpr (!MEM) {
            D(rx) = WithX<SZ, OP == kAdd>(D(ry), D(rx));
            f.cyc += SZ == 4 ? 8 : 4;
        } else {
            f.cyc += 2;
            f.adj = 2;
            // Long operands are read low word first: an odd address faults
            // at the low word and leaves the register as it was.
            if (SZ == 4 && (A(ry) & 1)) RaiseAddressError(f, A(ry) - 2, true, false);
            A(ry) -= Step<SZ>(ry);
            uint32_t s = Read<SZ>(f, A(ry));
            f.cyc += Access(SZ);
            if (SZ == 4 && (A(rx) & 1)) RaiseAddressError(f, A(rx) - 2, true, false);
            A(rx) -= Step<SZ>(rx);
            uint32_t d = Read<SZ>(f, A(rx));
            f.cyc += Access(SZ);
            Write<SZ>(f, A(rx), WithX<SZ, OP == kAdd>(s, d));
            f.cyc += Access(SZ) + 4;
        }
    }
};

template <int SZ>
struct Cmpm {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const Reg rx = RegX(op), ry = RegY(op);
        f.adj = 2;
        // A fault on the first operand has its register advanced by one word.
        if (SZ != 1 && (A(ry) & 1)) {
            A(ry) += 2;
            RaiseAddressError(f, A(ry) - 2, true, false);
        }
        uint32_t s = Read<SZ>(f, A(ry));
        A(ry) += Step<SZ>(ry);
        f.cyc += Access(SZ);
        if (SZ != 1 && (A(rx) & 1)) RaiseAddressError(f, A(rx), true, false);
        uint32_t d = Read<SZ>(f, A(rx));
        A(rx) += Step<SZ>(rx);
        f.cyc += Access(SZ);
        Cmp<SZ>(s, d);
        f.cyc += 4;
    }
};

// ---------------------------------------------------------------- group 4 miscellany

struct MoveFromSr {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mDn) {
                SetD<2>(r, SR());
                f.cyc += 6;
            } else {
                uint32_t a = EaAddr<2, M>(f, r);
                Read<2>(f, a);
                f.cyc += 4;
                Write<2>(f, a, SR());
                f.cyc += 8;
            }
        }
    };
};

template <bool TOSR>
struct MoveToSr {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            if (TOSR && !Supervisor()) {
                Privilege(f);
                return;
            }
            uint32_t v = ReadEa<2, M>(f, RegY(op));
            if constexpr (TOSR) SetSR(f, v);
            else SetCCR(v);
            f.cyc += 12;
        }
    };
};

template <int OP /* kOr, kAnd, kEor */, bool TOSR>
struct ImmToSr {
    static M68K_INLINE void Run(uint32_t, Flow& f) {
        if (TOSR && !Supervisor()) {
            Privilege(f);
            return;
        }
        uint32_t v = Fetch(f);
        uint32_t cur = SR();
        if constexpr (!TOSR) v = (v & 0xFF) | 0xFF00;
        if constexpr (OP == kAnd) {
            if constexpr (TOSR) SetSR(f, cur & v);
            else SetCCR(cur & v);
        } else {
            if constexpr (!TOSR) v &= 0xFF;
            uint32_t r = OP == kOr ? (cur | v) : (cur ^ v);
            if constexpr (TOSR) SetSR(f, r);
            else SetCCR(r);
        }
        f.cyc += 20;
    }
};

struct Swap {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        uint32_t& d = D(RegYOnly<mDn>(op));
        d = (d << 16) | (d >> 16);
        Logic<4>(d);
        f.cyc += 4;
    }
};

template <int SZ>
struct Ext {
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        const Reg r = RegYOnly<mDn>(op);
        if constexpr (SZ == 2) {
            SetD<2>(r, static_cast<uint32_t>(Sext<1>(D(r))));
            Logic<2>(D(r));
        } else {
            D(r) = static_cast<uint32_t>(Sext<2>(D(r)));
            Logic<4>(D(r));
        }
        f.cyc += 4;
    }
};

struct Tas {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mDn) {
                Logic<1>(D(r));
                D(r) |= 0x80;
                f.cyc += 4;
            } else {
                uint32_t a = EaAddr<1, M>(f, r);
                uint32_t v = Read<1>(f, a);
                Logic<1>(v);
                f.cyc += 6;
                Write<1>(f, a, v | 0x80);
                f.cyc += 8;
            }
        }
    };
};

// Extra cycles of the control instructions beyond their address calculation.
constexpr int IdxExtra(int m) { return (m == mIdx || m == mPcIdx) ? 2 : 0; }

struct Lea {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t a = EaAddr<4, M>(f, RegY(op));
            A(RegX(OpAfter<M>(op, f))) = a;
            f.cyc += 4 + IdxExtra(M);
        }
    };
};

struct Pea {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t a = EaAddr<4, M>(f, RegY(op));
            f.cyc += IdxExtra(M);
            f.adj = 2;
            A(7) -= 4;
            Write<4>(f, A(7), a);
            f.cyc += 12;
        }
    };
};

// Extension words of a control addressing mode.
constexpr uint32_t ExtWords(int m) { return m == mInd ? 0 : m == mAbsL ? 2 : 1; }

// Total cycles of JMP and JSR by mode.
constexpr int kJmpCycles[12] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};

// A jump forward by `distance` bytes moves the page cap back by as many
// cycles; once the cap falls below the stop it becomes the stop (or the
// count, if it fell below that: the running instruction ends the chain).
M68K_INLINE void MoveCapBack(Flow& f, int64_t distance) {
    kit.slack -= distance;
    if (__builtin_expect(kit.slack >= 0, 1)) return;
    int64_t ahead = kit.slack - static_cast<int32_t>(f.cyc);   // from the count to the cap
    if (ahead < 0) ahead = 0;
    kit.limit += f.cyc + static_cast<uint32_t>(ahead);
    f.cyc = 0u - static_cast<uint32_t>(ahead);
    kit.slack = 0;
}

// An odd jump target faults on its first fetch with the stacked PC of host
// address `stacked` and the cycles passed so far, which are `pre` more than
// counted yet (the caller counts them with the rest when the jump is taken);
// fetch_base is even, so host address `to` is odd with the target.
M68K_INLINE void CheckTarget(Flow& f, uintptr_t to, uintptr_t stacked, uint32_t pre) {
    if (to & 1) {
        f.cyc += pre;
        f.adj = static_cast<int>(stacked - f.p);
        RaiseAddressError(f, static_cast<uint32_t>(to - kit.fetch_base), true, true);
    }
}
// Continues at host address `to` (see Flow), an even one. A target below
// the cached page drops it; a target ahead moves the page cap back, and
// one past the ends of the PC's range lies past the page, so the chain
// ends and the target is fetched through the look-up (from its PC, the low
// 32 bits of to - fetch_base). DIR is the target's side of the PC when the
// caller knows it (1 ahead, -1 not ahead), 0 otherwise.
template <int DIR = 0>
M68K_INLINE void GoTo(Flow& f, uintptr_t to) {
    if (DIR > 0 || (DIR == 0 && to > f.p)) MoveCapBack(f, static_cast<int64_t>(to - f.p));
    else if (__builtin_expect(to < kit.fetch_host_lo, 0)) DropFetchPage(f.cyc);
    f.p = to;
}
template <int DIR = 0>
M68K_INLINE void JumpHost(Flow& f, uintptr_t to, uintptr_t stacked, uint32_t pre) {
    CheckTarget(f, to, stacked, pre);
    GoTo<DIR>(f, to);
}
// The same to a PC.
M68K_INLINE void Jump(Flow& f, uint32_t target, uintptr_t stacked, uint32_t pre = 0) {
    JumpHost(f, HostPC(target), stacked, pre);
}
// The same to a PC-relative target: the displacement added to host address
// `from` (a sign-extended displacement of 16 bits or fewer).
template <int DIR = 0>
M68K_INLINE void Branch(Flow& f, uintptr_t from, uint32_t disp, uintptr_t stacked, uint32_t pre) {
    JumpHost<DIR>(f, from + static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(disp))), stacked,
                  pre);
}

template <bool JSR>
struct JmpJsr {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t before = f.cyc;
            uint32_t a = EaAddr<4, M>(f, RegY(op));
            const uintptr_t ret = f.p;
            if constexpr (JSR) {
                f.cyc = before + kJmpCycles[M] - 8;
                CheckTarget(f, HostPC(a), ret, 0);
                f.adj = 0;
                A(7) -= 4;
                Write<4>(f, A(7), PC(f));
                GoTo(f, HostPC(a));
                f.cyc += 16;
            } else {
                f.cyc = before + kJmpCycles[M] - 8;
                Jump(f, a, ret - 2 * ExtWords(M));   // the PC just past the opcode
                f.cyc += 8;
            }
        }
    };
};

// ---------------------------------------------------------------- branches

// WORD: the displacement byte is 0 and a displacement word follows;
// otherwise DIR is the sign of the displacement byte (see GoTo).
template <int CC, bool WORD, int DIR = 0>
struct Bcc {
    // The displacement; the PC it counts from is taken after the fetch.
    static M68K_INLINE uint32_t Displacement(uint32_t op, Flow& f) {
        if constexpr (WORD) return static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
        else return static_cast<uint32_t>(static_cast<int8_t>(op));
    }
    static M68K_INLINE void Run(uint64_t op, Flow& f) {
        if constexpr (CC == 1) {   // BSR
            uint32_t disp = Displacement(op, f);
            uint32_t ret = PC(f);
            uint32_t target = ret - (WORD ? 2 : 0) + disp;
            f.cyc += 2;
            A(7) -= 4;
            f.adj = 0;
            Write<4>(f, A(7), ret);
            JumpHost<DIR>(f, HostPC(target), HostPC(target), 8);
            f.cyc += 16;
        } else {
            // Taken: 10 cycles; not taken: 12 past a displacement word, 8
            // otherwise. Both ways end with the same count add.
            if (Cond<CC>()) {
                uint32_t disp = Displacement(op, f);
                const uintptr_t base = f.p - (WORD ? 2 : 0);
                Branch<DIR>(f, base, disp, base, 2);
            } else {
                if constexpr (WORD) f.p += 2;
                f.cyc += WORD ? 2u : 0u - 2u;
            }
            f.cyc += 10;
        }
    }
};

// The low word of d decremented in place; true when it was 0 (the count
// has run out and the word is now 0xFFFF).
M68K_INLINE bool DecrementWord(uint32_t& d) {
    bool borrow;
#if M68K_HOST_FLAGS
    asm("subw $1, %w[d]" : [d] "+r"(d), "=@ccc"(borrow));
#else
    borrow = (d & 0xFFFF) == 0;
    d = Merge<2>(d, d - 1);
#endif
    return borrow;
}

template <int CC>
struct Dbcc {
    static M68K_INLINE void Run(uint32_t, Flow& f) {
        uint32_t disp = static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
        // The PC just past the opcode, after the fetch.
        const uintptr_t base = f.p - 2;
        if (Cond<CC>()) {
            f.cyc += 12;
            return;
        }
        const Reg r = RegY(f.ir);
        uint32_t cnt = D(r);
        // Both ways end with the same count add, whose result the end of
        // the handler tests.
        if (__builtin_expect(DecrementWord(cnt), 0)) f.cyc += 4;   // 14 in all
        else Branch(f, base, disp, f.p, 2);   // a faulting branch leaves the counter as it was
        D(r) = cnt;
        f.cyc += 10;
    }
};

template <int CC>
struct Scc {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            uint32_t v = Cond<CC>() ? 0xFF : 0;
            const Reg r = RegYOnly<M>(op);
            if constexpr (M == mDn) {
                SetD<1>(r, v);
                f.cyc += v ? 6 : 4;
            } else {
                uint32_t a = EaAddr<1, M>(f, r);
                Read<1>(f, a);
                f.cyc += 4;
                Write<1>(f, a, v);
                f.cyc += 8;
            }
        }
    };
};

// ---------------------------------------------------------------- control

M68K_INLINE uint32_t Pop32(Flow& f) {
    uint32_t v = Read<4>(f, A(7));
    A(7) += 4;
    return v;
}

M68K_INLINE uint32_t Pop16(Flow& f) {
    uint32_t v = Read<2>(f, A(7));
    A(7) += 2;
    return v;
}

M68K_INLINE void Rts(uint64_t, Flow& f) {
    uint32_t pc = Pop32(f);
    Jump(f, pc, f.p, 8);   // the PC just past the opcode
    f.cyc += 16;
}

M68K_INLINE void Rtr(uint64_t, Flow& f) {
    uint32_t ccr = Pop16(f);
    uint32_t pc = Pop32(f);
    SetCCR(ccr);
    Jump(f, pc, f.p, 12);   // the PC just past the opcode
    f.cyc += 20;
}

M68K_INLINE void Rte(uint64_t, Flow& f) {
    if (!Supervisor()) {
        Privilege(f);
        return;
    }
    uint32_t sr = Pop16(f);
    uint32_t pc = Pop32(f);
    SetSR(f, sr);
    Jump(f, pc, f.p, 12);   // the PC just past the opcode
    f.cyc += 20;
}

M68K_INLINE void Trap(uint64_t op, Flow& f) {
    Exception(f, 32 + static_cast<int>(op & 15), PC(f));
    f.cyc += 34;
}

M68K_INLINE void Trapv(uint64_t, Flow& f) {
    if (kit.cc.v) {
        Exception(f, 7, PC(f));
        f.cyc += 34;
    } else {
        f.cyc += 4;
    }
}

M68K_INLINE void Link(uint64_t op, Flow& f) {
    const Reg r = RegY(op);
    uint32_t disp = static_cast<uint32_t>(static_cast<int16_t>(Fetch(f)));
    f.adj = 2;
    uint32_t v = A(r);   // LINK A7 stores the stack pointer before the push
    A(7) -= 4;
    Write<4>(f, A(7), v);
    A(r) = A(7);
    A(7) += disp;
    f.cyc += 16;
}

M68K_INLINE void Unlk(uint64_t op, Flow& f) {
    f.adj = 2;
    uint32_t v = Read<4>(f, A(RegY(op)));
    // The field again after the read, which may have called out.
    const Reg r = RegY(f.ir);
    A(7) = A(r) + 4;
    A(r) = v;
    f.cyc += 12;
}

M68K_INLINE void MoveUsp(uint64_t op, Flow& f) {
    if (!Supervisor()) {
        Privilege(f);
        return;
    }
    if (op & 8) A(RegY(op)) = C.other_sp;
    else C.other_sp = A(RegY(op));
    f.cyc += 4;
}

M68K_INLINE void Reset(uint64_t, Flow& f) {
    if (!Supervisor()) {
        Privilege(f);
        return;
    }
    if (C.reset_handler) {
        Spill(f);
        C.reset_handler();
        Reload(f);
        f.cyc += 132;
        return;
    }
    f.p -= 2;
    kit.stop_exec = true;
    Attend(f);
    kit.exec_result = PC(f) & 0xFFFFFF;
}

M68K_INLINE void Nop(uint64_t, Flow& f) { f.cyc += 4; }

M68K_INLINE void Stop(uint64_t, Flow& f) {
    if (!Supervisor()) {
        Privilege(f);
        return;
    }
    uint32_t v = Fetch(f);
    SetSR(f, v);
    f.cyc += 4;
    // An interrupt already waiting above the new mask ends the stop at once.
    uint32_t pending = (C.irq_pending >> 1) & 0x7F;
    if (pending) {
        int level = 32 - __builtin_clz(pending);
        if (level > static_cast<int>((C.sr >> 8) & 7) || level == 7) return;
    }
    C.irq_pending |= 1;
    kit.stop_exec = true;
    Attend(f);
}

M68K_INLINE void Illegal(uint64_t, Flow& f) {
    Exception(f, 4, PC(f) - 2);
    f.cyc += 34;
}

M68K_INLINE void LineA(uint64_t, Flow& f) {
    Exception(f, 10, PC(f) - 2);
    f.cyc += 34;
}

M68K_INLINE void LineF(uint64_t, Flow& f) {
    Exception(f, 11, PC(f) - 2);
    f.cyc += 34;
}

M68K_INLINE void Exg(uint64_t op, Flow& f) {
    const Reg rx = RegX(op), ry = RegY(op);
    uint32_t mode = (op >> 3) & 0x1F;
    uint32_t* x = mode == 0x09 ? &A(rx) : &D(rx);
    uint32_t* y = mode == 0x08 ? &D(ry) : &A(ry);
    uint32_t t = *x;
    *x = *y;
    *y = t;
    f.cyc += 6;
}

// ---------------------------------------------------------------- MOVEM

// A MOVEM run of the registers of `mask` (bit n: register n, or 15 - n
// toward -(An)) from or to memory at a, word by word through the look-up,
// with the PC and count in the record: the count grows there after each
// register, so every handler sees the record as with the PC and count put
// there around its access alone, and the tables in force after a handler's
// call serve the next word. A long goes high word first. Toward -(An), a is
// the address past the run; returns the run's address at the far end.
template <int SZ, bool TOREG, bool PRE>
M68K_INLINE uint32_t MovemWords(uint32_t mask, uint32_t a) {
    for (; mask; mask &= mask - 1) {
        const uint32_t n = static_cast<uint32_t>(__builtin_ctz(mask));
        if constexpr (PRE) a -= SZ;
        const uint32_t m = a & 0xFFFFFF;
        if constexpr (TOREG) {
            uint32_t v = RecordReadWord<true>(m);
            if constexpr (SZ == 4) v = (v << 16) | RecordReadWord<true>((m + 2) & 0xFFFFFF);
            else v = static_cast<uint32_t>(Sext<2>(v));
            R(n) = v;
        } else {
            const uint32_t v = R(PRE ? 15 - n : n);
            if constexpr (SZ == 4) {
                RecordWriteWord<true>(m, v >> 16);
                RecordWriteWord<true>((m + 2) & 0xFFFFFF, v);
            } else {
                RecordWriteWord<true>(m, v);
            }
        }
        if constexpr (!PRE) a += SZ;
        kit.cyc += Access(SZ);
    }
    return a;
}

template <bool TOREG>
struct Movem {
    template <int SZ, int M>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) {
            constexpr bool kPre = !TOREG && M == mPre;
            uint32_t mask = Fetch(f);
            f.cyc += 4;
            uint32_t a;
            if constexpr (M == mPre || M == mPost || M == mInd) {
                a = A(RegY(op));
            } else {
                a = EaAddr<SZ, M>(f, RegY(op));
            }
            f.adj = 2;
            // Every address of the run has the parity of the first, so only
            // the first access can fault (before any other access). A long
            // to -(An) goes out low word first.
            if (mask && (a & 1)) {
                if constexpr (TOREG) RaiseAddressError(f, a, true, false);
                else if constexpr (M == mPre) RaiseAddressError(f, a - 2, false, false);
                else RaiseAddressError(f, a, false, false);
            }
            Spill(f);
            const uint32_t end = MovemWords<SZ, TOREG, kPre>(mask, a);
            Reload(f);
            if constexpr (TOREG) {
                if constexpr (M == mPost) A(RegY(op)) = end;
                f.cyc += 8;
            } else {
                if constexpr (M == mPre) A(RegY(op)) = end;
                f.cyc += 4;
            }
        }
    };
};

// ---------------------------------------------------------------- table

// Table entries: the handler's body runs on the PC and count in registers,
// then the next instruction follows, entered by a jump (see Chains).
template <class H>
FlowRegs Op(uint64_t op, uintptr_t p, uint32_t cyc) {
    Flow f{p, cyc, p, 0, op};
    H::Run(op, f);
    if (!Chains(f.cyc)) return FlowRegs{f.p, f.cyc};
    const uintptr_t next = NextOpcode(f.p);
    return op_table[next](static_cast<uint32_t>(next), f.p + 2, f.cyc);
}
template <void (*FN)(uint64_t, Flow&)>
FlowRegs Fn(uint64_t op, uintptr_t p, uint32_t cyc) {
    Flow f{p, cyc, p, 0, op};
    FN(op, f);
    if (!Chains(f.cyc)) return FlowRegs{f.p, f.cyc};
    const uintptr_t next = NextOpcode(f.p);
    return op_table[next](static_cast<uint32_t>(next), f.p + 2, f.cyc);
}

// Addressing-mode classes as bit sets over the twelve modes.
constexpr uint32_t kAll = 0xFFF;
constexpr uint32_t kData = kAll & ~(1u << mAn);
constexpr uint32_t kMemory = kAll & ~3u;
constexpr uint32_t kControl = (1u << mInd) | (1u << mD16) | (1u << mIdx) | (1u << mAbsW) | (1u << mAbsL) |
                              (1u << mPcD16) | (1u << mPcIdx);
constexpr uint32_t kAlterable = 0x1FF;
constexpr uint32_t kDataAlt = kAlterable & ~(1u << mAn);
constexpr uint32_t kMemAlt = kAlterable & ~3u;
constexpr uint32_t kCtlAlt = kControl & kAlterable;

int ModeOf(uint32_t op) {
    uint32_t mode = (op >> 3) & 7, reg = op & 7;
    if (mode < 7) return static_cast<int>(mode);
    return reg <= 4 ? static_cast<int>(7 + reg) : -1;
}

bool Allowed(int m, uint32_t cls) { return m >= 0 && (cls & (1u << m)); }

template <template <int, int> class H, int SZ>
OpHandler PickMode(int m) {
    switch (m) {
        case 0: return &Op<H<SZ, 0>>;
        case 1: return &Op<H<SZ, 1>>;
        case 2: return &Op<H<SZ, 2>>;
        case 3: return &Op<H<SZ, 3>>;
        case 4: return &Op<H<SZ, 4>>;
        case 5: return &Op<H<SZ, 5>>;
        case 6: return &Op<H<SZ, 6>>;
        case 7: return &Op<H<SZ, 7>>;
        case 8: return &Op<H<SZ, 8>>;
        case 9: return &Op<H<SZ, 9>>;
        case 10: return &Op<H<SZ, 10>>;
        default: return &Op<H<SZ, 11>>;
    }
}

template <template <int, int> class H>
OpHandler Pick(int sz, int m) {
    if (sz == 1) return PickMode<H, 1>(m);
    if (sz == 2) return PickMode<H, 2>(m);
    return PickMode<H, 4>(m);
}

template <int SZ, int SM>
struct MoveBySrc {
    template <int, int DM>
    struct H {
        static M68K_INLINE void Run(uint64_t op, Flow& f) { Move<SZ, SM, DM>::Run(op, f); }
    };
};

template <int SZ>
OpHandler PickMove(int sm, int dm) {
    switch (sm) {
        case 0: return PickMode<MoveBySrc<SZ, 0>::template H, SZ>(dm);
        case 1: return PickMode<MoveBySrc<SZ, 1>::template H, SZ>(dm);
        case 2: return PickMode<MoveBySrc<SZ, 2>::template H, SZ>(dm);
        case 3: return PickMode<MoveBySrc<SZ, 3>::template H, SZ>(dm);
        case 4: return PickMode<MoveBySrc<SZ, 4>::template H, SZ>(dm);
        case 5: return PickMode<MoveBySrc<SZ, 5>::template H, SZ>(dm);
        case 6: return PickMode<MoveBySrc<SZ, 6>::template H, SZ>(dm);
        case 7: return PickMode<MoveBySrc<SZ, 7>::template H, SZ>(dm);
        case 8: return PickMode<MoveBySrc<SZ, 8>::template H, SZ>(dm);
        case 9: return PickMode<MoveBySrc<SZ, 9>::template H, SZ>(dm);
        case 10: return PickMode<MoveBySrc<SZ, 10>::template H, SZ>(dm);
        default: return PickMode<MoveBySrc<SZ, 11>::template H, SZ>(dm);
    }
}

template <int OP, uint32_t Q = 1>
OpHandler PickQuick(uint32_t q, int sz, int m) {
    if constexpr (Q <= 8) {
        if (q == Q) return Pick<Quick<OP, Q>::template H>(sz, m);
        return PickQuick<OP, Q + 1>(q, sz, m);
    } else {
        return nullptr;
    }
}

// The handler f.template operator()<CC>() for condition cc.
template <int CC = 0, typename F>
OpHandler ForCond(uint32_t cc, F f) {
    if constexpr (CC < 16) {
        if (cc == CC) return f.template operator()<CC>();
        return ForCond<CC + 1>(cc, f);
    } else {
        return nullptr;
    }
}

constexpr int SizeOf2(uint32_t bits) { return bits == 0 ? 1 : bits == 1 ? 2 : bits == 2 ? 4 : 0; }

template <int OP, bool LEFT, int SZ>
OpHandler PickShiftCount(uint32_t count) {
    switch (count) {
        case 0: return &Op<ShiftReg<OP, LEFT, SZ, 0>>;
        case 1: return &Op<ShiftReg<OP, LEFT, SZ, 1>>;
        case 2: return &Op<ShiftReg<OP, LEFT, SZ, 2>>;
        case 3: return &Op<ShiftReg<OP, LEFT, SZ, 3>>;
        case 4: return &Op<ShiftReg<OP, LEFT, SZ, 4>>;
        case 5: return &Op<ShiftReg<OP, LEFT, SZ, 5>>;
        case 6: return &Op<ShiftReg<OP, LEFT, SZ, 6>>;
        case 7: return &Op<ShiftReg<OP, LEFT, SZ, 7>>;
        default: return &Op<ShiftReg<OP, LEFT, SZ, 8>>;
    }
}

// count: 0 for a count register, else the immediate count.
template <int OP, bool LEFT>
OpHandler PickShiftReg(int sz, uint32_t count) {
    if (sz == 1) return PickShiftCount<OP, LEFT, 1>(count);
    if (sz == 2) return PickShiftCount<OP, LEFT, 2>(count);
    return PickShiftCount<OP, LEFT, 4>(count);
}

template <int OP>
OpHandler PickShift(uint32_t op) {
    bool left = op & 0x100;
    int sz = SizeOf2((op >> 6) & 3);
    bool reg = op & 0x20;
    const uint32_t field = (op >> 9) & 7;
    const uint32_t count = reg ? 0 : field ? field : 8;
    return left ? PickShiftReg<OP, true>(sz, count) : PickShiftReg<OP, false>(sz, count);
}

template <int OP>
OpHandler PickShiftMem(uint32_t op, int m) {
    return (op & 0x100) ? Pick<ShiftMem<OP, true>::template H>(2, m) : Pick<ShiftMem<OP, false>::template H>(2, m);
}

template <int OP>
OpHandler PickBit(bool dyn, int m) {
    return dyn ? Pick<Bit<OP, true>::template H>(1, m) : Pick<Bit<OP, false>::template H>(1, m);
}

OpHandler Decode(uint32_t op) {
    const int m = ModeOf(op);
    const uint32_t hi = op >> 12;
    const int sz = SizeOf2((op >> 6) & 3);
    switch (hi) {
        case 0x0: {
            if (op == 0x003C) return &Op<ImmToSr<kOr, false>>;
            if (op == 0x007C) return &Op<ImmToSr<kOr, true>>;
            if (op == 0x023C) return &Op<ImmToSr<kAnd, false>>;
            if (op == 0x027C) return &Op<ImmToSr<kAnd, true>>;
            if (op == 0x0A3C) return &Op<ImmToSr<kEor, false>>;
            if (op == 0x0A7C) return &Op<ImmToSr<kEor, true>>;
            if (op & 0x100) {
                if (((op >> 3) & 7) == 1) {   // MOVEP
                    switch ((op >> 6) & 3) {
                        case 0: return &Op<Movep<2, false>>;
                        case 1: return &Op<Movep<4, false>>;
                        case 2: return &Op<Movep<2, true>>;
                        default: return &Op<Movep<4, true>>;
                    }
                }
                uint32_t t = (op >> 6) & 3;
                if (t == 0) return Allowed(m, kData) ? PickBit<kBtst>(true, m) : nullptr;
                if (!Allowed(m, kDataAlt)) return nullptr;
                return t == 1 ? PickBit<kBchg>(true, m) : t == 2 ? PickBit<kBclr>(true, m) : PickBit<kBset>(true, m);
            }
            uint32_t kind = (op >> 9) & 7;
            if (kind == 4) {   // static bit operations
                uint32_t t = (op >> 6) & 3;
                if (t == 0) return Allowed(m, kData & ~(1u << mImm)) ? PickBit<kBtst>(false, m) : nullptr;
                if (!Allowed(m, kDataAlt)) return nullptr;
                return t == 1 ? PickBit<kBchg>(false, m) : t == 2 ? PickBit<kBclr>(false, m) : PickBit<kBset>(false, m);
            }
            if (sz == 0 || !Allowed(m, kDataAlt)) return nullptr;
            switch (kind) {
                case 0: return Pick<AluImm<kOr>::template H>(sz, m);
                case 1: return Pick<AluImm<kAnd>::template H>(sz, m);
                case 2: return Pick<AluImm<kSub>::template H>(sz, m);
                case 3: return Pick<AluImm<kAdd>::template H>(sz, m);
                case 5: return Pick<AluImm<kEor>::template H>(sz, m);
                case 6: return Pick<AluImm<kCmp>::template H>(sz, m);
                default: return nullptr;
            }
        }
        case 0x1: case 0x2: case 0x3: {
            int msz = hi == 1 ? 1 : hi == 3 ? 2 : 4;
            uint32_t dop = ((op >> 3) & 0x38) | ((op >> 9) & 7);
            int dm = ModeOf(dop);
            if (!Allowed(m, kAll) || !Allowed(dm, kAlterable)) return nullptr;
            if (msz == 1 && (m == mAn || dm == mAn)) return nullptr;
            if (msz == 1) return PickMove<1>(m, dm);
            if (msz == 2) return PickMove<2>(m, dm);
            return PickMove<4>(m, dm);
        }
        case 0x4: {
            if ((op & 0x1C0) == 0x180) return Allowed(m, kData) ? Pick<Chk>(2, m) : nullptr;
            if ((op & 0x1C0) == 0x1C0) return Allowed(m, kControl) ? Pick<Lea::template H>(4, m) : nullptr;
            switch (op & 0xFC0) {
                case 0x000: case 0x040: case 0x080:
                    return Allowed(m, kDataAlt) ? Pick<UnaryOpH<kNegx>::template H>(sz, m) : nullptr;
                case 0x0C0: return Allowed(m, kDataAlt) ? Pick<MoveFromSr::template H>(2, m) : nullptr;
                case 0x200: case 0x240: case 0x280:
                    return Allowed(m, kDataAlt) ? Pick<UnaryOpH<kClr>::template H>(sz, m) : nullptr;
                case 0x2C0: return nullptr;
                case 0x400: case 0x440: case 0x480:
                    return Allowed(m, kDataAlt) ? Pick<UnaryOpH<kNeg>::template H>(sz, m) : nullptr;
                case 0x4C0: return Allowed(m, kData) ? Pick<MoveToSr<false>::template H>(2, m) : nullptr;
                case 0x600: case 0x640: case 0x680:
                    return Allowed(m, kDataAlt) ? Pick<UnaryOpH<kNot>::template H>(sz, m) : nullptr;
                case 0x6C0: return Allowed(m, kData) ? Pick<MoveToSr<true>::template H>(2, m) : nullptr;
                case 0x800: return Allowed(m, kDataAlt) ? Pick<Nbcd::template H>(1, m) : nullptr;
                case 0x840:
                    if (m == mDn) return &Op<Swap>;
                    return Allowed(m, kControl) ? Pick<Pea::template H>(4, m) : nullptr;
                case 0x880:
                    if (m == mDn) return &Op<Ext<2>>;
                    return Allowed(m, kCtlAlt | (1u << mPre)) ? Pick<Movem<false>::template H>(2, m) : nullptr;
                case 0x8C0:
                    if (m == mDn) return &Op<Ext<4>>;
                    return Allowed(m, kCtlAlt | (1u << mPre)) ? Pick<Movem<false>::template H>(4, m) : nullptr;
                case 0xA00: case 0xA40: case 0xA80:
                    return Allowed(m, kDataAlt) ? Pick<Tst>(sz, m) : nullptr;
                case 0xAC0:
                    if (op == 0x4AFC) return &Fn<Illegal>;
                    return Allowed(m, kDataAlt) ? Pick<Tas::template H>(1, m) : nullptr;
                case 0xC80: return Allowed(m, kControl | (1u << mPost)) ? Pick<Movem<true>::template H>(2, m) : nullptr;
                case 0xCC0: return Allowed(m, kControl | (1u << mPost)) ? Pick<Movem<true>::template H>(4, m) : nullptr;
                case 0xE40: {
                    uint32_t low = op & 0x3F;
                    if (low < 0x10) return &Fn<Trap>;
                    if (low < 0x18) return &Fn<Link>;
                    if (low < 0x20) return &Fn<Unlk>;
                    if (low < 0x30) return &Fn<MoveUsp>;
                    switch (op) {
                        case 0x4E70: return &Fn<Reset>;
                        case 0x4E71: return &Fn<Nop>;
                        case 0x4E72: return &Fn<Stop>;
                        case 0x4E73: return &Fn<Rte>;
                        case 0x4E75: return &Fn<Rts>;
                        case 0x4E76: return &Fn<Trapv>;
                        case 0x4E77: return &Fn<Rtr>;
                        default: return nullptr;
                    }
                }
                case 0xE80: return Allowed(m, kControl) ? Pick<JmpJsr<true>::template H>(4, m) : nullptr;
                case 0xEC0: return Allowed(m, kControl) ? Pick<JmpJsr<false>::template H>(4, m) : nullptr;
                default: return nullptr;
            }
        }
        case 0x5: {
            if (((op >> 6) & 3) == 3) {
                const uint32_t cc = (op >> 8) & 15;
                if (((op >> 3) & 7) == 1) return ForCond(cc, []<int CC>() { return &Op<Dbcc<CC>>; });
                if (!Allowed(m, kDataAlt)) return nullptr;
                return ForCond(cc, [m]<int CC>() { return Pick<Scc<CC>::template H>(1, m); });
            }
            if (!Allowed(m, kAlterable) || (sz == 1 && m == mAn)) return nullptr;
            const uint32_t q = ((op >> 9) & 7) ? (op >> 9) & 7 : 8;
            return (op & 0x100) ? PickQuick<kSub>(q, sz, m) : PickQuick<kAdd>(q, sz, m);
        }
        case 0x6: return ForCond((op >> 8) & 15, [op]<int CC>() {
            const uint32_t d = op & 0xFF;
            return !d ? &Op<Bcc<CC, true>> : (d & 0x80) ? &Op<Bcc<CC, false, -1>> : &Op<Bcc<CC, false, 1>>;
        });
        case 0x7: return (op & 0x100) ? nullptr : &Op<Moveq>;
        case 0x8: case 0x9: case 0xB: case 0xC: case 0xD: {
            uint32_t opmode = (op >> 6) & 7;
            uint32_t mode = (op >> 3) & 7;
            if (hi == 0x8 || hi == 0xC) {
                if (opmode == 3) return Allowed(m, kData) ? (hi == 8 ? Pick<Div<false>::template H>(2, m)
                                                                     : Pick<Mul<false>::template H>(2, m))
                                                          : nullptr;
                if (opmode == 7) return Allowed(m, kData) ? (hi == 8 ? Pick<Div<true>::template H>(2, m)
                                                                     : Pick<Mul<true>::template H>(2, m))
                                                          : nullptr;
                if (opmode == 4 && mode <= 1) {
                    if (hi == 8) return mode ? &Op<Bcd<kSub, true>> : &Op<Bcd<kSub, false>>;
                    return mode ? &Op<Bcd<kAdd, true>> : &Op<Bcd<kAdd, false>>;
                }
                if (hi == 0xC && (opmode == 5 || opmode == 6) && mode <= 1) {
                    uint32_t em = (op >> 3) & 0x1F;
                    if (em == 0x08 || em == 0x09 || em == 0x11) return &Fn<Exg>;
                    return nullptr;
                }
                const int OPK = hi == 8 ? kOr : kAnd;
                if (opmode < 3) {
                    if (!Allowed(m, kData)) return nullptr;
                    return OPK == kOr ? Pick<AluToReg<kOr>::template H>(sz, m) : Pick<AluToReg<kAnd>::template H>(sz, m);
                }
                int s2 = SizeOf2(opmode - 4);
                if (!Allowed(m, kMemAlt)) return nullptr;
                return OPK == kOr ? Pick<AluToEa<kOr>::template H>(s2, m) : Pick<AluToEa<kAnd>::template H>(s2, m);
            }
            if (hi == 0x9 || hi == 0xD) {
                const bool add = hi == 0xD;
                if (opmode == 3 || opmode == 7) {
                    if (!Allowed(m, kAll)) return nullptr;
                    int s2 = opmode == 3 ? 2 : 4;
                    return add ? Pick<AluAddr<kAdd>::template H>(s2, m) : Pick<AluAddr<kSub>::template H>(s2, m);
                }
                if (opmode < 3) {
                    if (!Allowed(m, kAll) || (sz == 1 && m == mAn)) return nullptr;
                    return add ? Pick<AluToReg<kAdd>::template H>(sz, m) : Pick<AluToReg<kSub>::template H>(sz, m);
                }
                int s2 = SizeOf2(opmode - 4);
                if (mode <= 1) {
                    bool mem = mode == 1;
                    if (add) {
                        if (s2 == 1) return mem ? &Op<AddxSubx<kAdd, 1, true>> : &Op<AddxSubx<kAdd, 1, false>>;
                        if (s2 == 2) return mem ? &Op<AddxSubx<kAdd, 2, true>> : &Op<AddxSubx<kAdd, 2, false>>;
                        return mem ? &Op<AddxSubx<kAdd, 4, true>> : &Op<AddxSubx<kAdd, 4, false>>;
                    }
                    if (s2 == 1) return mem ? &Op<AddxSubx<kSub, 1, true>> : &Op<AddxSubx<kSub, 1, false>>;
                    if (s2 == 2) return mem ? &Op<AddxSubx<kSub, 2, true>> : &Op<AddxSubx<kSub, 2, false>>;
                    return mem ? &Op<AddxSubx<kSub, 4, true>> : &Op<AddxSubx<kSub, 4, false>>;
                }
                if (!Allowed(m, kMemAlt)) return nullptr;
                return add ? Pick<AluToEa<kAdd>::template H>(s2, m) : Pick<AluToEa<kSub>::template H>(s2, m);
            }
            // 0xB: CMP, CMPA, EOR, CMPM
            if (opmode == 3 || opmode == 7) {
                if (!Allowed(m, kAll)) return nullptr;
                return Pick<AluAddr<kCmp>::template H>(opmode == 3 ? 2 : 4, m);
            }
            if (opmode < 3) {
                if (!Allowed(m, kAll) || (sz == 1 && m == mAn)) return nullptr;
                return Pick<AluToReg<kCmp>::template H>(sz, m);
            }
            int s2 = SizeOf2(opmode - 4);
            if (mode == 1) return s2 == 1 ? &Op<Cmpm<1>> : s2 == 2 ? &Op<Cmpm<2>> : &Op<Cmpm<4>>;
            if (!Allowed(m, kDataAlt)) return nullptr;
            return Pick<AluToEa<kEor>::template H>(s2, m);
        }
        case 0xA: return &Fn<LineA>;
        case 0xE: {
            if (((op >> 6) & 3) == 3) {
                if (op & 0x800) return nullptr;
                if (!Allowed(m, kMemAlt)) return nullptr;
                switch ((op >> 9) & 3) {
                    case 0: return PickShiftMem<kAs>(op, m);
                    case 1: return PickShiftMem<kLs>(op, m);
                    case 2: return PickShiftMem<kRox>(op, m);
                    default: return PickShiftMem<kRo>(op, m);
                }
            }
            switch ((op >> 3) & 3) {
                case 0: return PickShift<kAs>(op);
                case 1: return PickShift<kLs>(op);
                case 2: return PickShift<kRox>(op);
                default: return PickShift<kRo>(op);
            }
        }
        default: return &Fn<LineF>;
    }
}

}  // namespace

void BuildOpTable() {
    for (uint32_t op = 0; op < 65536; ++op) {
        OpHandler h = Decode(op);
        op_table[op] = h ? h : &Fn<Illegal>;
        op_reg_low[op] = static_cast<uint8_t>(4 * (op & 7));
        op_reg_high[op] = static_cast<uint8_t>(4 * ((op >> 9) & 7));
    }
}

}  // namespace m68k
