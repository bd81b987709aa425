// Internal state and memory access of the 68000 kit, shared by its files.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kits/m68k/m68k.h"

// Hot helpers are forced inline so each generated handler is one function.
#define M68K_INLINE inline __attribute__((always_inline))

// On x86-64 the condition codes come straight from the host's flags (inline
// assembly); elsewhere, or when built with M68K_PLAIN_FLAGS (to check that
// form here), from plain arithmetic.
#if defined(__x86_64__) && !defined(M68K_PLAIN_FLAGS)
#define M68K_HOST_FLAGS 1
#else
#define M68K_HOST_FLAGS 0
#endif

namespace m68k {

// A page is 64 KB of the 24-bit space; the 256 pages of a list say how the
// first matching entry serves every address of the page.
enum PageKind : uint32_t {
    kPageNone = 0,     // no range matches anywhere in the page
    kPageDirect = 1,   // one range serves the whole page: host = base + A
    kPageMixed = 3,    // several ranges share the page: walk the list
};

// A data page is one word: a direct page holds its host base (host address
// of 68000 address A is base + A; bases are even), any other page the
// address plus 1 of the entry whose handler serves it: the one handler entry
// that serves the whole page, or the table's own walk entry, whose handler
// walks the list (no entry or several entries in the page). A table serves
// one kind of access (byte or word, read or write), the kind of its walk.
static_assert(alignof(MemoryRange) >= 2);

enum DataKind : int { kReadByte, kReadWord, kWriteByte, kWriteWord };

struct DataTable {
    const MemoryRange* list;
    uintptr_t page[256];
    MemoryRange walk;
};

// The handler entry of a page word that is odd.
M68K_INLINE const MemoryRange* PageEntry(uintptr_t d) {
    return reinterpret_cast<const MemoryRange*>(d - 1);
}

struct FetchPage {
    uintptr_t base;   // host address of 68000 address A is base + A
    uint32_t kind;    // kPageNone, kPageDirect or kPageMixed
};

struct FetchTable {
    const FetchRange* list;
    FetchPage page[256];
};

// An address error raised inside an instruction; unwinds to the step loop.
struct AddressFault {
    uint32_t address;
    bool read;
    bool program;
};

// An instruction fetch from no fetch range; unwinds to Exec.
struct FetchFault {};

struct Kit {
    // Tables of the lists in force (always those of m68k_context.lists).
    const DataTable* rb;
    const DataTable* rw;
    const DataTable* wb;
    const DataTable* ww;
    const FetchTable* fetch;
    alignas(16) CPUMemoryLists built;   // list pointers the tables above belong to
    // The page of the last direct instruction fetch: for a PC from
    // fetch_lo up to the page's end (bits above 23 included), the host
    // address of the word is fetch_base + PC. The handlers carry that host
    // address instead of the PC (see Flow); fetch_host_lo and fetch_end are
    // the host addresses of the page's start and end (plain integers, the
    // end one past the page). fetch_end is 0 when nothing is cached (or the
    // page ends the 32-bit range). The PC only ever goes below fetch_lo
    // through a jump or a new PC from the record, which drop the cache then
    // (NewPC, Jump); otherwise it only grows, so a fetch only needs to find
    // its host address below fetch_end. fetch_base changes only in FetchMiss,
    // which runs with the PC in the record. Dropping the cache also ends the
    // running chain of handlers (see DropFetchPage).
    uint32_t fetch_lo = 0;
    uintptr_t fetch_host_lo = 0;
    uintptr_t fetch_end = 0;
    uintptr_t fetch_base = 0;

