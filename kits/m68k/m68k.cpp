// The 68000 kit's operations: context copies, reset, the execution loop,
// interrupts and exception processing.
#include "kits/m68k/m68k.h"

#include "kits/m68k/m68k_internal.h"

CPUContext m68k_context;

namespace m68k {

Kit kit;

namespace {

CPUContext& C = m68k_context;

// Kit-private bit in the context's fill byte: a trace exception is due
// before the next instruction.
constexpr uint8_t kTracePending = 1;

void Push16(uint32_t v) {
    C.address_regs[7] -= 2;
    Write<2>(C.address_regs[7], v);
}
void Push32(uint32_t v) {
    C.address_regs[7] -= 4;
    uint32_t a = C.address_regs[7];
    if (a & 1) RaiseAddressError(a, false, false);
    WriteWord(a + 2, v & 0xFFFF);
    WriteWord(a, v >> 16);
}

// The opcode word at `pc` through the fetch list (0 when not fetchable).
uint16_t OpcodeAt(uint32_t pc) {
    uint16_t w = 0;
    return FetchLookup(C.lists.fetch, pc, &w) ? w : 0;
}

// Loads the PC from an exception vector; an odd handler address faults on
// the first fetch there. An exception taken between instructions passes
// the PC it returns to: the frame of that fault stacks the opcode there (the
// instruction the exception came before) as the instruction register.
void EnterHandler(int vector, uint32_t next = 1) {
    uint32_t pc = Read<4>(static_cast<uint32_t>(vector) * 4);
    NewPC(pc);
    if (pc & 1) {
        if (!(next & 1)) kit.cur.ir = OpcodeAt(next);
        kit.cur.ae_adj = 0;
        C.pc = pc;
        RaiseAddressError(pc, true, true);
    }
    C.pc = pc;
    SetStop();   // the page cap from the new PC
}

void AddressErrorFrame(const AddressFault& f) {
    if (kit.group0) {   // a second address error while stacking the first
        C.halted = 1;
        kit.stop_exec = true;
        Attend();
        kit.exec_result = kM68kHalted;
        return;
    }
    kit.group0 = true;
    uint32_t pc = C.pc + kit.cur.ae_adj;
    uint16_t old = static_cast<uint16_t>(SR());
    uint32_t fc = ((old & 0x2000) ? 4 : 0) | ((f.program || (kit.cur.ae_program && f.read)) ? 2 : 1);
    uint32_t status = (kit.cur.ir & 0xFFE0) | (f.read ? 0x10 : 0) | fc;
    SetSR((old | 0x2000) & ~0x8000u);
    try {
        Push32(pc);
        Push16(old);
        Push16(kit.cur.ir);
        Push32(f.address);
        Push16(status);
        uint32_t npc = Read<4>(3 * 4);
        C.pc = npc;
        if (npc & 1) RaiseAddressError(npc, true, true);
    } catch (const AddressFault&) {
        C.halted = 1;
        kit.stop_exec = true;
        Attend();
        kit.exec_result = kM68kHalted;
    }
    kit.group0 = false;
    kit.cyc += 58;
    C.fill &= ~kTracePending;
}

// Takes an interrupt of `level` (pending bit already cleared).
void TakeInterrupt(int level) {
    uint16_t old = static_cast<uint16_t>(SR());
    SetSR(((old | 0x2000) & ~0x8700u) | (level << 8));
    Push32(C.pc);
    Push16(old);
    kit.cyc += 44;
    EnterHandler(C.irq_vector[level - 1], C.pc);
}

// Takes the highest pending interrupt when it is above the mask (or level 7).
bool CheckInterrupts() {
    uint32_t pending = (C.irq_pending >> 1) & 0x7F;
    if (!pending) return false;
    int level = 32 - __builtin_clz(pending);
    int mask = (C.sr >> 8) & 7;
    if (level <= mask && level != 7) return false;
    C.irq_pending &= ~(1u << level);
    TakeInterrupt(level);
    return true;
}

}  // namespace

void UpdateAttention() {
    bool due = false;
    uint32_t pending = (C.irq_pending >> 1) & 0x7F;
    if (pending) {
        int level = 32 - __builtin_clz(pending);
        due = level > ((C.sr >> 8) & 7) || level == 7;
    }
    kit.attention = kit.stop_exec | kit.release | ((C.sr & 0x8000) != 0) |
                    ((C.fill & kTracePending) != 0) | due;
    SetStop();
}

// Runs the instruction at the flow's PC.
M68K_INLINE void Execute(Flow& f) {
    uint32_t op = FetchOpcode(f);
    Begin(op);
    const FlowRegs r = op_table[op](op, f.p, f.cyc);
    f.p = r.p;
    f.cyc = static_cast<uint32_t>(r.cyc);
}

// Runs instructions until the budget's end or something flagged, from and
// to the record's PC and count. Each handler goes on to the next instruction
// itself (see Chains); the run comes back here at the loop's stop, which
// also keeps the chain inside the cached fetch page (see Kit::slack): then
// the stop is set afresh from the PC, and the opcode comes through the
// look-up when it lies outside the page.
M68K_INLINE void RunFast() {
    NewPC(C.pc);
    uintptr_t p = HostPC(C.pc);   // the PC as a host address (see Flow)
    uint32_t cyc = kit.cyc;
    for (;;) {
        const uint32_t now = kit.limit + cyc;
        const int32_t left = static_cast<int32_t>(kit.end - now);
        if (left <= 0 || kit.attention) break;
        cyc = SetStop(p, now, left);
        uint32_t op;
        if (__builtin_expect(p < kit.fetch_end, 1)) {
            op = Load16(p);
        } else {
            // Through the record: a fetch from no fetch range unwinds to
            // the slice loop, which leaves the PC at the instruction. The
            // look-up sets the stop for the page it finds.
            const uint32_t pc = static_cast<uint32_t>(p - kit.fetch_base);
            kit.ipc = pc;
            C.pc = pc + 2;
            kit.cyc = cyc;
            op = FetchMiss(pc);
            p = HostPC(C.pc - 2);   // the look-up may have moved fetch_base
            cyc = kit.cyc;
        }
        const FlowRegs r = op_table[op](op, p + 2, cyc);
        p = r.p;
        cyc = static_cast<uint32_t>(r.cyc);
    }
    C.pc = static_cast<uint32_t>(p - kit.fetch_base);
    kit.cyc = cyc;
}

// Handles what kit.attention flagged before the slice's end (off the fast
// path, so the run loop keeps no registers of its own); false when the slice
// ends here.
[[gnu::noinline]] bool AttendCase() {
    if (kit.stop_exec | kit.release) return false;
    if (C.fill & kTracePending) {
        C.fill &= ~kTracePending;
        kit.cur.ae_adj = 0;
        Exception(9, C.pc);
        kit.cyc += 34;
    } else if (!CheckInterrupts()) {
        bool trace = (C.sr & 0x8000) != 0;
        // Exactly one instruction: with the budget's end moved to now for
        // its duration, the stop stays at or below the count whatever the
        // instruction does (a status write looks again), so the handler does
        // not go on to the next one.
        struct EndNow {
            uint32_t end = kit.end;
            EndNow() { kit.end = Now(); }
            ~EndNow() { kit.end = end; }
        } end_now;
        Flow g = Live();
        Execute(g);
        Spill(g);
        if (trace) C.fill |= kTracePending;
    }
    UpdateAttention();
    return true;
}

// Runs instructions until the budget is spent or the slice ends; address
// errors are taken here and the run goes on. Everything that is not a plain
// instruction (a due trace or interrupt, tracing, the end of the slice) is
// flagged in kit.attention, which pulls kit.limit down so that the fast loop
// ends and the case is handled off the fast path. An instruction fetch from
// no fetch range ends the run with the PC at the instruction. The budget's
// end and the count are set up by the caller. The fast loop ends only with
// the budget spent or something flagged.
M68K_INLINE void Run() {
    for (;;) {
        try {
            do {
                RunFast();
                if (!kit.attention || static_cast<int>(kit.end - Now()) <= 0) return;
            } while (AttendCase());
            return;
        } catch (const AddressFault& f) {
            AddressErrorFrame(f);
            UpdateAttention();
        } catch (const FetchFault&) {
            C.pc = kit.ipc;
            kit.exec_result = kM68kNoFetch;
            return;
        }
    }
}

void FlushDue() {
    const uint32_t start = Now();
    for (int i = 0; i < 8 && !C.halted; ++i) {
        try {
            if (!CheckInterrupts()) break;
        } catch (const AddressFault& f) {
            AddressErrorFrame(f);
        }
    }
    C.cycle_count += Now() - start;
}

[[noreturn]] void RaiseAddressError(uint32_t address, bool read, bool program) {
    throw AddressFault{address, read, program};
}

void SetSR(uint32_t value) {
    value &= 0xA71F;
    if ((value ^ C.sr) & 0x2000) {
        uint32_t sp = C.address_regs[7];
        C.address_regs[7] = C.other_sp;
        C.other_sp = sp;
        C.lists = (value & 0x2000) ? C.supervisor_lists : C.user_lists;
        C.sr = static_cast<uint16_t>(value);
        SetCCR(value);
        RefreshTables();
        UpdateAttention();
        return;
    }
    C.sr = static_cast<uint16_t>(value);
    SetCCR(value);
    UpdateAttention();
}

void Exception(int vector, uint32_t stacked_pc) {
    uint16_t old = static_cast<uint16_t>(SR());
    SetSR((old | 0x2000) & ~0x8000u);
    Push32(stacked_pc);
    Push16(old);
    EnterHandler(vector);
}

}  // namespace m68k

