// vectors: m68000
//
// Runs the 68000 kit over per-instruction test vectors: each test sets the
// registers and memory, runs one instruction (a budget of one cycle) and
// compares registers, memory and the cycle count with the expected state.
//
// Usage: m68k_conformance <vector folder> [file-name filter] [failures to show per file]
//
// Exit status is non-zero when the tests without an address error pass below
// 100%, the address-error tests below 99%, or the cycle counts agree below 99%.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

// Decodes binary vector files into Test records and replays them one at a time on the 68000 kit.
// LoadFile walks a file with a Reader and fills an initial and a final State per test; RunTest
// copies the initial one into a CPU context and the shared memory, steps the kit, and returns an
// Outcome that main tallies. M68kInit and BuildLists have to run before the first test, because
// every context points at the lists built there. The tests share one memory array, so RunTest
// zeroes the cells it used before it returns.
struct State {
    uint32_t r[19];   // d0-d7, a0-a6, usp, ssp, sr, pc
    uint32_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

// One decoded vector. cycles is the expected count, and address_error is derived from the kinds of
// the recorded bus entries, not from a flag in the file.
struct Test {
    std::string name;
    State initial, final;
    uint32_t cycles = 0;
    bool address_error = false;
};

// Bounds-checked cursor over a whole file held in memory. A read past the end returns zero or an
// empty string, leaves the position alone and clears ok_, which is never set again, so callers can
// do several reads and check ok() afterwards. Multi-byte values are copied in host byte order.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> d) : data_(std::move(d)) {}
    bool ok() const { return ok_; }
    uint32_t U32() {
        if (pos_ + 4 > data_.size()) { ok_ = false; return 0; }
        uint32_t v;
        std::memcpy(&v, &data_[pos_], 4);
        pos_ += 4;
        return v;
    }
    uint16_t U16() {
        if (pos_ + 2 > data_.size()) { ok_ = false; return 0; }
        uint16_t v;
        std::memcpy(&v, &data_[pos_], 2);
        pos_ += 2;
        return v;
    }
    uint8_t U8() {
        if (pos_ + 1 > data_.size()) { ok_ = false; return 0; }
        return data_[pos_++];
    }
    size_t pos() const { return pos_; }
    // Moving exactly to the end is allowed, since that is where the last record finishes; only a
    // position beyond it counts as an error.
    void Seek(size_t p) { if (p <= data_.size()) pos_ = p; else ok_ = false; }
    std::string Bytes(uint32_t n) {
        if (pos_ + n > data_.size()) { ok_ = false; return {}; }
        std::string s(reinterpret_cast<const char*>(&data_[pos_]), n);
        pos_ += n;
        return s;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Reads one state block: two words that are skipped, the 19 registers in the order of State::r,
// two prefetch words, then a count and that many RAM entries of six bytes (32-bit address, 16-bit
// value). The ok() test in the loop stops a damaged count from appending entries long after the
// data ran out.
void ReadState(Reader& in, State& s) {
    in.U32();
    in.U32();
    for (uint32_t& v : s.r) v = in.U32();
    s.prefetch[0] = in.U32();
    s.prefetch[1] = in.U32();
    uint32_t n = in.U32();
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        uint32_t a = in.U32();
        uint16_t w = in.U16();
        s.ram.emplace_back(a, w);
    }
}

// Returns false when the file cannot be opened, when the file or a test does not carry its
// expected marker, or when any read ran past the end. Tests decoded before the failure stay in the
// vector, so the caller must go by the result.
bool LoadFile(const std::filesystem::path& path, std::vector<Test>& tests) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Reader in(std::move(data));
    if (in.U32() != 0x1A3F5D71u) return false;
    uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        // The record size counts from its own size field, so the position is taken before that
        // field is read. The first test starts at 8, after the marker and the count; with a size
        // of 200 the next one starts at 208.
        size_t start = in.pos();
        uint32_t size = in.U32();
        if (in.U32() != 0xABC12367u) return false;
        Test t;
        in.U32();
        in.U32();
        t.name = in.Bytes(in.U32());
        ReadState(in, t.initial);
        ReadState(in, t.final);
        in.U32();
        in.U32();
        t.cycles = in.U32();
        uint32_t n = in.U32();
        // Bus entries vary in length: kind 0 takes 5 bytes (the kind and one word), other kinds
        // take 25 because five more words follow. Those words have to be consumed even though they
        // are not kept, or the next kind byte would be read from the wrong place.
        for (uint32_t j = 0; j < n && in.ok(); ++j) {
            uint8_t kind = in.U8();
            in.U32();
            if (kind != 0) {
                for (int k = 0; k < 5; ++k) in.U32();
            }
            if (kind == 4 || kind == 5) t.address_error = true;
        }
        // Jumps to the end given by the record size, so any bytes left unread in this record do
        // not shift the next one.
        in.Seek(start + size);
        tests.push_back(std::move(t));
    }
    return in.ok();
}

