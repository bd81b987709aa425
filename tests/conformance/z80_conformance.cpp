// vectors: z80
// Runs the Z80 kit over per-instruction test vectors: one gzipped JSON file
// per opcode, each a list of tests with an initial state, a final state, the
// bus cycles (their count is the T-state count) and, for I/O, the port
// values. Each test sets every register, the RAM and the port values, runs
// one instruction and compares every register, MEMPTR, Q, R, the interrupt
// state, the RAM, the port writes and the T-states.
//
// Usage: z80_conformance <folder> [-v]
// Prints a line per file and ends with "N passed, N failed"; exits 1 unless
// every test passed.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "kits/z80/z80.h"

namespace {

using nlohmann::json;

// Parses test files on worker threads and runs their tests on the main thread against one Z80 kit.
// ParseFile unpacks a file and feeds it to TestReader, which appends Test records; after the
// workers are joined, main hands each record to RunTest, which loads the state, steps the kit and
// compares the result. InstallContext must come first, as it connects the kit to this memory and
// to the two port handlers. The memory and the port variables are used by the main thread only,
// and RunTest relies on the memory being all zero when a test starts.
std::vector<uint8_t> memory(0x10000);
// Reference for the stray-write check in RunTest; it must be as large as memory, whose size is
// used for the comparison.
const std::vector<uint8_t> zero_memory(0x10000);

// One port access. dir is the first character of the vector's direction string; 'r' and 'w' are
// the values acted on.
struct PortEvent {
    uint16_t port;
    uint8_t value;
    char dir;
};
std::vector<PortEvent> expected_ports;   // the test's port list, in order
size_t next_read = 0;                     // next "r" entry to answer
std::vector<PortEvent> written_ports;     // what the instruction wrote

bool port_read_wrong = false;            // a read went to another port than the test's

// Answers a port read from the test's list, skipping writes and using up one read entry per call.
// With entries w, r, r the first call returns the value of the second entry and leaves next_read
// at the third. A wrong port is only flagged and the listed value still returned, so the
// instruction can finish and the rest of its result be compared.
uint32_t TestPortRead(uint32_t port, const Z80PortRange*) {
    while (next_read < expected_ports.size() && expected_ports[next_read].dir != 'r') ++next_read;
    if (next_read < expected_ports.size()) {
        if (expected_ports[next_read].port != port) port_read_wrong = true;
        return expected_ports[next_read++].value;
    }
    // The instruction read more often than the test lists; the test will fail, and FF is just a
    // value to carry on with.
    port_read_wrong = true;
    return 0xFF;
}

// Only records the write; RunTest compares the sequence with the expected one once the instruction
// is done.
void TestPortWrite(uint32_t port, uint32_t value, const Z80PortRange*) {
    written_ports.push_back({static_cast<uint16_t>(port), static_cast<uint8_t>(value), 'w'});
}

Z80MemoryRange read_list[2];
Z80MemoryRange write_list[2];
Z80PortRange port_read_list[2];
Z80PortRange port_write_list[2];

// Builds the range lists and connects the kit to them. The whole 64K is direct memory for reads
// and writes, with no handlers, so unexpected writes have to be found afterwards by scanning. The
// lists are at file scope because the context refers to them by pointer.
void InstallContext() {
    read_list[0] = {0x0000, 0xFFFF, nullptr, memory.data()};
    read_list[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    write_list[0] = {0x0000, 0xFFFF, nullptr, memory.data()};
    write_list[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    port_read_list[0] = {0x00, 0xFF, reinterpret_cast<void*>(&TestPortRead), nullptr};
    port_read_list[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    port_write_list[0] = {0x00, 0xFF, reinterpret_cast<void*>(&TestPortWrite), nullptr};
    port_write_list[1] = {0xFFFF, 0xFFFF, nullptr, nullptr};
    Z80Context context{};
    context.base = memory.data();
    context.mem_read = read_list;
    context.mem_write = write_list;
    context.port_read = port_read_list;
    context.port_write = port_write_list;
    Z80KitInit();
    Z80KitSetContext(&context);
    Z80KitReset();
}

bool ReadGzip(const std::string& path, std::string& out) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    // gzread returns 0 at the end of the data and a negative number on an error, so the value that
    // ended the loop tells a complete file from a damaged one.
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

// The state fields of a test, in this order.
constexpr const char* kFields[] = {"pc", "sp", "a", "b", "c", "d", "e", "f", "h", "l", "i", "r", "ei",
                                   "wz", "ix", "iy", "af_", "bc_", "de_", "hl_", "im", "p", "q",
                                   "iff1", "iff2"};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];
// Indexes into State::field; the order must be that of kFields, because TestReader stores by
// position in kFields and SetState reads by these names. For example "f" is entry 7 in both.
enum Field { PC, SP, A, B, C, D, E, F, H, L, I, R, EI, WZ, IX, IY, AF_, BC_, DE_, HL_, IM, P, Q, IFF1, IFF2 };

// One side of a test. present marks the fields the file really supplied, so a missing one can be
// told from a zero; ram holds address and value pairs.
struct State {
    unsigned field[kFieldCount];
    bool present[kFieldCount];
    std::vector<std::pair<unsigned, unsigned>> ram;
};

// A parsed vector. cycles is not a number in the file but the count of its bus-cycle entries, one
// per T-state.
struct Test {
    std::string name;
    State initial;
    State final;
    int cycles = 0;
    std::vector<PortEvent> ports;
};

// Streams a file's tests out of the JSON text without building a document:
// the library reports each value and the handler files it where it belongs.
struct TestReader : nlohmann::json_sax<json> {
    // Tests are appended straight to the caller's vector, and the one being read is always its
    // last element.
    std::vector<Test>& tests;
    explicit TestReader(std::vector<Test>& out) : tests(out) {}

    // The outer list is depth 1, a test object 2, a state object or the cycles and ports lists 3,
    // a ram list or a single cycle or port entry 4, and an address/value pair inside ram 5. The
    // callbacks tell values apart by this number together with section.
    int depth = 0;               // containers open
    enum Section { kOther, kName, kInitial, kFinal, kCycles, kPorts };
    Section section = kOther;    // last key at the test level (depth 2)
    int field = -1;              // state field being read (depth 3)
    bool in_ram = false;         // inside a state's "ram" list
    int element = 0;             // index inside the innermost two-level entry
    unsigned pending[2] = {0, 0};
    std::string error;

    // The state that the current section refers to, or null when the section is not a state;
    // callers use the null to ignore numbers elsewhere.
    State* CurrentState() {
        if (section == kInitial) return &tests.back().initial;
        if (section == kFinal) return &tests.back().final;
        return nullptr;
    }

    // Files a number by where it stands: a state field at depth 3, or part of a ram pair or port
    // entry, which waits in pending until the entry is complete. element keeps counting past 2
    // without storing, so an entry of the wrong length can be recognised.
    bool Number(unsigned v) {
        if (depth == 3 && field >= 0) {
            if (State* s = CurrentState()) {
                s->field[field] = v;
                s->present[field] = true;
            }
        } else if (depth == 5 && in_ram) {
            if (element < 2) pending[element] = v;
            ++element;
        } else if (depth == 4 && section == kPorts) {
            if (element < 2) pending[element] = v;
            ++element;
        }
        return true;
    }

    // Returning true tells the parser to go on. Nulls, booleans, floats and binary values are
    // dropped, so a state field given as one of these stays unmarked and Complete rejects the
    // test.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return Number(static_cast<unsigned>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Number(static_cast<unsigned>(v)); }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // A port entry is completed by its direction string, which must come after exactly two
    // numbers. For [4660, 18, "r"] pending holds 4660 and 18, and the entry becomes port 1234 hex,
    // value 12 hex, 'r'.
    bool string(string_t& v) override {
        if (depth == 2 && section == kName) tests.back().name = v;
        else if (depth == 4 && section == kPorts && element == 2 && !v.empty())
            tests.back().ports.push_back({static_cast<uint16_t>(pending[0]), static_cast<uint8_t>(pending[1]), v[0]});
        return true;
    }
    bool start_object(std::size_t) override {
        ++depth;
        // An object at depth 2 is a new test; it is created before its keys arrive, so the other
        // callbacks can use tests.back().
        if (depth == 2) tests.emplace_back();
        if (depth == 3) {
            if (State* s = CurrentState()) std::fill(std::begin(s->present), std::end(s->present), false);
        }
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    // A key at depth 2 selects the section, which stays in force for everything nested below it;
    // an unknown key selects kOther and its contents are ignored. Inside a state the whole name
    // must match, so "ram" is not taken for "r" and leaves field at -1.
    bool key(string_t& k) override {
        if (depth == 2) {
            section = k == "name" ? kName : k == "initial" ? kInitial : k == "final" ? kFinal
                    : k == "cycles" ? kCycles : k == "ports" ? kPorts : kOther;
        } else if (depth == 3) {
            field = -1;
            in_ram = k == "ram";
            for (int n = 0; n < kFieldCount && field < 0; ++n)
                if (k.compare(kFields[n]) == 0) field = n;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth;
        // Each inner list is one bus cycle, so a cycles list with four entries gives 4; what the
        // entries contain does not matter.
        if (depth == 4 && section == kCycles) ++tests.back().cycles;
        if (depth == 5 || depth == 4) element = 0;
        return true;
    }
    bool end_array() override {
        // Runs before depth is lowered, so it sees the depth of the list being closed. A ram pair
        // is kept only if it had exactly two numbers.
        if (depth == 5 && in_ram && element == 2)
            if (State* s = CurrentState()) s->ram.emplace_back(pending[0], pending[1]);
        if (depth == 4) in_ram = false;
        --depth;
        return true;
    }
    // Returning false stops the parse; the text is kept for ParseFile to put in its error message.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        error = "at " + std::to_string(position) + ": " + e.what();
        return false;
    }
};

bool Complete(const State& s) {
    return std::all_of(std::begin(s.present), std::end(s.present), [](bool b) { return b; });
}

// Loads every field into the kit's registers, narrowing each to its register's width. R goes
// through Z80KitSetR, and Compare reads it back through Z80KitGetR.
void SetState(const State& s) {
    const unsigned* v = s.field;
    Z80KitRegs& r = z80_kit.regs;
    r.pc.w = static_cast<uint16_t>(v[PC]);
    r.sp.w = static_cast<uint16_t>(v[SP]);
    r.af.b.h = static_cast<uint8_t>(v[A]);
    r.af.b.l = static_cast<uint8_t>(v[F]);
    r.bc.b.h = static_cast<uint8_t>(v[B]);
    r.bc.b.l = static_cast<uint8_t>(v[C]);
    r.de.b.h = static_cast<uint8_t>(v[D]);
    r.de.b.l = static_cast<uint8_t>(v[E]);
    r.hl.b.h = static_cast<uint8_t>(v[H]);
    r.hl.b.l = static_cast<uint8_t>(v[L]);
    r.i = static_cast<uint8_t>(v[I]);
    Z80KitSetR(static_cast<uint8_t>(v[R]));
    r.ei = static_cast<uint8_t>(v[EI]);
    r.wz.w = static_cast<uint16_t>(v[WZ]);
    r.ix.w = static_cast<uint16_t>(v[IX]);
    r.iy.w = static_cast<uint16_t>(v[IY]);
    r.af_alt.w = static_cast<uint16_t>(v[AF_]);
    r.bc_alt.w = static_cast<uint16_t>(v[BC_]);
    r.de_alt.w = static_cast<uint16_t>(v[DE_]);
    r.hl_alt.w = static_cast<uint16_t>(v[HL_]);
    r.im = static_cast<uint8_t>(v[IM]);
    r.p = static_cast<uint8_t>(v[P]);
    r.q = static_cast<uint8_t>(v[Q]);
    r.iff1 = static_cast<uint8_t>(v[IFF1]);
    r.iff2 = static_cast<uint8_t>(v[IFF2]);
    // These are not part of a test's state and are cleared so that nothing carries over, such as
    // the halted flag from a HALT test.
    r.halted = 0;
    r.int_pending = 0;
    r.cycles_left = 0;
}

// Compares the kit's state with `s`; appends a description of each mismatch.
void Compare(const State& s, std::string& errors) {
    const Z80KitRegs& r = z80_kit.regs;
    // Must list the registers in kFields order, because value, expected field and printed name
    // share one index.
    const unsigned have[kFieldCount] = {
        r.pc.w, r.sp.w, r.af.b.h, r.bc.b.h, r.bc.b.l, r.de.b.h, r.de.b.l, r.af.b.l, r.hl.b.h,
        r.hl.b.l, r.i, Z80KitGetR(), r.ei, r.wz.w, r.ix.w, r.iy.w, r.af_alt.w, r.bc_alt.w, r.de_alt.w,
        r.hl_alt.w, r.im, r.p, r.q, r.iff1, r.iff2};
    for (int n = 0; n < kFieldCount; ++n) {
        if (have[n] != s.field[n]) {
            char text[96];
            std::snprintf(text, sizeof text, " %s=%u(want %u)", kFields[n], have[n], s.field[n]);
            errors += text;
        }
    }
    // Checks only the cells the test lists; changes to other cells are left to the scan in
    // RunTest.
    for (const auto& [address, want] : s.ram) {
        if (memory[address & 0xFFFF] != want) {
            char text[96];
            std::snprintf(text, sizeof text, " ram[%04X]=%02X(want %02X)", address, memory[address & 0xFFFF], want);
            errors += text;
        }
    }
}

// Runs one test and leaves the memory all zero again. errors must be empty on entry, since
// messages are appended to it and an empty string at the end is what counts as a pass.
bool RunTest(const Test& test, std::string& errors) {
    // Refused before any memory is written, so this early return needs no cleanup.
    if (!Complete(test.initial) || !Complete(test.final)) {
        errors = " incomplete test record";
        return false;
    }
    // The memory is all zero between tests; only the test's cells are set.
    for (const auto& [address, value] : test.initial.ram) memory[address & 0xFFFF] = static_cast<uint8_t>(value);
    expected_ports = test.ports;
    written_ports.clear();
    next_read = 0;
    port_read_wrong = false;
    SetState(test.initial);
    const int cycles = Z80KitStep();
    Compare(test.final, errors);
    if (cycles != test.cycles)
        errors += " cycles=" + std::to_string(cycles) + "(want " + std::to_string(test.cycles) + ")";
    std::vector<PortEvent> want_writes;
    for (const auto& e : expected_ports)
        if (e.dir == 'w') want_writes.push_back(e);
    // The sizes are compared first, and ports_ok is also the loop condition, so the index never
    // runs past the shorter list and the loop ends at the first difference.
    bool ports_ok = want_writes.size() == written_ports.size();
    for (size_t k = 0; ports_ok && k < want_writes.size(); ++k)
        ports_ok = want_writes[k].port == written_ports[k].port && want_writes[k].value == written_ports[k].value;
    if (!ports_ok) errors += " port writes differ";
    if (port_read_wrong) errors += " port read address differs";
    // Clear the test's cells; anything left is a write the test does not expect.
    for (const auto& cell : test.initial.ram) memory[cell.first & 0xFFFF] = 0;
    for (const auto& cell : test.final.ram) memory[cell.first & 0xFFFF] = 0;
    // One block compare is enough when nothing is left over; the search for an address runs only
    // after a mismatch and reports the first one, in decimal.
    if (std::memcmp(memory.data(), zero_memory.data(), memory.size()) != 0) {
        for (size_t address = 0; address < memory.size(); ++address) {
            if (memory[address]) {
                errors += " stray write at " + std::to_string(address);
                break;
            }
        }
        // Restores the all-zero state so that one stray write does not make the following tests
        // fail too.
        std::memset(memory.data(), 0, memory.size());
    }
    return errors.empty();
}

struct ParsedFile {
    std::vector<Test> tests;
    std::string error;   // empty when the file was read and parsed
};

// Runs on a worker thread and works only on its arguments and locals. After a parse error
// out.tests may hold part of the file, so the error has to be checked before the tests are used.
void ParseFile(const std::filesystem::path& path, ParsedFile& out) {
    std::string text;
    if (!ReadGzip(path.string(), text)) {
        out.error = "unreadable";
        return;
    }
    TestReader reader(out.tests);
    if (!json::sax_parse(text, &reader)) out.error = "bad JSON (" + reader.error + ")";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <vector folder> [-v]\n", argv[0]);
        return 2;
    }
    const bool verbose = argc > 2 && std::strcmp(argv[2], "-v") == 0;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec)) {
        const std::string name = entry.path().filename().string();
        // The suffix is 8 characters long, and the size check keeps the subtraction from going
        // below zero.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0) files.push_back(entry.path());
    }
    // A folder that cannot be read and one without vectors both count as a failure, and the
    // summary line is still printed for whoever reads the last line.
    if (ec || files.empty()) {
        std::fprintf(stderr, "no test vectors in %s\n", argv[1]);
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    std::sort(files.begin(), files.end());
    InstallContext();

    // Files are read and parsed by a few threads, a batch at a time; the
    // kit runs the tests on this thread in file order.
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; the clamp then gives one
    // worker, and never more than eight.
    const unsigned workers = std::clamp(hardware, 1u, 8u);
    // Limits how many parsed files are in memory at once, since a batch is freed before the next
    // one is read. With 130 files the batches are 64, 64 and 2.
    constexpr size_t kBatch = 64;

    long passed = 0;
    long failed = 0;
    for (size_t first = 0; first < files.size(); first += kBatch) {
        const size_t count = std::min(kBatch, files.size() - first);
        // Given its full size before the threads start, so its elements do not move while workers
        // hold references to them.
        std::vector<ParsedFile> batch(count);
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                // The atomic increment hands each index to one worker only, so every worker writes
                // to its own elements and no lock is needed. A worker leaves when its number
                // reaches count.
                for (size_t k; (k = next++) < count;) ParseFile(files[first + k], batch[k]);
            });
        // All results of the batch must be complete before the loop below reads them.
        for (auto& thread : pool) thread.join();

        for (size_t k = 0; k < count; ++k) {
            const auto& path = files[first + k];
            if (!batch[k].error.empty()) {
                std::printf("%s: %s\n", path.filename().c_str(), batch[k].error.c_str());
                // A file that could not be read or parsed counts as one failure, whatever number
                // of tests it holds, and none of its tests are run.
                ++failed;
                continue;
            }
            long file_passed = 0;
            long file_failed = 0;
            int shown = 0;
            for (const auto& test : batch[k].tests) {
                std::string errors;
                if (RunTest(test, errors)) {
                    ++file_passed;
                } else {
                    ++file_failed;
                    // With -v, the first three failures of each file are printed; shown starts
                    // again at zero for the next file.
                    if (verbose && shown++ < 3) std::printf("  FAIL %s:%s\n", test.name.c_str(), errors.c_str());
                }
            }
            std::printf("%s: %ld passed, %ld failed\n", path.filename().c_str(), file_passed, file_failed);
            passed += file_passed;
            failed += file_failed;
        }
    }
    std::printf("%ld passed, %ld failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
