// Speed of the 68000 kit: an instruction mix from a ROM image, run through
// console-like memory lists (ROM mapped directly, work RAM served by
// handlers), in slices of one scanline with a context copy in and out around
// each slice. Reports emulated instructions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kits/m68k/m68k.h"

namespace {

std::vector<uint8_t> rom(0x10000);
std::vector<uint8_t> ram(0x10000);

// Words are kept in host order, so on a little-endian host the two bytes of a pair trade places:
// 0xFF0000 reads ram[1] and 0xFF0001 reads ram[0]. The mask folds all of 0xE00000-0xFFFFFF onto
// the 64 KB.
uint32_t RamReadByte(uint32_t a, const MemoryRange*) { return ram[(a & 0xFFFF) ^ 1]; }
// Clearing bit 0 keeps the two-byte copy inside ram: 0xFFFFFF reads from index 0xFFFE.
uint32_t RamReadWord(uint32_t a, const MemoryRange*) {
    uint16_t v;
    std::memcpy(&v, &ram[a & 0xFFFE], 2);
    return v;
}
void RamWriteByte(uint32_t a, uint32_t v, const MemoryRange*) { ram[(a & 0xFFFF) ^ 1] = static_cast<uint8_t>(v); }
void RamWriteWord(uint32_t a, uint32_t v, const MemoryRange*) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(&ram[a & 0xFFFE], &w, 2);
}

FetchRange fetch_list[3];
MemoryRange read_byte_list[3], read_word_list[3], write_byte_list[2], write_word_list[2];
CPUContext cpu;

bool Setup() {
    FILE* f = std::fopen(TOLVANE_ROM_DIR "/m68k_bench.bin", "rb");
    if (!f) return false;
    size_t n = std::fread(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    // The image is reread on each call, so this swap does not undo an earlier one.
    for (size_t i = 0; i + 1 < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);   // host word order
    (void)n;
    void* rb = reinterpret_cast<void*>(&RamReadByte);
    void* rw = reinterpret_cast<void*>(&RamReadWord);
    void* wb = reinterpret_cast<void*>(&RamWriteByte);
    void* ww = reinterpret_cast<void*>(&RamWriteWord);
    fetch_list[0] = {0x000000, 0x00FFFF, reinterpret_cast<uintptr_t>(rom.data())};
    // The base is lowered by the range's start so that base plus 68000 address gives the host
    // address: 0xFF0000 lands on ram[0].
    fetch_list[1] = {0xFF0000, 0xFFFFFF, reinterpret_cast<uintptr_t>(ram.data()) - 0xFF0000};
    fetch_list[2] = {kM68kListEnd, kM68kListEnd, 0};
    read_byte_list[0] = {0x000000, 0x00FFFF, nullptr, rom.data()};
    read_byte_list[1] = {0xE00000, 0xFFFFFF, rb, nullptr};
    read_byte_list[2] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    read_word_list[0] = {0x000000, 0x00FFFF, nullptr, rom.data()};
    read_word_list[1] = {0xE00000, 0xFFFFFF, rw, nullptr};
    read_word_list[2] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    write_byte_list[0] = {0xE00000, 0xFFFFFF, wb, nullptr};
    write_byte_list[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    write_word_list[0] = {0xE00000, 0xFFFFFF, ww, nullptr};
    write_word_list[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
    CPUMemoryLists lists{fetch_list, read_byte_list, read_word_list, write_byte_list, write_word_list};
    std::memset(&cpu, 0, sizeof cpu);
    cpu.lists = cpu.supervisor_lists = cpu.user_lists = lists;
    M68kInit();
    // Reset loads the stack pointer and PC from the vectors at address 0, so the lists must be in
    // the live context first. The copy back leaves the reset state in cpu for later slices.
    M68kSetContext(&cpu);
    if (M68kReset() != 0) return false;
    M68kGetContext(&cpu);
    return true;
}

// The round counter in work RAM, 32 bits at offset 0x1000, high word first: words 0x0001 and
// 0x0002 give 0x10002. Setup does not clear it, so callers work with differences.
uint32_t Rounds() { return (RamReadWord(0x1000, nullptr) << 16) | RamReadWord(0x1002, nullptr); }

// Instructions of one round, counted by single steps over two rounds.
uint64_t InstructionsPerRound() {
    M68kSetContext(&cpu);
    uint32_t start = Rounds();
    uint64_t steps = 0, first = 0;
    while (Rounds() < start + 2) {
        M68kExec(1);
        ++steps;
        // Stepping may start in the middle of a round, so only the steps between the two counter
        // changes count: changes at steps 130 and 330 give 200.
        if (!first && Rounds() == start + 1) first = steps;
    }
    M68kGetContext(&cpu);
    return steps - first;
}

void BM_M68kInstructionMix(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("m68k_bench.bin missing or reset failed");
        return;
    }
    const uint64_t per_round = InstructionsPerRound();
    // Read after the step count, which itself advances the counter by two rounds.
    const uint32_t before = Rounds();
    for (auto _ : state) {
        for (int line = 0; line < 262; ++line) {   // one frame of scanline slices
            M68kSetContext(&cpu);
            M68kTakeCycles();
            M68kExec(488);
            M68kGetContext(&cpu);
        }
    }
    // The 32-bit unsigned difference stays right if the counter wraps.
    const uint64_t rounds = Rounds() - before;
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(rounds * per_round), benchmark::Counter::kIsRate);
    state.counters["per_round"] = static_cast<double>(per_round);
}
BENCHMARK(BM_M68kInstructionMix)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