using m68k::kit;

int M68kInit() {
    m68k::BuildOpTable();
    m68k::ForgetTables();
    return 0;
}

namespace {

// The general form of M68kSetContext: new lists, or a record taken in
// during a run (a memory handler's).
[[gnu::noinline]] void SetContextGeneral(const CPUContext* context) {
    // The tables follow the lists of the record (read from the source, before
    // the copy, so the check does not wait for the copy's stores).
    m68k::SelectTablesFor(context->lists);
    if (kit.depth > 0) m68k::SyncCycles();
    if (context != &m68k_context) m68k_context = *context;
    m68k::NewPC(m68k_context.pc);
    if (kit.depth > 0) {
        m68k::LoadCCR();
        m68k::UpdateAttention();
    }
}

}  // namespace

void M68kSetContext(const CPUContext* context) {
    // Between runs, with the lists the tables were built for, the record is
    // all there is to take in (the checks read the source, before the copy,
    // so they do not wait for the copy's stores). The cached fetch page is
    // checked against the PC where a run starts.
    if (__builtin_expect(kit.depth == 0 && m68k::TablesFollow(context->lists), 1)) {
        if (context != &m68k_context) m68k_context = *context;
        return;
    }
    SetContextGeneral(context);
}

void M68kGetContext(CPUContext* context) {
    if (__builtin_expect(kit.depth > 0, 0)) {
        m68k::SyncCycles();
        m68k::StoreCCR();
    }
    *context = m68k_context;
}