// Flat 16 MB test memory in host word order: reads below 8 MB are direct
// entries, above through handlers; every write goes through a handler that
// records the address so the memory can be cleared after each test.
std::vector<uint8_t> memory(1u << 24);
// Word addresses written by the kit during the current test; RunTest clears these cells and then
// empties the list.
std::vector<uint32_t> touched;

// Words are stored low byte first, so the 68000's even (high) byte sits at the odd index. The word
// 1234 at 1000 is kept as 34, 12, and a byte read at 1000 takes index 1001 and gets 12.
uint32_t ReadByteHandler(uint32_t a, const MemoryRange*) { return memory[a ^ 1]; }
uint32_t ReadWordHandler(uint32_t a, const MemoryRange*) {
    return static_cast<uint32_t>(memory[a] | (memory[a + 1] << 8));
}
void WriteByteHandler(uint32_t a, uint32_t v, const MemoryRange*) {
    memory[a ^ 1] = static_cast<uint8_t>(v);
    // Recorded as an even address because the cleanup works on whole words.
    touched.push_back(a & ~1u);
}
void WriteWordHandler(uint32_t a, uint32_t v, const MemoryRange*) {
    memory[a] = static_cast<uint8_t>(v);
    memory[a + 1] = static_cast<uint8_t>(v >> 8);
    touched.push_back(a);
}
void ResetHook() {}

FetchRange fetch_list[2];
MemoryRange read_byte_list[3], read_word_list[3], write_byte_list[2], write_word_list[2];

