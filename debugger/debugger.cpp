// The console debugger's command loop, listing, dump and register display.
#include "debugger/debugger.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debugger/disasm_table.h"
#include "frontend/messages.h"
#include "kits/m68k/m68k.h"

// Runs an interactive 68000 debugger on the console. DebugCommandLoop reads a line, takes its
// first character as the command and the rest as one number, then steps, changes or displays the
// kit's live context, m68k_context. Formatted output passes through DebugPrintf into one shared
// buffer, then to the optional hook and the console. Two cursors persist between commands:
// disasm.pc for listings and debug.dump_addr for memory dumps, so repeating either command without
// an address continues where it stopped.
DebugState debug = {{}, 0, 0x1000000, nullptr};

namespace {

constexpr const char* kHelpLines[] = {
    "b [address]           Run continuously, break at PC=[address]\n",
    "d [address]           Dump memory, starting at [address]\n",
    "h                     Hardware dump\n",
    "i [number]            Generate hardware interrupt [number]\n",
    "j [address]           Jump directly to [address]\n",
    "q                     Quit\n",
    "r                     Show register dump and next instruction\n",
    "s [n]                 Switch to CPU [n]\n",
    "t [hex number]        Trace through [hex number] instructions\n",
    "u [address]           Unassemble code, starting at [address]\n",
};

// The hook gets the text before the console does, and the result is the console's alone.
int DebugWrite(const char* text) {
    if (debug.output_hook) debug.output_hook(text);
    return ConWrite(text);
}

uint16_t FetchWord16(uint32_t address) { return static_cast<uint16_t>(M68kFetchWord(address) & 0xFFFF); }

// A number of the argument text: valid when strtoul consumed a character.
bool ParseNumber(const char* text, int base, unsigned long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtoul(text, &end, base);
    // Text after the digits is ignored, so "100 xyz" in base 16 gives 0x100. With no digits at
    // all, end stays at the start and the result is false.
    return end != text;
}

// Advances the processor through the caller's callback, or through the kit with a budget of one
// cycle when the callback is null.
void Step(void (*step)()) {
    if (step) step();
    else M68kExec(1);
}

}  // namespace

// Text longer than debug.print_buf is cut to fit. The buffer is shared, so each call overwrites
// the text of the one before.
int DebugPrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(debug.print_buf, sizeof debug.print_buf, fmt, args);
    va_end(args);
    return DebugWrite(debug.print_buf);
}

int DebugReadLine(char* buffer, int length) { return ConReadLine(buffer, length); }

void DebugDisassemble(int count) {
    for (int i = 0; i < count; ++i) {
        // The start is kept because DisasmOne moves disasm.pc on, and the opcode words are printed
        // only once the instruction's length is known.
        uint32_t start = disasm.pc;
        DebugPrintf("%08X: ", static_cast<unsigned>(start));
        DisasmOne();
        int words = disasm.fetched / 2;
        if (words > 5) words = 5;
        for (int w = 0; w < words; ++w) DebugPrintf("%04X ", static_cast<unsigned>(FetchWord16(start + 2 * w)));
        // Pads the opcode column to five words so the text lines up. With fetched at 4, two words
        // are printed and three blanks follow. This uses up disasm.fetched, which no longer holds
        // the instruction's length afterwards.
        while (disasm.fetched < 10) {
            DebugPrintf("     ");
            disasm.fetched += 2;
        }
        DebugPrintf("%s\n", disasm.text);
    }
}

