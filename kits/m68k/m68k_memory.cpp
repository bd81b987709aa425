// Memory lists of the 68000 kit: per-list page tables that give the first
// matching entry of a 64 KB page at once, and the exact list walks for pages
// that several entries share.
#include <array>

#include "kits/m68k/m68k_internal.h"

namespace m68k {

namespace {

constexpr int kDataSlots = 32;
constexpr int kFetchSlots = 8;

std::array<DataTable, kDataSlots> data_slots;
std::array<FetchTable, kFetchSlots> fetch_slots;
int data_next = 0;
int fetch_next = 0;

// The list walks as the handlers of the tables' walk entries.
uint32_t WalkReadByte(uint32_t a, const MemoryRange*) { return ReadByteSlow(a); }
uint32_t WalkReadWord(uint32_t a, const MemoryRange*) { return ReadWordSlow(a); }
void WalkWriteByte(uint32_t a, uint32_t v, const MemoryRange*) { WriteByteSlow(a, v); }
void WalkWriteWord(uint32_t a, uint32_t v, const MemoryRange*) { WriteWordSlow(a, v); }
void* const kWalks[4] = {reinterpret_cast<void*>(&WalkReadByte), reinterpret_cast<void*>(&WalkReadWord),
                         reinterpret_cast<void*>(&WalkWriteByte), reinterpret_cast<void*>(&WalkWriteWord)};

// Tables for a null list, one per kind: nothing is mapped.
std::array<DataTable, 4> empty_data;
FetchTable empty_fetch;

bool Ends(uint32_t low) { return low == kM68kListEnd; }

uintptr_t WalkPage(const DataTable& t) { return reinterpret_cast<uintptr_t>(&t.walk) + 1; }

void ClearEmpty() {
    for (int k = 0; k < 4; ++k) {
        DataTable& t = empty_data[k];
        t.list = nullptr;
        t.walk = MemoryRange{0, 0, kWalks[k], nullptr};
        for (auto& p : t.page) p = WalkPage(t);
    }
}
const bool empty_ready = (ClearEmpty(), true);

void BuildData(DataTable& t, const MemoryRange* list, int kind) {
    t.list = list;
    t.walk = MemoryRange{0, 0, kWalks[kind], nullptr};
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t ps = p << 16, pe = ps | 0xFFFF;
        uintptr_t page = WalkPage(t);
        for (const MemoryRange* e = list; e && !Ends(e->low); ++e) {
            if (e->low > pe || e->high < ps) continue;
            if (e->low <= ps && e->high >= pe) {
                if (e->handler) {
                    page = reinterpret_cast<uintptr_t>(e) + 1;
                } else if ((e->low & 1) == 0 && (reinterpret_cast<uintptr_t>(e->host) & 1) == 0) {
                    page = reinterpret_cast<uintptr_t>(e->host) - e->low;
                }
            }
            break;
        }
        t.page[p] = page;
    }
}

void BuildFetch(FetchTable& t, const FetchRange* list) {
    t.list = list;
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t ps = p << 16, pe = ps | 0xFFFF;
        FetchPage& page = t.page[p];
        page = FetchPage{0, kPageNone};
        for (const FetchRange* r = list; r && !Ends(r->low); ++r) {
            if (r->low > pe || r->high < ps) continue;
            if (r->low <= ps && r->high >= pe && (r->offset & 1) == 0) {
                page.kind = kPageDirect;
                page.base = r->offset;
            } else {
                page.kind = kPageMixed;
            }
            break;
        }
    }
}

const DataTable* FindData(const MemoryRange* list, int kind, bool rebuild) {
    if (!list) return &empty_data[kind];
    for (DataTable& t : data_slots) {
        if (t.list == list && t.walk.handler == kWalks[kind]) {
            if (rebuild) BuildData(t, list, kind);
            return &t;
        }
    }
    DataTable& t = data_slots[data_next];
    data_next = (data_next + 1) % kDataSlots;
    BuildData(t, list, kind);
    return &t;
}

const FetchTable* FindFetch(const FetchRange* list, bool rebuild) {
    if (!list) return &empty_fetch;
    for (FetchTable& t : fetch_slots) {
        if (t.list == list) {
            if (rebuild) BuildFetch(t, list);
            return &t;
        }
    }
    FetchTable& t = fetch_slots[fetch_next];
    fetch_next = (fetch_next + 1) % kFetchSlots;
    BuildFetch(t, list);
    return &t;
}

void Select(const CPUMemoryLists& l, bool rebuild) {
    kit.fetch = FindFetch(l.fetch, rebuild);
    kit.rb = FindData(l.read_byte, kReadByte, rebuild);
    kit.rw = FindData(l.read_word, kReadWord, rebuild);
    kit.wb = FindData(l.write_byte, kWriteByte, rebuild);
    kit.ww = FindData(l.write_word, kWriteWord, rebuild);
    kit.built = l;
    DropFetchPage();
}