    // Cycles. The cycles counted since the start of each Exec are
    // `limit + cyc`: `cyc` is kept relative to the point where the fast loop
    // of Run must stop (the loop's stop), so the handlers go on from one
    // instruction to the next while `cyc` is negative and simply add to it.
    // The stop is `end` (the budget's end) or, when something needs looking
    // at before the next instruction, the current count itself (then `cyc`
    // is 0); or the page cap when that is nearer.
    //
    // The page cap keeps a chain of handlers inside the cached fetch page
    // without comparing each opcode's address with fetch_end: an
    // instruction takes at least as many cycles as it has bytes (four per
    // word), so a run of instructions from host address p that stops by
    // fetch_end - p - kFetchMargin cycles on stays kFetchMargin bytes inside
    // the page. The cap is set that far ahead of the count wherever the stop
    // is set (SetStop), and a jump forward moves it back by the distance
    // jumped. `slack` is how far it lies past the stop.
    uint32_t cyc;
    uint32_t limit;
    uint32_t end;
    uint32_t synced;      // count already added to the live context's cycle_count
    int64_t slack;

    // The condition codes while the processor runs, one byte each (0 or 1),
    // stored by the operations straight from the host's flags. N, Z, V and C
    // are the first four bytes, so the operations that clear them do it with
    // one store.
    // The low byte of m68k_context.sr is composed from them when a run ends
    // and whenever the record is looked at from outside during a run.
    struct Codes {
        uint8_t n, z, v, c, x;
    } cc;

    // Address error bookkeeping of the running instruction, given to the
    // record where an address error is raised or an exception is taken (the
    // handlers keep it in their Flow until then).
    struct {
        uint16_t ir;      // instruction register (stacked by an address error)
        bool ae_program;  // a program-space data read (PC-relative)
        uint8_t unused;
        int32_t ae_adj;   // stacked PC = pc + ae_adj
    } cur;
    bool group0;          // building an address error frame
    uint32_t ipc;         // address of the instruction whose fetch failed

    // Running Exec.
    int depth;            // Execs running
    bool release;         // end the slice after this instruction
    bool stop_exec;       // end the slice now (STOP, halt, RESET without handler)
    bool attention;       // look before the next instruction (see Run)
    uint32_t exec_result;
};
static_assert(sizeof(Kit::cur) == 8);

extern Kit kit;

void RefreshTables();           // make the tables follow m68k_context.lists
void SelectTables(const CPUMemoryLists& lists);      // ... or these lists
void ForgetTables();            // drop every cached table
void RebuildTables();           // rebuild the tables of the current lists from the entries

uint32_t ReadByteSlow(uint32_t a);
uint32_t ReadWordSlow(uint32_t a);
void WriteByteSlow(uint32_t a, uint32_t v);
void WriteWordSlow(uint32_t a, uint32_t v);
uint32_t FetchWordSlow(uint32_t a);
// Word through a fetch list by walking it; false when not fetchable.
bool FetchLookup(const FetchRange* list, uint32_t a, uint16_t* out);

[[noreturn]] void RaiseAddressError(uint32_t address, bool read, bool program);

M68K_INLINE uint16_t Load16(uintptr_t host) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(host), 2);
    return v;
}
M68K_INLINE void Store16(uintptr_t host, uint16_t v) {
    std::memcpy(reinterpret_cast<void*>(host), &v, 2);
}
// The two words at host and host + 2 (each in host order) as one long, the
// first word high, by one host access.
M68K_INLINE uint32_t Load32Words(uintptr_t host) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(host), 4);
    if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 16);
    return v;
}
M68K_INLINE void Store32Words(uintptr_t host, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 16);
    std::memcpy(reinterpret_cast<void*>(host), &v, 4);
}
// True when both words of a long at the 24-bit address a lie in a's page.
M68K_INLINE bool LongInPage(uint32_t a) { return (a & 0xFFFF) != 0xFFFE; }