uint32_t M68kReset() {
    CPUContext& C = m68k_context;
    if (kit.depth > 0 || C.supervisor_lists.fetch == nullptr) return 1;
    for (uint32_t& d : C.data_regs) d = 0;
    for (uint32_t& a : C.address_regs) a = 0;
    C.other_sp = 0;
    C.sr = 0x2700;
    C.lists = C.supervisor_lists;
    C.fill = 0;
    // The entries of the lists may have been filled in since the tables
    // were built (a new image at every machine start).
    m68k::RebuildTables();
    C.irq_pending = 0;
    uint16_t w[4];
    for (int i = 0; i < 4; ++i) {
        if (!m68k::FetchLookup(C.lists.fetch, static_cast<uint32_t>(i * 2), &w[i])) {
            C.halted = 1;
            return 1;
        }
    }
    C.address_regs[7] = (static_cast<uint32_t>(w[0]) << 16) | w[1];
    C.pc = (static_cast<uint32_t>(w[2]) << 16) | w[3];
    if (C.pc & 1) {
        C.halted = 1;
        return 0xFFFFFFFFu;
    }
    C.halted = 0;
    return 0;
}

namespace m68k {
namespace {

// What a first run needs made ready: the dispatch table (an Exec before
// any M68kInit) and the tables of the record's lists.
[[gnu::noinline, gnu::cold]] void PrepareRun() {
    if (!op_table[0]) BuildOpTable();
    if (!kit.fetch) RefreshTables();
}

// Writes the condition codes into the record's status register. Its low
// byte holds the codes alone, so on a little-endian host only that byte is
// stored.
M68K_INLINE void StoreCodes() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint8_t ccr = static_cast<uint8_t>(
        (((Code(kit.cc.x) * 2 + Code(kit.cc.n)) * 2 + Code(kit.cc.z)) * 2 + Code(kit.cc.v)) * 2 + Code(kit.cc.c));
    std::memcpy(&C.sr, &ccr, 1);
#else
    StoreCCR();
#endif
}

// One run of up to `budget` cycles with the kit's run state set up afresh.
// The count starts at 0 with the loop's stop at the budget's end; `look`
// says whether anything may need looking at before the first instruction
// (false only when the record shows no pending interrupt, no trace and no
// stop, and nothing of a run is flagged).
[[gnu::noinline]] uint32_t ExecSlice(int budget, bool look) {
    ++kit.depth;
    kit.release = false;
    kit.stop_exec = false;
    kit.attention = false;
    kit.exec_result = kM68kBudgetSpent;
    const uint32_t end = static_cast<uint32_t>(budget > 0 ? budget : 0);
    kit.cyc = 0u - end;
    kit.limit = end;
    kit.end = end;
    kit.synced = 0;
    LoadCCR();
    if (__builtin_expect(!op_table[0] || !kit.fetch, 0)) PrepareRun();
    if (look) UpdateAttention();
    Run();
    // The cycles not added yet. kit.synced is not looked at again until a
    // run sets it afresh (or the Exec this one is nested in restores it).
    const uint32_t now = Now();
    C.cycle_count += now - kit.synced;
    StoreCodes();
    const int left = static_cast<int>(kit.end - now);
    if (kit.stop_exec && kit.exec_result == kM68kBudgetSpent && left > 0) {
        // STOP: the rest of the slice passes without instructions.
        C.cycle_count += static_cast<uint32_t>(left);
    }
    --kit.depth;
    return kit.exec_result;
}

// An Exec inside a handler keeps the outer instruction's state.
[[gnu::noinline]] uint32_t ExecNested(int budget) {
    struct Outer {
        uint32_t cyc, limit, end, synced;
        decltype(kit.cur) cur;
        bool group0, release, stop_exec, attention;
        uint32_t exec_result;
    } outer{kit.cyc, kit.limit, kit.end, kit.synced, kit.cur, kit.group0,
            kit.release, kit.stop_exec, kit.attention, kit.exec_result};
    uint32_t result = ExecSlice(budget, true);
    kit.cyc = outer.cyc;
    kit.limit = outer.limit;
    kit.end = outer.end;
    kit.synced = outer.synced;
    kit.cur = outer.cur;
    kit.group0 = outer.group0;
    kit.release = outer.release;
    kit.stop_exec = outer.stop_exec;
    kit.attention = outer.attention;
    kit.exec_result = outer.exec_result;
    // The inner run may have cached another fetch page: the outer
    // instruction's further words are fetched through the look-up again,
    // and its chain ends with it.
    DropFetchPage();
    // The inner run may have asked for the outer slice to look (an interrupt).
    if (kit.attention) Attend();
    return result;
}

// True when an Exec of a processor that is not halted can start straight
// away: not inside a run, and the record shows the processor not stopped, no
// interrupt pending and no trace. On a little-endian host the status
// register and the fill byte are read as one word.
M68K_INLINE bool PlainStart() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(offsetof(CPUContext, fill) == offsetof(CPUContext, sr) + 3);
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(&C) + offsetof(CPUContext, sr), 4);
    return ((w & (0x8000u | uint32_t{kTracePending} << 24)) | C.irq_pending | static_cast<uint32_t>(kit.depth)) == 0;