void DebugDumpMemory() {
    // Rows start on 16-byte boundaries, so a dump from 0x104 begins at 0x100 and the markers show
    // where the requested address lies.
    uint32_t row = debug.dump_addr & ~0xFu;
    for (int r = 0; r < 8; ++r) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "%08X: %c", static_cast<unsigned>(row),
                              debug.dump_addr == row ? '>' : ' ');
        uint8_t bytes[16];
        for (int w = 0; w < 8; ++w) {
            uint32_t a = row + 2 * w;
            uint16_t word = FetchWord16(a);
            bytes[2 * w] = static_cast<uint8_t>(word >> 8);
            bytes[2 * w + 1] = static_cast<uint8_t>(word);
            char marker = ' ';
            // The requested word is bracketed by the separators around it. For 0x104, the word at
            // 0x102 is followed by '>' and the one at 0x104 by '<'. An address that starts a row
            // gets its '>' from the row prefix, hence the exclusion of the last word.
            if (debug.dump_addr == a + 2 && w != 7) marker = '>';
            else if ((debug.dump_addr & ~1u) == a) marker = '<';
            n += std::snprintf(line + n, sizeof line - n, "%02X%02X%c", bytes[2 * w], bytes[2 * w + 1], marker);
        }
        n += std::snprintf(line + n, sizeof line - n, "  ");
        for (uint8_t b : bytes) line[n++] = (b < 32 || b > 126) ? '.' : static_cast<char>(b);
        line[n++] = '\n';
        line[n] = 0;
        // Printed through "%s" because the character column can contain a percent sign.
        DebugPrintf("%s", line);
        row += 16;
    }
    // Eight rows of 16 bytes are 0x80, so the next dump without an address carries on directly
    // after this one.
    debug.dump_addr += 0x80;
}

void DebugShowRegisters() {
    const CPUContext& c = m68k_context;
    auto flag = [&](int bit, char letter) { return (c.sr & (1u << bit)) ? letter : '-'; };
    DebugPrintf("d0=%08X   d4=%08X   a0=%08X   a4=%08X   %c%c%c%c%c\n", c.data_regs[0], c.data_regs[4],
                c.address_regs[0], c.address_regs[4], flag(4, 'X'), flag(3, 'N'), flag(2, 'Z'), flag(1, 'V'),
                flag(0, 'C'));
    DebugPrintf("d1=%08X   d5=%08X   a1=%08X   a5=%08X   intmask=%d\n", c.data_regs[1], c.data_regs[5],
                c.address_regs[1], c.address_regs[5], (c.sr >> 8) & 7);
    // Two characters for each of the seven levels, plus the terminator. Every snprintf below ends
    // its pair with a zero that the next level overwrites; the last one closes the string.
    char pending[15];
    for (int level = 1; level <= 7; ++level) {
        if (c.irq_pending & (1u << level))
            std::snprintf(pending + 2 * (level - 1), 3, "%02X", static_cast<unsigned>(c.irq_vector[level - 1]));
        else
            std::snprintf(pending + 2 * (level - 1), 3, "--");
    }
    DebugPrintf("d2=%08X   d6=%08X   a2=%08X   a6=%08X   %s", c.data_regs[2], c.data_regs[6], c.address_regs[2],
                c.address_regs[6], pending);
    // a7 is the active stack pointer, so the label names the inactive one: with SR at 0x2700 the
    // supervisor bit is set and other_sp is shown as usp.
    DebugPrintf("\nd3=%08X   d7=%08X   a3=%08X   a7=%08X   %csp=%08X\n", c.data_regs[3], c.data_regs[7],
                c.address_regs[3], c.address_regs[7], (c.sr & 0x2000) ? 'u' : 's', c.other_sp);
    disasm.pc = m68k_context.pc;
    DebugDisassemble(1);
    // The one-line listing moved disasm.pc past the current instruction; putting it back lets a
    // following 'u' start at the PC.
    disasm.pc = m68k_context.pc;
}