// The PC and the cycle count while instructions run. The slice loop and the
// handlers keep them in registers: a handler takes them and gives them back.
// The PC is carried as the host address of the word it names, `p` =
// kit.fetch_base + PC (an integer, computed modulo the host's word; the PC
// is the low 32 bits of p - kit.fetch_base), so a fetch from the cached page
// is a compare and a load. They are written to the record
// (m68k_context.pc, kit.cyc) before anything that looks at the record or
// may change it - a memory handler, an address error, an exception, a
// status register write, a fetch through the look-up - and taken back
// after it, p from the record's PC and the fetch_base then in force.
struct Flow {
    uintptr_t p;
    uint32_t cyc;
    uintptr_t start;  // p of the word just past the running instruction's opcode
    uintptr_t base;   // fetch_base when the PC went to the record
    // What an address error stacks (see Kit::cur): the instruction register,
    // the stacked PC's adjustment and the program-space flag. They go to the
    // record only where an address error is raised or an exception taken;
    // the instruction register also goes there with the PC before anything
    // is called (so a handler need not keep it in a saved register).
    uint64_t ir = 0;   // a whole register (see OpHandler)
    int32_t adj = 0;
    bool program = false;
};
// The same as a handler returns it, in two registers: p in the first, the
// count in the second, the register the count came in (so a handler's last
// add leaves it in place, and the slice loop passes it on). Both are whole
// registers: a value with no undefined part lets the compiler end a handler
// with a jump into the next one (see Chains).
struct FlowRegs {
    uint64_t p;
    uint64_t cyc;
};

// Bytes a chain of handlers keeps between its PC and the cached page's end:
// more than an instruction's length, so a stop set in the middle of one
// still holds for the words it fetches after.
constexpr int64_t kFetchMargin = 16;

// Drops the cached fetch page, and with it the page cap: the loop's stop
// moves to the count `cyc` (the record's, or a flow's own), so the running
// instruction is the last of its chain.
M68K_INLINE void DropFetchPage(uint32_t& cyc = kit.cyc) {
    kit.fetch_end = 0;
    kit.limit += cyc;
    cyc = 0;
    kit.slack = 0;
}

// A new PC that may lie below the cached fetch page drops the page.
M68K_INLINE void NewPC(uint32_t pc) {
    if (__builtin_expect(pc < kit.fetch_lo, 0)) DropFetchPage();
}

// The PC of a flow.
M68K_INLINE uint32_t PC(const Flow& f) { return static_cast<uint32_t>(f.p - kit.fetch_base); }
// The host address of a PC.
M68K_INLINE uintptr_t HostPC(uint32_t pc) { return kit.fetch_base + pc; }

M68K_INLINE Flow Live() {
    const uintptr_t b = kit.fetch_base;
    return Flow{b + m68k_context.pc, kit.cyc, b + static_cast<uint32_t>(kit.ipc + 2), b,
                kit.cur.ir, kit.cur.ae_adj, kit.cur.ae_program};
}
M68K_INLINE void Spill(Flow& f) {
    f.base = kit.fetch_base;
    m68k_context.pc = static_cast<uint32_t>(f.p - f.base);
    kit.cyc = f.cyc;
}
// After a Spill: the host addresses follow a fetch_base changed meanwhile
// (start keeps its PC).
M68K_INLINE void Reload(Flow& f) {
    const uintptr_t b = kit.fetch_base;
    f.p = b + m68k_context.pc;
    f.start += b - f.base;
    f.cyc = kit.cyc;
}
// The same with the instruction register, for a call after which the
// handler usually still needs it.
M68K_INLINE void SpillIr(Flow& f) {
    Spill(f);
    kit.cur.ir = static_cast<uint16_t>(f.ir);
}
M68K_INLINE void ReloadIr(Flow& f) {
    Reload(f);
    f.ir = kit.cur.ir;
}
// The same with the whole address error bookkeeping, before something that
// may raise an address error from the record.
M68K_INLINE void SpillAll(Flow& f) {
    SpillIr(f);
    kit.cur.ae_adj = f.adj;
    kit.cur.ae_program = f.program;
}

[[noreturn]] M68K_INLINE void RaiseAddressError(Flow& f, uint32_t address, bool read, bool program) {
    SpillAll(f);
    RaiseAddressError(address, read, program);
}

