// A small 68000 machine for the disassembler, debugger and kit tests: 64 KB of
// memory at 0x000000 in host word order, fetched, read and written
// directly; nothing else is mapped, so every other address reads 0xFFFF.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "debugger/disasm_table.h"
#include "kits/m68k/m68k.h"

struct DisasmMachine {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
    FetchRange fetch[2];
    MemoryRange rb[2], rw[2], wb[2], ww[2];
    CPUContext ctx{};

    DisasmMachine() {
        fetch[0] = {0x000000, 0x00FFFF, reinterpret_cast<uintptr_t>(mem.data())};
        fetch[1] = {kM68kListEnd, kM68kListEnd, 0};
        for (MemoryRange* l : {rb, rw, wb, ww}) {
            l[0] = {0x000000, 0x00FFFF, nullptr, mem.data()};
            l[1] = {kM68kListEnd, kM68kListEnd, nullptr, nullptr};
        }
        CPUMemoryLists lists{fetch, rb, rw, wb, ww};
        ctx.lists = ctx.supervisor_lists = ctx.user_lists = lists;
    }
    void Word(uint32_t a, uint16_t w) { std::memcpy(&mem[a & 0xFFFE], &w, 2); }
    uint16_t ReadWord(uint32_t a) const {
        uint16_t w;
        std::memcpy(&w, &mem[a & 0xFFFE], 2);
        return w;
    }
    void Long(uint32_t a, uint32_t v) {
        Word(a, static_cast<uint16_t>(v >> 16));
        Word(a + 2, static_cast<uint16_t>(v));
    }
    void Code(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Word(a, w);
            a += 2;
        }
    }
    // Makes this machine's record the kit's live context.
    void Load() {
        M68kInit();
        M68kSetContext(&ctx);
    }
};

// One instruction for the table disassembler: its words at an address, the
// text and the length in bytes it must give.
struct DisasmCase {
    uint32_t address;
    std::vector<uint16_t> words;
    const char* text;
    int length;
};

inline void PrintTo(const DisasmCase& c, std::ostream* os) {
    *os << std::hex << "at 0x" << c.address << " words";
    for (uint16_t w : c.words) *os << " 0x" << w;
}

// Disassembles the case's instruction on a fresh machine and checks text,
// length and cursor.
inline void ExpectDisasm(const DisasmCase& c) {
    DisasmMachine m;
    uint32_t a = c.address;
    for (uint16_t w : c.words) {
        m.Word(a, w);
        a += 2;
    }
    m.Load();
    disasm.pc = c.address;
    DisasmOne();
    EXPECT_STREQ(disasm.text, c.text);
    EXPECT_EQ(disasm.fetched, c.length);
    EXPECT_EQ(disasm.pc, c.address + static_cast<uint32_t>(c.length));
}
