// The console debugger driven by scripted console input: stepping, running
// to an address, interrupts, jumps, dumps, listings and the register display.
// The text is captured through the debugger's output hook.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "core/main_cpu.h"
#include "core/sub_cpu.h"
#include "debugger/debugger.h"
#include "disasm_fixture.h"
#include "exit_trap.h"
#include "platform/headless.h"

// Cutting the text to the prefix's length leaves its tail out of the comparison; a text shorter
// than the prefix fails as a mismatch. The prefix argument is evaluated twice.
#define EXPECT_PREFIX(text, prefix) \
    EXPECT_EQ(std::string(text).substr(0, std::string(prefix).size()), std::string(prefix))

namespace {

// Grows with each call of the hook until it is cleared. A test that runs the loop again and then
// reads FirstReply() clears it first, or it would find the earlier reply.
std::string captured;
void Capture(const char* text) { captured += text; }

int step_calls = 0;
void CountingStep() { ++step_calls; }
int dump_calls = 0;
void CountingDump() { ++dump_calls; }

// 0x1000: moveq #1,d0; moveq #2,d1; loop: addq.l #1,d0; nop; bra.s loop.
// The level-4 autovector leads to an rte at 0x2000.
class Debugger : public ::testing::Test {
protected:
    ExitTrap trap;
    DisasmMachine m;

    // The vectors and code go into memory first and Load() makes this machine the live context;
    // only then can M68kReset() take the stack pointer from address 0 and the PC from address 4.
    void SetUp() override {
        m.Long(0, 0x00008000);
        m.Long(4, 0x00001000);
        // Autovectors start after vector 24, so level 4 is vector 28, at address 0x70.
        m.Long(28 * 4, 0x00002000);
        m.Code(0x1000, {0x7001, 0x7202, 0x5280, 0x4E71, 0x60FA});
        m.Word(0x2000, 0x4E73);
        m.Load();
        ASSERT_EQ(M68kReset(), 0u);
        m68k_context.other_sp = 0x00007000;
        captured.clear();
        step_calls = dump_calls = 0;
        debug.output_hook = Capture;
        debug.break_limit = 0x1000000;
        headless.console_present = true;
    }
    // The debug record is global, so the hook and a lowered step limit must not outlast the test.
    void TearDown() override {
        debug.output_hook = nullptr;
        debug.break_limit = 0x1000000;
    }
    // Types the text (each "\r" ends a line) and runs the loop on it.
    int Run(const std::string& keys, void (*step)() = nullptr, void (*dump)() = nullptr) {
        for (char c : keys) headless.console_script.push_back({HostConsoleEvent::kKey, true, 0, c});
        return DebugCommandLoop(1, 0, 0, step, dump);
    }
    // The output between the first prompt and the next one.
    static std::string FirstReply() {
        // The 5 is the length of the prompt. The debugpc line before the first prompt is skipped,
        // and the second search starts past that prompt so that it cannot match it again.
        size_t start = captured.find("cpu1-");
        size_t end = captured.find("cpu1-", start + 5);
        return captured.substr(start + 5, end - start - 5);
    }
    static int CountListedLines(const std::string& text) {
        // One space and then four hex digits after the colon mark a listing line; a dump row has
        // two spaces or a '>' there and is not counted.
        std::regex line("[0-9A-F]{8}: [0-9A-F]{4} ");
        return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), line),
                                              std::sregex_iterator()));
    }
};

// State after moveq #1,d0 alone: no condition flag is set, the interrupt mask is 7 from reset and
// a7 comes from vector 0. The 14 dashes are two characters for each of the seven interrupt levels.
const char* const kRegsAfterOneStep =
    "d0=00000001   d4=00000000   a0=00000000   a4=00000000   -----\n"
    "d1=00000000   d5=00000000   a1=00000000   a5=00000000   intmask=7\n"
    "d2=00000000   d6=00000000   a2=00000000   a6=00000000   --------------"
    "\nd3=00000000   d7=00000000   a3=00000000   a7=00008000   usp=00007000\n"
    "00001002: 7202                     moveq   #$02,d1\n";

TEST_F(Debugger, TraceOneStepShowsRegistersAndNextInstruction) {
    EXPECT_EQ(Run("t\rq\r"), -1);
    EXPECT_EQ(captured, std::string("debugpc: 001000\ncpu1-") + kRegsAfterOneStep + "cpu1-");
    EXPECT_EQ(m68k_context.pc, 0x1002u);
    EXPECT_EQ(m68k_context.data_regs[0], 1u);
    EXPECT_EQ(disasm.pc, 0x1002u);   // the listing cursor stays on the PC
}