// Calls out of the instruction handlers (m68k_ops.cpp, which defines
// M68K_HANDLER_FILE and is built without the red zone) go through small
// entries that align the stack for the callee themselves (defined there): a
// handler's own calls then need no stack frame, so its paths that call
// nothing (direct pages, the cached fetch page) run without setting one up.
// An entry is called from a point where the stack pointer is wherever the
// handler left it (nothing lives below it); it calls the target when the
// stack is one word off the call alignment and jumps to it when it is
// aligned as at a function's start. An exception thrown by the callee (an
// address error or a fetch from no fetch range) unwinds through the entries
// and the handlers, which hold nothing that needs cleaning up; a function
// with cleanups would need its call sites recorded for the unwinder, which
// an asm call is not, so the other kit files call plainly. (The bodies
// differ between the files only in these calls, and they are always
// inlined, never emitted on their own.)
#if defined(__x86_64__) && defined(M68K_HANDLER_FILE)
#define M68K_ALIGNING_CALLS 1
#else
#define M68K_ALIGNING_CALLS 0
#endif
#define M68K_CALL_KEEPS                                                                                 \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", \
        "xmm13", "xmm14", "xmm15", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "mm0", \
        "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory", "cc"
#define M68K_CALL_CLOBBERS "rcx", "r8", "r9", "r10", M68K_CALL_KEEPS
static_assert(offsetof(MemoryRange, handler) == 8);

// A kit function called out of a handler with up to three arguments (see
// CallOut).
using OutFunction = uint32_t (*)(uintptr_t, uintptr_t, uintptr_t);

// fn(x, y, z).
M68K_INLINE uint32_t CallOut(OutFunction fn, uintptr_t x, uintptr_t y, uintptr_t z) {
#if M68K_ALIGNING_CALLS
    uint32_t v;
    register uintptr_t target asm("r11") = reinterpret_cast<uintptr_t>(fn);
    asm volatile("call m68k_call_r11"
                 : "=a"(v), "+D"(x), "+S"(y), "+d"(z), "+r"(target)
                 :
                 : M68K_CALL_CLOBBERS);
    return v;
#else
    return fn(x, y, z);
#endif
}

// The handler of entry e on the 24-bit address a (and the value v); PLAIN
// calls it straight (from a function that has its own frame anyway).
template <bool PLAIN = false>
M68K_INLINE uint32_t CallRead(const MemoryRange* e, uint32_t a) {
#if M68K_ALIGNING_CALLS
    if constexpr (!PLAIN) {
        uint32_t v;
        asm volatile("call m68k_call_read"
                     : "=a"(v), "+D"(a), "+S"(e)
                     :
                     : "rdx", "r11", M68K_CALL_CLOBBERS);
        return v;
    }
#endif
    return reinterpret_cast<M68kReadHandler>(e->handler)(a, e);
}
template <bool PLAIN = false>
M68K_INLINE void CallWrite(const MemoryRange* e, uint32_t a, uint32_t v) {
#if M68K_ALIGNING_CALLS
    if constexpr (!PLAIN) {
        asm volatile("call m68k_call_write"
                     : "+D"(a), "+S"(v), "+d"(e)
                     :
                     : "rax", "r11", M68K_CALL_CLOBBERS);
        return;
    }
#endif
    reinterpret_cast<M68kWriteHandler>(e->handler)(a, v, e);
}

// The access of a page word that is odd, through its entry's handler (the
// list walk for a walk entry). The caller has put the PC and count in the
// record.
M68K_INLINE uint32_t CallReadByte(uintptr_t d, uint32_t a) { return CallRead(PageEntry(d), a) & 0xFF; }
template <bool PLAIN = false>
M68K_INLINE uint32_t CallReadWord(uintptr_t d, uint32_t a) {
    return CallRead<PLAIN>(PageEntry(d), a) & 0xFFFF;
}
M68K_INLINE void CallWriteByte(uintptr_t d, uint32_t a, uint32_t v) { CallWrite(PageEntry(d), a, v & 0xFF); }
template <bool PLAIN = false>
M68K_INLINE void CallWriteWord(uintptr_t d, uint32_t a, uint32_t v) {
    CallWrite<PLAIN>(PageEntry(d), a, v & 0xFFFF);
}