const MemoryRange* Find(const MemoryRange* list, uint32_t a) {
    for (const MemoryRange* e = list; e && !Ends(e->low); ++e)
        if (e->low <= a && a <= e->high) return e;
    return nullptr;
}

}  // namespace

void SelectTables(const CPUMemoryLists& l) { Select(l, false); }

void RefreshTables() { SelectTablesFor(m68k_context.lists); }

void RebuildTables() { Select(m68k_context.lists, true); }

void ForgetTables() {
    for (DataTable& t : data_slots) t.list = nullptr;
    for (FetchTable& t : fetch_slots) t.list = nullptr;
    data_next = fetch_next = 0;
    ClearEmpty();
    empty_fetch.list = nullptr;
    for (auto& p : empty_fetch.page) p = FetchPage{0, kPageNone};
    // The live context may hold lists that no longer exist; tables are
    // chosen again by the next operation that runs the processor.
    kit.fetch = nullptr;
    kit.rb = kit.rw = kit.wb = kit.ww = nullptr;
    DropFetchPage();
}

uint32_t ReadByteSlow(uint32_t a) {
    const MemoryRange* e = Find(m68k_context.lists.read_byte, a);
    if (!e) return 0xFF;
    if (e->handler) return reinterpret_cast<M68kReadHandler>(e->handler)(a, e) & 0xFF;
    uint32_t off = (a - e->low) ^ 1;
    if (off > e->high - e->low) return 0xFF;   // the paired byte lies outside the entry
    return *(reinterpret_cast<const uint8_t*>(e->host) + off);
}

uint32_t ReadWordSlow(uint32_t a) {
    const MemoryRange* e = Find(m68k_context.lists.read_word, a);
    if (!e) return 0xFFFF;
    if (e->handler) return reinterpret_cast<M68kReadHandler>(e->handler)(a, e) & 0xFFFF;
    if (a + 1 > e->high) return 0xFFFF;   // the word runs past the entry
    return Load16(reinterpret_cast<uintptr_t>(e->host) + (a - e->low));
}

void WriteByteSlow(uint32_t a, uint32_t v) {
    const MemoryRange* e = Find(m68k_context.lists.write_byte, a);
    if (!e) return;
    if (e->handler) {
        reinterpret_cast<M68kWriteHandler>(e->handler)(a, v, e);
        return;
    }
    uint32_t off = (a - e->low) ^ 1;
    if (off > e->high - e->low) return;
    *(reinterpret_cast<uint8_t*>(e->host) + off) = static_cast<uint8_t>(v);
}

void WriteWordSlow(uint32_t a, uint32_t v) {
    const MemoryRange* e = Find(m68k_context.lists.write_word, a);
    if (!e) return;
    if (e->handler) {
        reinterpret_cast<M68kWriteHandler>(e->handler)(a, v, e);
        return;
    }
    if (a + 1 > e->high) return;
    Store16(reinterpret_cast<uintptr_t>(e->host) + (a - e->low), static_cast<uint16_t>(v));
}

bool FetchLookup(const FetchRange* list, uint32_t a, uint16_t* out) {
    a &= 0xFFFFFF;
    for (const FetchRange* r = list; r && !Ends(r->low); ++r) {
        if (r->low <= a && a <= r->high) {
            if (a + 1 > r->high) return false;   // the word runs past the range
            uintptr_t host = r->offset + a;
            if (a & 1) {
                if (a == r->low || a + 2 > r->high) return false;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(host);
                // The byte at an odd 68000 address A is the host byte below it.
                *out = static_cast<uint16_t>((*(p - 1) << 8) | *(p + 2));
            } else {
                *out = Load16(host);
            }
            return true;
        }
    }
    return false;
}

uint32_t FetchMiss(uint32_t pc) {
    const uint32_t a = pc & 0xFFFFFF;
    const FetchPage& p = kit.fetch->page[a >> 16];
    if (p.kind == kPageDirect) {
        const uint32_t lo = pc & 0xFFFF0000u;
        const uintptr_t base = p.base - (pc & 0xFF000000u);   // integer arithmetic: base + pc is the host word
        kit.fetch_lo = lo;
        kit.fetch_base = base;
        kit.fetch_host_lo = base + lo;
        // The last page of the 32-bit range is not cached (its end wraps).
        kit.fetch_end = lo + 0x10000u != 0 ? base + lo + 0x10000u : 0;
        SetStop();   // the page cap in the new page
        return Load16(p.base + a);
    }
    // A page that several ranges share is never cached: the words of its
    // instructions all come through the list walk.
    DropFetchPage();
    return FetchWordSlow(a);
}

uint32_t FetchWordSlow(uint32_t a) {
    uint16_t w;
    if (!FetchLookup(m68k_context.lists.fetch, a, &w)) throw FetchFault{};
    return w;
}

}  // namespace m68k