TEST_F(Debugger, TraceCountIsHexAndZeroDoesNothing) {
    EXPECT_EQ(Run("t 0\r"
                  "T 10\rq\r"),
              -1);
    // "t 0" answered nothing; the upper-case T stepped 16 instructions.
    EXPECT_NE(captured.find("debugpc: 001000\ncpu1-cpu1-d0=00000006"), std::string::npos) << captured;
    // The count 10 means sixteen steps: two moveq, four full turns of the three-instruction loop,
    // then addq and nop. That leaves the PC on the bra and d0 at 1 + 4 + 1 = 6.
    EXPECT_EQ(m68k_context.pc, 0x1008u);
    EXPECT_EQ(m68k_context.data_regs[0], 6u);
    EXPECT_EQ(m68k_context.data_regs[1], 2u);
}

TEST_F(Debugger, TraceUsesTheStepCallbackWhenGiven) {
    EXPECT_EQ(Run("t 3\rh\rq\r", CountingStep, CountingDump), -1);
    EXPECT_EQ(step_calls, 3);
    EXPECT_EQ(dump_calls, 1);
    EXPECT_EQ(m68k_context.pc, 0x1000u);   // the callback did not move the processor
    EXPECT_EQ(Run("h\rq\r"), -1);           // no callback: nothing happens
}

TEST_F(Debugger, UnassembleContinuesAndTakesAnAddress) {
    EXPECT_EQ(Run("u\ru\rq\r"), -1);
    // Each u lists 16 instructions, and the second goes on where the first stopped. The first page
    // holds the five program instructions and eleven pairs of zero words.
    EXPECT_EQ(CountListedLines(captured), 32);
    std::string first = FirstReply();
    EXPECT_PREFIX(first,
              "00001000: 7001                     moveq   #$01,d0\n"
              "00001002: 7202                     moveq   #$02,d1\n"
              "00001004: 5280                     add.l   #1,d0\n");
    EXPECT_NE(first.find("00001008: 60FA                     bra     ($001004)\n"), std::string::npos);
    // Zero words read as ori.b, two words each: 0x100A + 11 * 4 = 0x1036.
    EXPECT_NE(first.find("00001032: 0000 0000                or.b    #$00,d0\n"), std::string::npos);
    EXPECT_NE(captured.find("cpu1-00001036: 0000 0000"), std::string::npos);

    captured.clear();
    EXPECT_EQ(Run("u 200\rq\r"), -1);
    EXPECT_EQ(CountListedLines(captured), 16);
    EXPECT_PREFIX(FirstReply(), "00000200: 0000 0000                or.b    #$00,d0\n");
    EXPECT_EQ(disasm.pc, 0x240u);
}