// Data accesses with a 24-bit address; words at even addresses.
M68K_INLINE uint32_t ReadByte(Flow& f, uint32_t a) {
    a &= 0xFFFFFF;
    const uintptr_t d = kit.rb->page[a >> 16];
    if (__builtin_expect(!(d & 1), 1)) return *reinterpret_cast<const uint8_t*>(d + (a ^ 1));
    SpillIr(f);
    const uint32_t v = CallReadByte(d, a);
    ReloadIr(f);
    return v;
}
// The word at the 24-bit address a, whose page word is d.
M68K_INLINE uint32_t ReadWordIn(Flow& f, uintptr_t d, uint32_t a) {
    if (__builtin_expect(!(d & 1), 1)) return Load16(d + a);
    SpillIr(f);
    const uint32_t v = CallReadWord(d, a);
    ReloadIr(f);
    return v;
}
M68K_INLINE uint32_t ReadWord(Flow& f, uint32_t a) {
    a &= 0xFFFFFF;
    return ReadWordIn(f, kit.rw->page[a >> 16], a);
}
// Writes mostly go to handlers (work RAM and the devices are served by
// handlers; the cartridge is read only), so the handler call is the path laid
// out straight.
M68K_INLINE void WriteByte(Flow& f, uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    const uintptr_t d = kit.wb->page[a >> 16];
    if (__builtin_expect(!(d & 1), 0)) {
        *reinterpret_cast<uint8_t*>(d + (a ^ 1)) = static_cast<uint8_t>(v);
        return;
    }
    Spill(f);
    CallWriteByte(d, a, v);
    Reload(f);
}
M68K_INLINE void WriteWordIn(Flow& f, uintptr_t d, uint32_t a, uint32_t v) {
    if (__builtin_expect(!(d & 1), 0)) {
        Store16(d + a, static_cast<uint16_t>(v));
        return;
    }
    Spill(f);
    CallWriteWord(d, a, v);
    Reload(f);
}
M68K_INLINE void WriteWord(Flow& f, uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    WriteWordIn(f, kit.ww->page[a >> 16], a, v);
}

// The word at the 24-bit address a through the page word d, and a word
// written there, with the PC and count already in the record (PLAIN as for
// CallRead); the forms without d look the page up in the tables in force.
template <bool PLAIN>
M68K_INLINE uint32_t RecordReadWordIn(uintptr_t d, uint32_t a) {
    if (__builtin_expect(!(d & 1), 1)) return Load16(d + a);
    return CallReadWord<PLAIN>(d, a);
}
template <bool PLAIN>
M68K_INLINE uint32_t RecordReadWord(uint32_t a) {
    return RecordReadWordIn<PLAIN>(kit.rw->page[a >> 16], a);
}
template <bool PLAIN>
M68K_INLINE void RecordWriteWordIn(uintptr_t d, uint32_t a, uint32_t v) {
    if (__builtin_expect(!(d & 1), 0)) Store16(d + a, static_cast<uint16_t>(v));
    else CallWriteWord<PLAIN>(d, a, v);
}
template <bool PLAIN>
M68K_INLINE void RecordWriteWord(uint32_t a, uint32_t v) {
    RecordWriteWordIn<PLAIN>(kit.ww->page[a >> 16], a, v);
}
// The long at the 24-bit even address a as two word accesses, the high word
// first through the page word d, the low word through the tables in force
// after it; the PC and count are in the record.
uint32_t ReadLongWords(uintptr_t a, uintptr_t d, uintptr_t);