// Fills the range lists, each closed by a kM68kListEnd entry. They hold raw pointers into memory,
// which therefore must not be resized afterwards. Splitting reads at 800000 makes the vectors
// exercise both direct and handler access.
void BuildLists() {
    uintptr_t base = reinterpret_cast<uintptr_t>(memory.data());
    fetch_list[0] = {0, 0xFFFFFF, base};
    fetch_list[1] = {kM68kListEnd, kM68kListEnd, 0};
    read_byte_list[0] = {0, 0x7FFFFF, nullptr, memory.data()};
    read_byte_list[1] = {0x800000, 0xFFFFFF, reinterpret_cast<void*>(&ReadByteHandler), nullptr};
    read_byte_list[2] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    read_word_list[0] = {0, 0x7FFFFF, nullptr, memory.data()};
    read_word_list[1] = {0x800000, 0xFFFFFF, reinterpret_cast<void*>(&ReadWordHandler), nullptr};
    read_word_list[2] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    write_byte_list[0] = {0, 0xFFFFFF, reinterpret_cast<void*>(&WriteByteHandler), nullptr};
    write_byte_list[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    write_word_list[0] = {0, 0xFFFFFF, reinterpret_cast<void*>(&WriteWordHandler), nullptr};
    write_word_list[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
}

// Masks the address to 24 bits and to an even value, so FF001235 reaches 001234. It does not
// record the address in touched; cells set this way are cleared from the test's own lists.
void PokeWord(uint32_t a, uint16_t w) {
    a &= 0xFFFFFE;
    memory[a] = static_cast<uint8_t>(w);
    memory[a + 1] = static_cast<uint8_t>(w >> 8);
}
uint16_t PeekWord(uint32_t a) {
    a &= 0xFFFFFE;
    return static_cast<uint16_t>(memory[a] | (memory[a + 1] << 8));
}

// Same order as State::r and the got array in RunTest, since one index is used for all three.
const char* kRegNames[19] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1",
                             "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

// State and cycles are judged separately because main holds them to different pass rates; detail
// collects the text of every mismatch.
struct Outcome {
    bool state_ok;
    bool cycles_ok;
    std::string detail;
};

Outcome RunTest(const Test& t) {
    CPUContext ctx{};
    CPUMemoryLists lists{fetch_list, read_byte_list, read_word_list, write_byte_list, write_word_list};
    // Both modes get the same lists, so an instruction that changes the supervisor bit still sees
    // the same memory.
    ctx.lists = ctx.supervisor_lists = ctx.user_lists = lists;
    ctx.reset_handler = &ResetHook;
    const uint32_t* r = t.initial.r;
    for (int i = 0; i < 8; ++i) ctx.data_regs[i] = r[i];
    for (int i = 0; i < 7; ++i) ctx.address_regs[i] = r[8 + i];
    bool super = r[17] & 0x2000;
    // A7 is the stack pointer of the active mode, chosen by bit 13 of SR, and the other one waits
    // in other_sp. With SR 2700, A7 takes ssp and other_sp takes usp.
    ctx.address_regs[7] = super ? r[16] : r[15];
    ctx.other_sp = super ? r[15] : r[16];
    ctx.sr = static_cast<uint16_t>(r[17]);
    // The vectors' pc is two prefetched words ahead of the instruction, so a recorded 1004 means
    // execution starts at 1000.
    ctx.pc = r[18] - 4;
    for (const auto& [a, w] : t.initial.ram) PokeWord(a, w);

    M68kSetContext(&ctx);
    M68kExec(1);
    M68kGetContext(&ctx);

    uint32_t got[19];
    for (int i = 0; i < 8; ++i) got[i] = ctx.data_regs[i];
    for (int i = 0; i < 7; ++i) got[8 + i] = ctx.address_regs[i];
    // Uses the SR after the instruction, since it may have switched mode and so swapped the two
    // stack pointers.
    bool fsuper = ctx.sr & 0x2000;
    got[15] = fsuper ? ctx.other_sp : ctx.address_regs[7];
    got[16] = fsuper ? ctx.address_regs[7] : ctx.other_sp;
    got[17] = ctx.sr;
    // A stopped processor has not fetched ahead.
    got[18] = (ctx.irq_pending & 1) ? ctx.pc : ctx.pc + 4;

    Outcome o{true, ctx.cycle_count == t.cycles, {}};
    char buf[128];
    for (int i = 0; i < 19; ++i) {
        if (got[i] != t.final.r[i]) {
            o.state_ok = false;
            std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", kRegNames[i], got[i], t.final.r[i]);
            o.detail += buf;
        }
    }
    for (const auto& [a, w] : t.final.ram) {
        uint16_t g = PeekWord(a);
        if (g != w) {
            o.state_ok = false;
            std::snprintf(buf, sizeof buf, " [%06X]=%04X(want %04X)", a, g, w);
            o.detail += buf;
        }
    }
    if (!o.cycles_ok) {
        std::snprintf(buf, sizeof buf, " cycles=%u(want %u)", ctx.cycle_count, t.cycles);
        o.detail += buf;
    }
    // Cleanup comes after the comparison and covers three sets: cells set up here, cells expected
    // at the end, and cells the kit wrote through the handlers. Without it, leftovers would leak
    // into the next test.
    for (const auto& [a, w] : t.initial.ram) PokeWord(a, 0);
    for (const auto& [a, w] : t.final.ram) PokeWord(a, 0);
    for (uint32_t a : touched) PokeWord(a, 0);
    touched.clear();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <vector folder> [filter] [shown failures]\n", argv[0]);
        return 2;
    }
    std::string filter = argc > 2 ? argv[2] : "";
    int show = argc > 3 ? std::atoi(argv[3]) : 0;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
        std::string n = e.path().filename().string();
        // An empty filter is found in every name, so leaving it out selects all .bin files.
        if (n.size() > 4 && n.ends_with(".bin") && n.find(filter) != std::string::npos) files.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no test vectors in %s\n", argv[1]);
        return 2;
    }
    M68kInit();
    BuildLists();

    long plain_total = 0, plain_pass = 0, ae_total = 0, ae_pass = 0, cyc_total = 0, cyc_pass = 0;
    long passed = 0, failed = 0;
    for (const auto& path : files) {
        std::vector<Test> tests;
        if (!LoadFile(path, tests)) {
            std::printf("%s: unreadable\n", path.filename().c_str());
            failed += 1;
            continue;
        }
        long fp = 0, fa = 0, fap = 0, fc = 0;
        int shown = 0;
        for (const Test& t : tests) {
            Outcome o = RunTest(t);
            bool pass = o.state_ok && o.cycles_ok;
            if (t.address_error) {
                ++fa;
                ++ae_total;
                // Address-error tests are counted on state alone here; their cycle counts go into
                // the common cycle total below.
                if (o.state_ok) { ++fap; ++ae_pass; }
            } else {
                ++plain_total;
                if (o.state_ok) ++plain_pass;
            }
            ++cyc_total;
            if (o.cycles_ok) { ++cyc_pass; ++fc; }
            if (pass) { ++fp; ++passed; } else { ++failed; }
            if (!pass && shown < show) {
                ++shown;
                std::printf("  FAIL %s%s:%s\n", t.name.c_str(), t.address_error ? " (address error)" : "",
                            o.detail.c_str());
            }
        }
        std::printf("%-24s %4ld/%zu passed, address errors %ld/%ld, cycles %ld/%zu\n",
                    path.filename().string().c_str(), fp, tests.size(), fap, fa, fc, tests.size());
    }
    // A group with no tests counts as 100%, so a filtered run is not failed by a group it does not
    // contain.
    double plain = plain_total ? 100.0 * plain_pass / plain_total : 100.0;
    double ae = ae_total ? 100.0 * ae_pass / ae_total : 100.0;
    double cyc = cyc_total ? 100.0 * cyc_pass / cyc_total : 100.0;
    std::printf("state without address error: %ld/%ld (%.2f%%)\n", plain_pass, plain_total, plain);
    std::printf("state with address error: %ld/%ld (%.2f%%)\n", ae_pass, ae_total, ae);
    std::printf("cycle counts: %ld/%ld (%.2f%%)\n", cyc_pass, cyc_total, cyc);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    // Plain tests are compared as counts, so a single failure among millions still fails the run.
    // The other two have a margin: 198 of 200 is exactly 99% and is accepted.
    bool ok = plain_pass == plain_total && ae >= 99.0 && cyc >= 99.0;
    return ok ? 0 : 1;
}