#else
    return (C.sr & 0x8000) == 0 && !(C.fill & kTracePending) && C.irq_pending == 0 && kit.depth == 0;
#endif
}

// The start of an Exec that may have something to look at first.
[[gnu::noinline]] uint32_t ExecLooking(int budget) {
    if (C.irq_pending & 1) {
        C.cycle_count += static_cast<uint32_t>(budget);
        return kM68kBudgetSpent;
    }
    return kit.depth > 0 ? ExecNested(budget) : ExecSlice(budget, true);
}

}  // namespace
}  // namespace m68k

uint32_t M68kExec(int budget) {
    // A halted processor is looked at first: its slices return at once.
    if (m68k_context.halted) return kM68kHalted;
    if (__builtin_expect(m68k::PlainStart(), 1)) return m68k::ExecSlice(budget, false);
    return m68k::ExecLooking(budget);
}

int M68kInterrupt(int level, int vector) {
    CPUContext& C = m68k_context;
    if (level < 1 || level > 7) return 2;
    if (vector == kM68kAutovector) {
        vector = 24 + level;
    } else if (vector == kM68kSpurious) {
        vector = 24;
    } else if (vector < 0 || vector > 255) {
        return 2;
    }
    if (C.irq_pending & (1u << level)) return 1;
    C.irq_pending = static_cast<uint8_t>((C.irq_pending | (1u << level)) & ~1u);
    C.irq_vector[level - 1] = static_cast<uint8_t>(vector);
    m68k::Attend();   // looked at before the next instruction
    return 0;
}

uint32_t M68kTakeCycles() {
    if (kit.depth > 0) m68k::SyncCycles();
    uint32_t n = m68k_context.cycle_count;
    m68k_context.cycle_count = 0;
    return n;
}

uint32_t M68kReadCycles() {
    if (kit.depth > 0) m68k::SyncCycles();
    return m68k_context.cycle_count;
}

uint32_t M68kReadPC() { return m68k_context.pc; }

uint32_t M68kFetchWord(uint32_t address) {
    uint16_t w;
    if (!m68k::FetchLookup(m68k_context.supervisor_lists.fetch, address & 0xFFFFFF, &w)) return 0xFFFFFFFFu;
    return w;
}

void M68kReleaseSlice() {
    if (kit.depth > 0) {
        kit.release = true;
        m68k::Attend();
    }
}

void M68kFlushInterrupts() {
    if (m68k_context.halted) return;
    m68k::RefreshTables();
    if (kit.depth == 0) m68k::LoadCCR();
    m68k::FlushDue();
    if (kit.depth == 0) m68k::StoreCCR();
}