// A long at an even address: a direct page serves both words with one host
// access unless the second word lies in the next page; otherwise the high
// word and then the low word go as two word accesses (out of line for a
// read, which mostly finds a direct page, so the handler keeps nothing in
// saved registers for it).
M68K_INLINE uint32_t ReadLong(Flow& f, uint32_t a) {
    const uint32_t m = a & 0xFFFFFF;
    const uintptr_t d = kit.rw->page[m >> 16];
    if (__builtin_expect(!(d & 1) && LongInPage(m), 1)) return Load32Words(d + m);
    SpillIr(f);
    const uint32_t v = CallOut(&ReadLongWords, m, d, 0);
    ReloadIr(f);
    return v;
}
M68K_INLINE void WriteLong(Flow& f, uint32_t a, uint32_t v) {
    const uint32_t m = a & 0xFFFFFF;
    const uintptr_t d = kit.ww->page[m >> 16];
    if (__builtin_expect(!(d & 1) && LongInPage(m), 1)) {
        Store32Words(d + m, v);
        return;
    }
    // The PC and count stay in the record for both words.
    Spill(f);
    RecordWriteWordIn<false>(d, m, v >> 16);
    RecordWriteWord<false>((m + 2) & 0xFFFFFF, v);
    Reload(f);
}

// Sized data accesses with the address error check (full 32-bit address).
template <int SZ>
M68K_INLINE uint32_t Read(Flow& f, uint32_t a) {
    if constexpr (SZ == 1) {
        return ReadByte(f, a);
    } else {
        if (a & 1) RaiseAddressError(f, a, true, false);
        if constexpr (SZ == 2) return ReadWord(f, a);
        else return ReadLong(f, a);
    }
}
template <int SZ>
M68K_INLINE void Write(Flow& f, uint32_t a, uint32_t v) {
    if constexpr (SZ == 1) {
        WriteByte(f, a, v);
    } else {
        if (a & 1) RaiseAddressError(f, a, false, false);
        if constexpr (SZ == 2) WriteWord(f, a, v);
        else WriteLong(f, a, v);
    }
}

// The same on the record's PC and count, for the code outside the handlers.
M68K_INLINE uint32_t ReadWord(uint32_t a) {
    Flow f = Live();
    return ReadWord(f, a);
}
M68K_INLINE void WriteWord(uint32_t a, uint32_t v) {
    Flow f = Live();
    WriteWord(f, a, v);
}
template <int SZ>
M68K_INLINE uint32_t Read(uint32_t a) {
    Flow f = Live();
    return Read<SZ>(f, a);
}
template <int SZ>
M68K_INLINE void Write(uint32_t a, uint32_t v) {
    Flow f = Live();
    Write<SZ>(f, a, v);
}

uint32_t FetchMiss(uint32_t pc);

// FetchMiss as called from the handlers (see CallRead). The fetch look-up
// is rare, so its entry also keeps every general register but the result's:
// the handlers keep nothing in saved registers for it.
M68K_INLINE uint32_t CallFetchMiss(uint32_t pc) {
#if M68K_ALIGNING_CALLS
    uint32_t v;
    register uintptr_t fn asm("r11") = reinterpret_cast<uintptr_t>(&FetchMiss);
    asm volatile("call m68k_call_keeping" : "=a"(v) : "D"(pc), "r"(fn) : M68K_CALL_KEEPS);
    return v;
#else
    return FetchMiss(pc);
#endif
}

// The opcode of the next instruction (the PC is always even here).
M68K_INLINE uint32_t FetchOpcode(Flow& f) {
    const uintptr_t p = f.p;
    f.p = p + 2;
    if (__builtin_expect(p < kit.fetch_end, 1)) return Load16(p);
    // Through the record: a fetch from no fetch range unwinds to the slice
    // loop, which leaves the PC at the instruction.
    const uint32_t pc = static_cast<uint32_t>(p - kit.fetch_base);
    kit.ipc = pc;
    Spill(f);
    const uint32_t v = FetchMiss(pc);
    Reload(f);
    return v;
}

