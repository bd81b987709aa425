// VDP timing hooks: H/V counter, H-interrupt counting, V-interrupt, the
// blank bits and the odd-frame bit, driven in the order the frame calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config.h"
#include "video/vdp.h"

namespace {

// Plays whole frames by calling the VDP's timing hooks line by line and records what a program
// could observe. RunFrame stores status and counter samples for each line, while RecordRequest,
// put in place of the interrupt callback, notes each request with the line held in current_line.
// Tests set registers first, run a frame, and then compare the samples, the requests and the state
// left in vdp. The order of hooks inside RunFrame decides what each sample contains.
struct Request {
    int kind;
    int line;
};
// Filled by the callback and emptied in SetUp, not by RunFrame, so requests from several frames in
// one test add up.
std::vector<Request> requests;
int current_line = -1;

// The tests below take kind 0 as the vertical interrupt and kind 1 as the horizontal one.
void RecordRequest(int kind) { requests.push_back({kind, current_line}); }

// Register number and value share one control word: Reg(10, 2) sends 0x8A02. v must stay within
// eight bits.
void Reg(int n, int v) { VDPPortWriteWord(0xC00004, static_cast<uint16_t>(0x8000 | (n << 8) | v), nullptr); }

// What a 68000 polling the VDP would see at a point of the line.
struct LineSample {
    // Taken before VDPClearHIntFlag, so a horizontal interrupt on this line is still visible as
    // bit 0x02.
    int early_status;  // during the first 40 cycles
    int late_status;   // during the rest of the line
    int hv;
};

// Calls the hooks in the frame's order; the status is sampled where the
// main CPU's slices would run (as status word reads, which also toggle the
// FIFO and sprite bits; the bits checked here are not among them).
std::vector<LineSample> RunFrame() {
    // 224 visible lines followed by 38 lines of vertical blanking.
    std::vector<LineSample> samples(262);
    // Without the reload, the first interrupt would depend on where the previous frame left the
    // counter.
    VDPReloadHIntCounter();
    for (int line = 0; line < 224; ++line) {
        // Must be set before the hooks run, since the callback stamps its requests with this
        // value.
        current_line = line;
        VDPUpdateHVCounter(line);
        VDPHIntLine();
        samples[line].early_status = static_cast<int>(VDPPortReadWord(0xC00004, nullptr));
        VDPClearHIntFlag();
        samples[line].late_status = static_cast<int>(VDPPortReadWord(0xC00004, nullptr));
        samples[line].hv = static_cast<int>(VDPPortReadWord(0xC00008, nullptr));
    }
    // The vertical interrupt belongs between two lines, so its request carries the last visible
    // line.
    current_line = 223;
    VDPVIntStart();
    // VDPHIntLine is not called in this part, so the counter moves at most 224 times a frame.
    for (int line = 224; line < 262; ++line) {
        current_line = line;
        VDPUpdateHVCounter(line);
        // One read serves both fields, because no flag is cleared between the two points on these
        // lines.
        samples[line].early_status = samples[line].late_status =
            static_cast<int>(VDPPortReadWord(0xC00004, nullptr));
        samples[line].hv = static_cast<int>(VDPPortReadWord(0xC00008, nullptr));
    }
    // Lies outside the line range, so a request made by VDPEndFrame would stand out.
    current_line = 262;
    VDPEndFrame();
    return samples;
}

class VdpTiming : public ::testing::Test {
protected:
    void SetUp() override {
        config.system = 1;
        // The horizontal interrupt gate starts closed; tests that need the interrupt open it
        // themselves.
        config.hint_enabled = 0;
        VDPInit();
        requests.clear();
        saved_request = vdp_interrupt_request;
        vdp_interrupt_request = RecordRequest;
    }
    void TearDown() override {
        // The callback is a global pointer. Leaving RecordRequest there would let later tests add
        // to this file's list.
        vdp_interrupt_request = saved_request;
        config.hint_enabled = 0;
        VDPFree();
    }
    void (*saved_request)(int) = nullptr;
};

TEST_F(VdpTiming, HVCounterByLine) {
    struct Case { int line, r12, hv; };
    const Case cases[] = {
        {0, 0x00, 0x007F},   {0, 0x81, 0x0093},   {100, 0x81, 0x6493}, {223, 0x00, 0xDF7F},
        {224, 0x00, 0xE07F}, {234, 0x00, 0xEA7F}, {235, 0x00, 0xE57F}, {235, 0x81, 0xE593},
        {240, 0x01, 0xEA93}, {261, 0x00, 0xFF7F}, {261, 0x81, 0xFF93},
    };
    for (const auto& c : cases) {
        vdp.regs[12] = c.r12;
        VDPUpdateHVCounter(c.line);
        EXPECT_EQ(vdp.hv_counter, c.hv) << "line " << c.line << " r12 " << c.r12;
    }
}

TEST_F(VdpTiming, HVCounterOverAFrame) {
    Reg(12, 0x81);
    const auto samples = RunFrame();
    for (int line = 0; line < 262; ++line) {
        // The step back makes the values 229 to 234 appear twice in a frame, so the high byte
        // alone does not identify a line.
        const int v = line <= 234 ? line : line - 6;
        EXPECT_EQ(samples[line].hv, (v << 8) | 0x93) << line;
    }
}

TEST_F(VdpTiming, VIntRaisedOnceBetweenLines223And224) {
    Reg(1, 0x20);
    const auto samples = RunFrame();
    // An assertion and not an expectation, because the next lines index the vector.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 0);
    EXPECT_EQ(requests[0].line, 223);
    for (int line = 0; line < 224; ++line) EXPECT_EQ(samples[line].late_status & 0x84, 0) << line;
    // 0x84 joins the bits 0x80 and 0x04. Both must survive the status reads on all 38 lines, and
    // only the end of the frame clears them.
    for (int line = 224; line < 262; ++line) EXPECT_EQ(samples[line].late_status & 0x84, 0x84) << line;
    EXPECT_EQ(vdp.status & 0x84, 0);
}

TEST_F(VdpTiming, BlankBitsWithoutVIntEnable) {
    // Bit 0x20 is clear here: that suppresses the request, while the status bits follow the frame
    // all the same.
    Reg(1, 0x40);
    const auto samples = RunFrame();
    EXPECT_TRUE(requests.empty());
    for (int line = 0; line < 224; ++line) EXPECT_EQ(samples[line].late_status & 0x84, 0) << line;
    for (int line = 224; line < 262; ++line) EXPECT_EQ(samples[line].late_status & 0x84, 0x84) << line;
}

TEST_F(VdpTiming, HIntEveryThirdLineWithGate) {
    config.hint_enabled = 1;
    Reg(0, 0x10);
    Reg(10, 2);
    const auto samples = RunFrame();
    std::vector<int> expected;
    for (int line = 2; line < 224; line += 3) expected.push_back(line);
    std::vector<int> raised;
    for (const auto& r : requests) {
        EXPECT_EQ(r.kind, 1);
        raised.push_back(r.line);
    }
    EXPECT_EQ(raised, expected);
    for (int line = 0; line < 224; ++line) {
        const bool hint = (line % 3) == 2;
        EXPECT_EQ(samples[line].early_status & 0x02, hint ? 0x02 : 0) << line;
        // The flag is gone after the clear hook, so a late poll on the same line misses it.
        EXPECT_EQ(samples[line].late_status & 0x02, 0) << line;
    }
}

TEST_F(VdpTiming, HIntEveryLineWithReloadZero) {
    config.hint_enabled = 1;
    Reg(0, 0x10);
    Reg(10, 0);
    RunFrame();
    // One for each visible line. Register 1 is 0 here, so no vertical request joins the count.
    EXPECT_EQ(requests.size(), 224u);
}

TEST_F(VdpTiming, HIntDisabledLetsCounterFall) {
    config.hint_enabled = 1;
    Reg(0, 0x00);
    Reg(10, 2);
    RunFrame();
    EXPECT_TRUE(requests.empty());
    // With the enable bit of register 0 clear, the counter still drops by one on each line but is
    // not reloaded, so it ends at -222.
    EXPECT_EQ(vdp.hint_counter, 2 - 224);
    // The next frame starts from register 10 again.
    VDPReloadHIntCounter();
    EXPECT_EQ(vdp.hint_counter, 2);
}

TEST_F(VdpTiming, HIntGateClosedDoesNothing) {
    Reg(0, 0x10);
    Reg(10, 0);
    RunFrame();
    EXPECT_TRUE(requests.empty());
    // Reloaded with 0 and then left alone. With the gate open it would have moved, so this shows
    // the gate stops the counting and not just the request.
    EXPECT_EQ(vdp.hint_counter, 0);
}

TEST_F(VdpTiming, VIntAndHIntTogether) {
    config.hint_enabled = 1;
    Reg(0, 0x10);
    Reg(1, 0x60);
    Reg(10, 99);
    RunFrame();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, 1);
    EXPECT_EQ(requests[0].line, 99);
    EXPECT_EQ(requests[1].kind, 1);
    EXPECT_EQ(requests[1].line, 199);
    EXPECT_EQ(requests[2].kind, 0);
}