// Returns -1 to quit, 0 for 's' without an argument, or the positive CPU number given to 's';
// other commands stay in the loop. The two unnamed parameters are ignored.
int DebugCommandLoop(int cpu, int, int, void (*step)(), void (*hardware_dump)()) {
    debug.dump_addr = 0;
    disasm.pc = m68k_context.pc;
    {
        char line[32];
        std::snprintf(line, sizeof line, "debugpc: %06x\n", static_cast<unsigned>(disasm.pc));
        DebugWrite(line);
    }
    char line[kDebugLineSize];
    for (;;) {
        M68kFlushInterrupts();
        DebugPrintf("cpu%d-", cpu);
        // The last byte is zeroed before and after the read, and the reader is told of one byte
        // less, so the line ends inside the buffer even when the input fills it.
        line[kDebugLineSize - 1] = 0;
        DebugReadLine(line, kDebugLineSize - 1);
        line[kDebugLineSize - 1] = 0;
        if (line[0] == 0) continue;
        line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        const char* arg = line + 1;
        while (*arg && static_cast<signed char>(*arg) < 32) ++arg;
        bool present = *arg != 0;
        unsigned long value = 0;
        // Interrupt and CPU numbers are decimal, everything else is hexadecimal: "s 10" means CPU
        // 10, but "t 10" traces 16 steps.
        bool valid = present && ParseNumber(arg, line[0] == 'i' || line[0] == 's' ? 10 : 16, &value);

        switch (line[0]) {
            case '?':
                for (const char* help : kHelpLines) DebugPrintf("%s", help);
                break;
            case 'b': {
                if (!present) {
                    DebugPrintf("Need an address\n");
                    break;
                }
                if (!valid) {
                    DebugPrintf("Invalid address\n");
                    break;
                }
                uint32_t target = static_cast<uint32_t>(value);
                uint32_t steps = 0;
                // The PC is compared before each step, so a target equal to the current PC runs
                // nothing. A halted processor or the step limit ends the loop, which keeps an
                // address that is never reached from blocking the console.
                while (m68k_context.pc != target) {
                    if (m68k_context.halted || steps >= debug.break_limit) break;
                    Step(step);
                    ++steps;
                }
                if (m68k_context.pc != target)
                    DebugPrintf("Stopped after %u steps, PC=%08X not reached\n", static_cast<unsigned>(steps),
                                static_cast<unsigned>(target));
                DebugShowRegisters();
                break;
            }
            case 'd':
                // A missing or unreadable address leaves the cursor alone, so the dump continues
                // from the previous one.
                if (valid) debug.dump_addr = static_cast<uint32_t>(value);
                DebugDumpMemory();
                break;
            case 'h':
                if (hardware_dump) hardware_dump();
                break;
            case 'i': {
                if (!present) {
                    DebugPrintf("Need an interrupt number\n");
                    break;
                }
                if (!valid) {
                    DebugPrintf("Invalid interrupt number\n");
                    break;
                }
                int level = static_cast<int>(value);
                DebugPrintf("Interrupt %d generated\n", level);
                M68kInterrupt(level, kM68kAutovector);
                // Flushed before the display so that the registers are read after the kit has
                // dealt with the request.
                M68kFlushInterrupts();
                DebugShowRegisters();
                disasm.pc = m68k_context.pc;
                break;
            }
            case 'j':
                if (!present) {
                    DebugPrintf("Need an address\n");
                    break;
                }
                if (!valid) {
                    DebugPrintf("Invalid address\n");
                    break;
                }
                // Writes the live context directly, so the next step starts from this address; no
                // other register changes.
                m68k_context.pc = static_cast<uint32_t>(value);
                DebugPrintf("PC set to %08X\n", static_cast<unsigned>(m68k_context.pc));
                disasm.pc = m68k_context.pc;
                DebugDisassemble(1);
                disasm.pc = m68k_context.pc;
                break;
            case 'q':
                return -1;
            case 'r':
                DebugShowRegisters();
                break;
            case 's':
                if (!present) return 0;
                // Zero is refused because returning 0 already means that no number was given, and
                // the upper bound keeps the cast from producing a negative value that could look
                // like quit.
                if (valid && value > 0 && value <= static_cast<unsigned long>(INT_MAX)) return static_cast<int>(value);
                DebugPrintf("Invalid CPU number\n");
                break;
            case 't': {
                // Without a readable count one step is run. A count of 0 runs nothing and skips
                // the register display too.
                unsigned long count = valid ? value : 1;
                if (count == 0) break;
                for (unsigned long n = 0; n < count; ++n) Step(step);
                DebugShowRegisters();
                break;
            }
            case 'u':
                // Without an address the listing resumes at disasm.pc, which is the end of the
                // last 'u' listing unless a register display or jump has since set it to the PC.
                if (valid) disasm.pc = static_cast<uint32_t>(value);
                DebugDisassemble(16);
                break;
            default:
                break;
        }
    }
}