// The next word of the current instruction's stream.
M68K_INLINE uint32_t Fetch(Flow& f) {
    const uintptr_t p = f.p;
    f.p = p + 2;
    if (__builtin_expect(p < kit.fetch_end, 1)) return Load16(p);
    const uint32_t pc = static_cast<uint32_t>(p - kit.fetch_base);
    kit.ipc = static_cast<uint32_t>(f.start - kit.fetch_base) - 2;
    SpillIr(f);
    const uint32_t v = CallFetchMiss(pc);
    ReloadIr(f);
    return v;
}

// Exceptions (m68k.cpp).
void Exception(int vector, uint32_t stacked_pc);
void SetSR(uint32_t value);
void FlushDue();
void UpdateAttention();

// Something needs looking at before the next instruction: leave the fast loop.
M68K_INLINE void Attend() {
    kit.attention = true;
    kit.limit += kit.cyc;
    kit.cyc = 0;
}

// Cycles counted since the start of the Exec.
M68K_INLINE uint32_t Now() { return kit.limit + kit.cyc; }

// Sets the loop's stop `stop` cycles past the count `now` (the budget's end,
// or none when something is flagged), or at the page cap for instructions
// from host address p (a PC not below the cached page) when that is nearer:
// none when p lies past the page. Returns the count relative to the new
// stop.
M68K_INLINE uint32_t SetStop(uintptr_t p, uint32_t now, int64_t stop) {
    int64_t cap = 0;
    if (p < kit.fetch_end) {
        cap = static_cast<int64_t>(kit.fetch_end - p) - kFetchMargin;
        if (cap < 0) cap = 0;
    }
    if (stop > cap) stop = cap;
    kit.limit = now + static_cast<uint32_t>(stop);
    kit.slack = cap - stop;
    return 0u - static_cast<uint32_t>(stop);
}
// The same from the record's PC and count.
M68K_INLINE void SetStop() {
    NewPC(m68k_context.pc);
    const uint32_t now = Now();
    kit.cyc = SetStop(HostPC(m68k_context.pc), now, kit.attention ? 0 : static_cast<int32_t>(kit.end - now));
}

// A condition code loaded on its own: one load over several codes that were
// just stored one by one would wait until all those stores are done.
M68K_INLINE uint32_t Code(const uint8_t& b) {
#if M68K_HOST_FLAGS
    uint32_t v;
    asm("movzbl %1, %0" : "=r"(v) : "m"(b));
    return v;
#else
    return b;
#endif
}

// The condition codes as the low five bits of the status register.
M68K_INLINE uint32_t Ccr() {
    return (Code(kit.cc.x) << 4) | (Code(kit.cc.n) << 3) | (Code(kit.cc.z) << 2) | (Code(kit.cc.v) << 1) |
           Code(kit.cc.c);
}
// The condition code bytes of each value of the low five status bits.
inline constexpr auto kCcrCodes = [] {
    std::array<Kit::Codes, 32> t{};
    for (uint32_t f = 0; f < 32; ++f)
        t[f] = Kit::Codes{static_cast<uint8_t>((f >> 3) & 1), static_cast<uint8_t>((f >> 2) & 1),
                          static_cast<uint8_t>((f >> 1) & 1), static_cast<uint8_t>(f & 1),
                          static_cast<uint8_t>((f >> 4) & 1)};
    return t;
}();
M68K_INLINE void SetCCR(uint32_t f) { kit.cc = kCcrCodes[f & 31]; }
// The whole status register.
M68K_INLINE uint32_t SR() { return (m68k_context.sr & 0xFF00u) | Ccr(); }
// Writes the composed condition codes into the record.
M68K_INLINE void StoreCCR() { m68k_context.sr = static_cast<uint16_t>(SR()); }
// The same as one little-endian word each, the codes in their order in the
// kit record and zero above them.
inline constexpr auto kCcrWords = [] {
    std::array<uint64_t, 32> t{};
    for (uint32_t f = 0; f < 32; ++f) {
        const Kit::Codes& c = kCcrCodes[f];
        t[f] = uint64_t{c.n} | uint64_t{c.z} << 8 | uint64_t{c.v} << 16 | uint64_t{c.c} << 24 | uint64_t{c.x} << 32;
    }
    return t;
}();
// Takes the condition codes from the record. Where the codes are followed
// by padding up to 8 bytes (on a little-endian host) they are written as one
// word, the padding with zeros.
M68K_INLINE void LoadCCR() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(sizeof(Kit::Codes) == 5 && offsetof(Kit::Codes, x) == 4);
    if constexpr (offsetof(Kit, cur) >= offsetof(Kit, cc) + 8) {
        std::memcpy(reinterpret_cast<char*>(&kit) + offsetof(Kit, cc), &kCcrWords[m68k_context.sr & 31], 8);
        return;
    }