TEST_F(VdpTiming, OddFrameBitFlipsEachFrameInInterlace) {
    // Either of the bits 0x02 and 0x04 is enough to count as interlace, and 0x83 shows that the
    // other bits do not matter.
    for (int r12 : {0x02, 0x06, 0x04, 0x83}) {
        vdp.status = 0x200;
        vdp.regs[12] = r12;
        std::vector<int> bits;
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame();
            // The status reads inside RunFrame toggle other bits, so a change in 0x10 comes from
            // the end of the frame.
            bits.push_back(vdp.status & 0x10);
        }
        EXPECT_EQ(bits, (std::vector<int>{0x10, 0, 0x10, 0})) << r12;
    }
}

TEST_F(VdpTiming, OddFrameBitClearOutsideInterlace) {
    // Starts with the bit set, so the test shows that it is cleared and not merely left unset.
    vdp.status = 0x200 | 0x10;
    vdp.regs[12] = 0x81;
    RunFrame();
    EXPECT_EQ(vdp.status & 0x10, 0);
    RunFrame();
    EXPECT_EQ(vdp.status & 0x10, 0);
    // Interlace switched on mid-way: odd frame next.
    vdp.regs[12] = 0x87;
    RunFrame();
    EXPECT_EQ(vdp.status & 0x10, 0x10);
}

TEST_F(VdpTiming, EndFrameKeepsOtherBits) {
    // The hook is called without a frame around it, because status reads would toggle bits 0x100,
    // 0x20 and 0x08 and hide what the hook does.
    vdp.status = 0x200 | 0x100 | 0x80 | 0x20 | 0x08 | 0x04 | 0x02;
    vdp.regs[12] = 0;
    VDPEndFrame();
    EXPECT_EQ(vdp.status, 0x200 | 0x100 | 0x20 | 0x08 | 0x02);
    VDPClearHIntFlag();
    EXPECT_EQ(vdp.status, 0x200 | 0x100 | 0x20 | 0x08);
}

}  // namespace
