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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kits/z80/z80.h"

namespace {

using nlohmann::json;

std::vector<uint8_t> memory(0x10000);

struct PortEvent {
    uint16_t port;
    uint8_t value;
    char dir;
};
std::vector<PortEvent> expected_ports;   // the test's port list, in order
size_t next_read = 0;                     // next "r" entry to answer
std::vector<PortEvent> written_ports;     // what the instruction wrote

bool port_read_wrong = false;            // a read went to another port than the test's

uint32_t TestPortRead(uint32_t port, const Z80PortRange*) {
    while (next_read < expected_ports.size() && expected_ports[next_read].dir != 'r') ++next_read;
    if (next_read < expected_ports.size()) {
        if (expected_ports[next_read].port != port) port_read_wrong = true;
        return expected_ports[next_read++].value;
    }
    port_read_wrong = true;
    return 0xFF;
}

void TestPortWrite(uint32_t port, uint32_t value, const Z80PortRange*) {
    written_ports.push_back({static_cast<uint16_t>(port), static_cast<uint8_t>(value), 'w'});
}

Z80MemoryRange read_list[2];
Z80MemoryRange write_list[2];
Z80PortRange port_read_list[2];
Z80PortRange port_write_list[2];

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
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

void SetState(const json& s) {
    Z80KitRegs& r = z80_kit.regs;
    r.pc.w = s["pc"];
    r.sp.w = s["sp"];
    r.af.b.h = s["a"];
    r.af.b.l = s["f"];
    r.bc.b.h = s["b"];
    r.bc.b.l = s["c"];
    r.de.b.h = s["d"];
    r.de.b.l = s["e"];
    r.hl.b.h = s["h"];
    r.hl.b.l = s["l"];
    r.i = s["i"];
    r.r = s["r"];
    r.ei = s["ei"];
    r.wz.w = s["wz"];
    r.ix.w = s["ix"];
    r.iy.w = s["iy"];
    r.af_alt.w = s["af_"];
    r.bc_alt.w = s["bc_"];
    r.de_alt.w = s["de_"];
    r.hl_alt.w = s["hl_"];
    r.im = s["im"];
    r.p = s["p"];
    r.q = s["q"];
    r.iff1 = s["iff1"];
    r.iff2 = s["iff2"];
    r.halted = 0;
    r.int_pending = 0;
    r.cycles_left = 0;
}

// Compares the kit's state with `s`; appends a description of each mismatch.
void Compare(const json& s, std::string& errors) {
    const Z80KitRegs& r = z80_kit.regs;
    auto check = [&](const char* name, unsigned have) {
        const unsigned want = s[name];
        if (have != want) {
            char text[96];
            std::snprintf(text, sizeof text, " %s=%u(want %u)", name, have, want);
            errors += text;
        }
    };
    check("pc", r.pc.w);
    check("sp", r.sp.w);
    check("a", r.af.b.h);
    check("f", r.af.b.l);
    check("b", r.bc.b.h);
    check("c", r.bc.b.l);
    check("d", r.de.b.h);
    check("e", r.de.b.l);
    check("h", r.hl.b.h);
    check("l", r.hl.b.l);
    check("i", r.i);
    check("r", r.r);
    check("ei", r.ei);
    check("wz", r.wz.w);
    check("ix", r.ix.w);
    check("iy", r.iy.w);
    check("af_", r.af_alt.w);
    check("bc_", r.bc_alt.w);
    check("de_", r.de_alt.w);
    check("hl_", r.hl_alt.w);
    check("im", r.im);
    check("p", r.p);
    check("q", r.q);
    check("iff1", r.iff1);
    check("iff2", r.iff2);
    for (const auto& cell : s["ram"]) {
        const unsigned address = cell[0];
        const unsigned want = cell[1];
        if (memory[address] != want) {
            char text[96];
            std::snprintf(text, sizeof text, " ram[%04X]=%02X(want %02X)", address, memory[address], want);
            errors += text;
        }
    }
}

bool RunTest(const json& test, std::string& errors) {
    std::fill(memory.begin(), memory.end(), 0);
    for (const auto& cell : test["initial"]["ram"]) memory[cell[0].get<unsigned>()] = cell[1].get<uint8_t>();
    expected_ports.clear();
    written_ports.clear();
    next_read = 0;
    port_read_wrong = false;
    if (test.contains("ports")) {
        for (const auto& p : test["ports"])
            expected_ports.push_back({p[0].get<uint16_t>(), p[1].get<uint8_t>(), p[2].get<std::string>()[0]});
    }
    SetState(test["initial"]);
    const int cycles = Z80KitStep();
    Compare(test["final"], errors);
    const int want_cycles = static_cast<int>(test["cycles"].size());
    if (cycles != want_cycles) errors += " cycles=" + std::to_string(cycles) + "(want " + std::to_string(want_cycles) + ")";
    std::vector<PortEvent> want_writes;
    for (const auto& e : expected_ports)
        if (e.dir == 'w') want_writes.push_back(e);
    bool ports_ok = want_writes.size() == written_ports.size();
    for (size_t k = 0; ports_ok && k < want_writes.size(); ++k)
        ports_ok = want_writes[k].port == written_ports[k].port && want_writes[k].value == written_ports[k].value;
    if (!ports_ok) errors += " port writes differ";
    if (port_read_wrong) errors += " port read address differs";
    return errors.empty();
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
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0) files.push_back(entry.path());
    }
    if (ec || files.empty()) {
        std::fprintf(stderr, "no test vectors in %s\n", argv[1]);
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    std::sort(files.begin(), files.end());
    InstallContext();

    long passed = 0;
    long failed = 0;
    for (const auto& path : files) {
        std::string text;
        long file_passed = 0;
        long file_failed = 0;
        if (!ReadGzip(path.string(), text)) {
            std::printf("%s: unreadable\n", path.filename().c_str());
            ++failed;
            continue;
        }
        json tests;
        try {
            tests = json::parse(text);
        } catch (const json::exception& e) {
            std::printf("%s: bad JSON (%s)\n", path.filename().c_str(), e.what());
            ++failed;
            continue;
        }
        int shown = 0;
        for (const auto& test : tests) {
            std::string errors;
            if (RunTest(test, errors)) {
                ++file_passed;
            } else {
                ++file_failed;
                if (verbose && shown++ < 3)
                    std::printf("  FAIL %s:%s\n", test["name"].get<std::string>().c_str(), errors.c_str());
            }
        }
        std::printf("%s: %ld passed, %ld failed\n", path.filename().c_str(), file_passed, file_failed);
        passed += file_passed;
        failed += file_failed;
    }
    std::printf("%ld passed, %ld failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