#endif
    SetCCR(m68k_context.sr);
}

// True when the tables in force are those of the lists `l` (with SSE2 the
// first four pointers are compared as two 16-byte blocks).
M68K_INLINE bool TablesFollow(const CPUMemoryLists& l) {
    const CPUMemoryLists& b = kit.built;
#if defined(__SSE2__)
    static_assert(sizeof(CPUMemoryLists) == 40 && offsetof(CPUMemoryLists, write_word) == 32);
    const auto* x = reinterpret_cast<const __m128i*>(&l);
    const auto* y = reinterpret_cast<const __m128i*>(&b);
    const __m128i eq = _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(x), _mm_load_si128(y)),
                                     _mm_cmpeq_epi32(_mm_loadu_si128(x + 1), _mm_load_si128(y + 1)));
    return kit.fetch && _mm_movemask_epi8(eq) == 0xFFFF && l.write_word == b.write_word;
#else
    return kit.fetch && l.fetch == b.fetch && l.read_byte == b.read_byte && l.read_word == b.read_word &&
           l.write_byte == b.write_byte && l.write_word == b.write_word;
#endif
}

// Makes the tables follow `l` unless they already do.
M68K_INLINE void SelectTablesFor(const CPUMemoryLists& l) {
    if (__builtin_expect(TablesFollow(l), 1)) return;
    SelectTables(l);
}

// Adds the cycles counted since the last call to the live context.
M68K_INLINE void SyncCycles() {
    const uint32_t now = Now();
    m68k_context.cycle_count += now - kit.synced;
    kit.synced = now;
}

// A handler runs the instruction of opcode `op` whose words after the opcode
// start at host address p, then the instructions after it while the count is below the
// loop's stop (see Chains), and returns p and the count after the last one.
// The opcode comes as a whole register's value (the dispatch loads it
// zero-extended), so the handlers index tables with it as it is.
using OpHandler = FlowRegs (*)(uint64_t op, uintptr_t p, uint32_t cyc);
extern OpHandler op_table[65536];
void BuildOpTable();

// The record's address error bookkeeping for the instruction of opcode
// `op` about to run from the record (IR = opcode, no stacked PC adjustment,
// data space); the handlers keep their own in their Flow.
M68K_INLINE void Begin(uint32_t op) {
    const uint64_t cur = op;
    std::memcpy(&kit.cur, &cur, sizeof cur);
}

// The end of every handler: the next instruction runs straight from there
// while the count is below the stop, which keeps its opcode in the cached
// page (see Kit::slack); otherwise the PC and count go back to the slice
// loop, which stops, sets the stop afresh or does the full fetch. The
// handler enters the next one by a jump (a sibling call, written out in
// each handler so the compiler makes it one: the stack does not grow along
// the chain, and each handler's own jump predicts its own successors).
M68K_INLINE bool Chains(uint32_t cyc) { return __builtin_expect(static_cast<int32_t>(cyc) < 0, 1); }
// The opcode at host address `p` in the cached page.
M68K_INLINE uintptr_t NextOpcode(uintptr_t p) {
    return Load16(p);
}

}  // namespace m68k