// The word column has room for five words of five characters each. Shorter instructions are padded
// to that width, so here the mnemonic follows after a single space.
TEST_F(Debugger, ListingOfAFiveWordInstructionHasNoFill) {
    m.Code(0x3000, {0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004});
    EXPECT_EQ(Run("u 3000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(),
              "00003000: 23F9 0001 0002 00FF 0004 move.l  ($010002),($FF0004)\n");
}

// Rows start on a 16-byte boundary, so 0x1006 is marked inside the row of 0x1000. A dump shows
// eight rows, 0x80 bytes, and moves the address by as much: 0x1006, 0x1086, 0x1106. Unprintable
// bytes appear as dots.
TEST_F(Debugger, DumpMarksTheAddressAndMovesOn) {
    EXPECT_EQ(Run("d 1006\rd\rq\r"), -1);
    std::string first = FirstReply();
    std::string expected = "00001000:  7001 7202 5280>4E71<60FA 0000 0000 0000   p.r.R.Nq`.......\n";
    for (uint32_t row = 0x1010; row < 0x1080; row += 0x10) {
        char line[96];
        std::snprintf(line, sizeof line, "%08X:  0000 0000 0000 0000 0000 0000 0000 0000   ................\n", row);
        expected += line;
    }
    EXPECT_EQ(first, expected);
    EXPECT_NE(captured.find("cpu1-00001080:  0000 0000 0000>0000<0000 0000 0000 0000   ................\n"),
              std::string::npos);
    EXPECT_EQ(debug.dump_addr, 0x1106u);
}

TEST_F(Debugger, DumpOfOddAndRowStartAddressesAndUnmappedMemory) {
    EXPECT_EQ(Run("d 1007\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "00001000:  7001 7202 5280 4E71<60FA 0000 0000 0000   p.r.R.Nq`.......\n");
    captured.clear();
    // At the start of a row the opening mark replaces the second space after the colon, so the
    // columns stay aligned.
    EXPECT_EQ(Run("d 1000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "00001000: >7001<7202 5280 4E71 60FA 0000 0000 0000   p.r.R.Nq`.......\n");
    captured.clear();
    EXPECT_EQ(Run("d C00000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "00C00000: >FFFF<FFFF FFFF FFFF FFFF FFFF FFFF FFFF   ................\n");
    captured.clear();
    // An invalid address keeps the current one (0 at the loop's start).
    EXPECT_EQ(Run("d zz\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "00000000: >");
}

TEST_F(Debugger, InterruptIsTakenAtOnce) {
    m68k_context.sr = 0x2000;   // interrupt mask 0
    EXPECT_EQ(Run("i 4\rq\r"), -1);
    std::string reply = FirstReply();
    EXPECT_PREFIX(reply, "Interrupt 4 generated\n");
    // The exception frame is six bytes, a long PC and a word SR, so a7 goes from 0x8000 to 0x7FFA.
    // The mask rises to the level taken, and the display stops at the handler before its rte has
    // run.
    EXPECT_NE(reply.find("intmask=4\n"), std::string::npos);
    EXPECT_NE(reply.find("a7=00007FFA"), std::string::npos);
    EXPECT_NE(reply.find("00002000: 4E73                     rte\n"), std::string::npos);
    EXPECT_EQ(m68k_context.pc, 0x2000u);
    EXPECT_EQ(disasm.pc, 0x2000u);
}

TEST_F(Debugger, InterruptArgumentsAreChecked) {
    EXPECT_EQ(Run("i\ri x\ri 9\rq\r"), -1);
    EXPECT_NE(captured.find("cpu1-Need an interrupt number\ncpu1-Invalid interrupt number\ncpu1-Interrupt 9 generated\n"),
              std::string::npos);
    EXPECT_EQ(m68k_context.pc, 0x1000u);
    EXPECT_EQ(m68k_context.irq_pending, 0);
}

TEST_F(Debugger, PendingLevelsShowTheirVectors) {
    m68k_context.irq_pending = 0x40;   // level 6 pending, masked by level 7
    // The vector of level n sits at index n - 1. In the display, ten dashes for levels 1 to 5 come
    // before the 18, and two for level 7 follow it.
    m68k_context.irq_vector[5] = 0x18;
    m68k_context.sr = 0x271F;
    EXPECT_EQ(Run("r\rq\r"), -1);
    std::string reply = FirstReply();
    EXPECT_NE(reply.find("a4=00000000   XNZVC\n"), std::string::npos);
    EXPECT_NE(reply.find("a6=00000000   ----------18--\nd3="), std::string::npos) << reply;
    EXPECT_NE(reply.find("00001000: 7001                     moveq   #$01,d0\n"), std::string::npos);

    m68k_context.irq_pending = 0;
    m68k_context.sr = 0x0504;   // user mode: the other stack pointer is the supervisor one
    captured.clear();
    EXPECT_EQ(Run("r\rq\r"), -1);
    EXPECT_NE(FirstReply().find("--Z--\n"), std::string::npos);
    EXPECT_NE(FirstReply().find("intmask=5\n"), std::string::npos);
    EXPECT_NE(FirstReply().find("ssp=00007000\n"), std::string::npos);
}

TEST_F(Debugger, BreakRunsToTheAddress) {
    EXPECT_EQ(Run("b 1008\rq\r"), -1);
    EXPECT_EQ(m68k_context.pc, 0x1008u);
    // The run stops before the instruction at the address executes: both moveq, the addq and the
    // nop have run, the bra has not, so d0 is 1 + 1.
    EXPECT_EQ(m68k_context.data_regs[0], 2u);
    EXPECT_NE(FirstReply().find("00001008: 60FA                     bra     ($001004)\n"), std::string::npos);
    captured.clear();
    EXPECT_EQ(Run("b\rb zz\rq\r"), -1);
    EXPECT_NE(captured.find("cpu1-Need an address\ncpu1-Invalid address\ncpu1-"), std::string::npos);
}

TEST_F(Debugger, BreakEndsAtItsStepLimit) {
    // The program loops below 0x3000, so only the limit ends the run. Two moveq and 16 turns of
    // three instructions use up the 50 steps, and d0 ends at 1 + 16 = 0x11.
    debug.break_limit = 50;
    EXPECT_EQ(Run("b 3000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "Stopped after 50 steps, PC=00003000 not reached\n");
    EXPECT_NE(FirstReply().find("d0=00000011"), std::string::npos);   // 16 turns of the loop
    // A halted processor ends the run at once.
    m68k_context.halted = 1;
    captured.clear();
    EXPECT_EQ(Run("b 3000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "Stopped after 0 steps, PC=00003000 not reached\n");
    m68k_context.halted = 0;
}

TEST_F(Debugger, JumpSetsThePC) {
    EXPECT_EQ(Run("j 1006\rj\rj g\rq\r"), -1);
    EXPECT_NE(captured.find("cpu1-PC set to 00001006\n00001006: 4E71                     nop\n"
                            "cpu1-Need an address\ncpu1-Invalid address\n"),
              std::string::npos);
    EXPECT_EQ(m68k_context.pc, 0x1006u);
    EXPECT_EQ(disasm.pc, 0x1006u);
    EXPECT_EQ(Run("t\rq\r"), -1);
    EXPECT_EQ(m68k_context.pc, 0x1008u);
}

TEST_F(Debugger, SwitchCommandReturnsTheCpuNumber) {
    // A bare s returns 0, which cannot be confused with a typed number because "s 0" is refused.
    // Unlike the trace count, the number is decimal: 12 comes back as 12, not 18.
    EXPECT_EQ(Run("s\r"), 0);
    EXPECT_EQ(Run("s 2\r"), 2);
    captured.clear();
    EXPECT_EQ(Run("s 0\rs x\rs 12\r"), 12);
    EXPECT_NE(captured.find("cpu1-Invalid CPU number\ncpu1-Invalid CPU number\ncpu1-"), std::string::npos);
}

TEST_F(Debugger, HelpTextAndIgnoredLines) {
    EXPECT_EQ(Run("?\r\r t\rz\rq\r"), -1);
    std::string help = FirstReply();
    EXPECT_EQ(help.size(), 515u);
    std::istringstream lines(help);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_GT(line.size(), 22u);
        EXPECT_EQ(line[21], ' ') << line;
        EXPECT_NE(line[22], ' ') << line;
    }
    EXPECT_EQ(count, 10);
    EXPECT_PREFIX(help, "b [address]           Run continuously, break at PC=[address]\n");
    // The empty line prompts again, " t" (a space command) and "z" do nothing.
    EXPECT_EQ(captured.substr(captured.size() - 20), "cpu1-cpu1-cpu1-cpu1-");
    EXPECT_EQ(m68k_context.pc, 0x1000u);
}

TEST_F(Debugger, LongLinesAndLongTextStayInTheirBuffers) {
    EXPECT_EQ(Run(std::string(120, 'x') + "\rq\r"), -1);
    captured.clear();
    std::string long_text(600, 'y');
    // Of 600 characters 399 come through: the rest is dropped, not passed on in a further call of
    // the hook.
    DebugPrintf("%s", long_text.c_str());
    EXPECT_EQ(captured, std::string(399, 'y'));
}

TEST_F(Debugger, MainCpuEntryCopiesTheRecordInAndOut) {
    CPUContext saved = maincpu;
    // Puts the state after reset, with PC 0x1000, into the maincpu record. MainCPUDebug() has to
    // load it before the loop and store the result after it, so the stepped moveq #2,d1 shows up
    // in the record.
    M68kGetContext(&maincpu);
    m68k_context.pc = 0x4444;   // the live context is replaced by the record
    for (char c : std::string("j 1002\rt\rq\r")) headless.console_script.push_back({HostConsoleEvent::kKey, true, 0, c});
    captured.clear();
    MainCPUDebug();
    EXPECT_PREFIX(captured, "debugpc: 001000\n");
    EXPECT_EQ(maincpu.pc, 0x1004u);
    EXPECT_EQ(maincpu.data_regs[1], 2u);
    maincpu = saved;
}

}  // namespace

namespace {

TEST_F(Debugger, SubCpuEntryUsesCpuTwoAndHonoursTheDisabledFlag) {
    CPUContext saved = subcpu;
    int saved_disabled = subcpu_disabled;
    M68kGetContext(&subcpu);
    subcpu.pc = 0x1002;
    m68k_context.pc = 0x4444;

    subcpu_disabled = 1;
    SubCPUDebug();   // returns at once: nothing is read or shown
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(m68k_context.pc, 0x4444u);

    subcpu_disabled = 0;
    for (char c : std::string("t\rq\r")) headless.console_script.push_back({HostConsoleEvent::kKey, true, 0, c});
    SubCPUDebug();
    // The start line takes 16 characters and the prompt 5. FirstReply() cannot serve here because
    // it looks for "cpu1-".
    EXPECT_EQ(captured.substr(0, 21), "debugpc: 001002\ncpu2-");
    EXPECT_EQ(subcpu.pc, 0x1004u);
    EXPECT_EQ(subcpu.data_regs[1], 2u);
    subcpu = saved;
    subcpu_disabled = saved_disabled;
}

}  // namespace

namespace {

TEST_F(Debugger, ListingOfUnmappedMemoryShowsAllOnes) {
    EXPECT_EQ(Run("u C00000\rq\r"), -1);
    EXPECT_PREFIX(FirstReply(), "00C00000: FFFF                     unrecognized\n"
                                "00C00002: FFFF                     unrecognized\n");
    // An unrecognized word takes two bytes, so the 16 lines advance the cursor by 0x20.
    EXPECT_EQ(disasm.pc, 0xC00020u);
}

}  // namespace
