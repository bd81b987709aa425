/*
 * Drives the message boxes, the diagnostics and the console reads against a scripted host: the
 * shared headless object collects the boxes shown and feeds console events, while main_hwnd
 * supplies the box owner. A test builds an ExitTrap before it calls anything, because a fatal
 * message ends in an exit that arrives here as an ExitCalled exception. The console tests then set
 * console_present and fill console_script, which the reads use up from the front.
 */
#include <gtest/gtest.h>
#include <string>
#include "config.h"
#include "exit_trap.h"
#include "frontend/messages.h"

struct FatalCase {
    void (*call)(const char*);
    const char* caption;
};

// Gives a formatted call the plain signature that FatalCase stores. Passing the text through "%s"
// keeps a percent sign in it from being read as a format.
static void CallError(const char* text) { MsgError("%s", text); }
static void CallInternal(const char* text) { MsgInternalError("%s", text); }

TEST(Messages, FatalBoxesShowCaptionAndExitWithStatusOne) {
    for (const FatalCase& c : {FatalCase{CallError, "Tolvane - Error"},
                               FatalCase{CallInternal, "Tolvane - Internal Error"}}) {
        // A new trap for each pass: the count of one box below holds only if the previous pass's
        // box is gone.
        ExitTrap trap;
        main_hwnd = nullptr;
        try {
            c.call("File could not be opened: x.bin\n");
            // Reached only when the fatal call comes back instead of exiting.
            FAIL() << "returned";
        } catch (const ExitCalled& e) {
            EXPECT_EQ(e.status, 1);
        }
        ASSERT_EQ(headless.boxes.size(), 1u);
        EXPECT_EQ(headless.boxes[0].caption, c.caption);
        EXPECT_EQ(headless.boxes[0].text, "File could not be opened: x.bin\n");
        EXPECT_EQ(headless.boxes[0].owner, nullptr);  // no main window yet: ownerless
    }
}

TEST(Messages, BoxIsOwnedByTheMainWindow) {
    ExitTrap trap;
    // The address serves just as a distinct non-null handle to compare; the test does not read
    // through it.
    HostWindow* window = reinterpret_cast<HostWindow*>(&trap);
    main_hwnd = window;
    EXPECT_EQ(MsgWarning("careful %d", 3), kHostBoxOk);
    // Cleared before the ASSERT, which leaves the function on failure and would otherwise keep a
    // pointer to a dead local in the global.
    main_hwnd = nullptr;
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].caption, "Tolvane - Warning");
    EXPECT_EQ(headless.boxes[0].text, "careful 3");
    EXPECT_EQ(headless.boxes[0].owner, window);
}

TEST(Messages, LongTextIsCutToTheBoxBuffer) {
    ExitTrap trap;
    std::string longText(1000, 'x');
    MsgWarning("%s", longText.c_str());
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, std::string(255, 'x'));
}

TEST(Messages, DiagnosticsShowNothingAndReturnOne) {
    ExitTrap trap;
    EXPECT_EQ(MsgDebug("Ver: %02x\r\n", 0x81), 1);
    EXPECT_EQ(ConPrintf("%s", std::string(2000, 'y').c_str()), 1);
    EXPECT_TRUE(headless.boxes.empty());
}

static HostConsoleEvent Key(char c, bool down = true, int key = 0) {
    HostConsoleEvent e;
    e.kind = HostConsoleEvent::kKey;
    e.key_down = down;
    e.character = c;
    e.key = key;
    return e;
}

TEST(Console, ReadKeyMapsArrowsAndIgnoresOtherEvents) {
    ExitTrap trap;
    headless.console_present = true;
    HostConsoleEvent mouse;
    mouse.kind = HostConsoleEvent::kMouse;
    HostConsoleEvent focus;
    focus.kind = HostConsoleEvent::kFocus;
    headless.console_script = {Key(0, true, kHostKeyLeft), Key(0, true, kHostKeyUp),
                               Key(0, true, kHostKeyRight), Key(0, true, kHostKeyDown),
                               Key('q'), Key('q', false), mouse, focus, Key(0, true, 0x70)};
    // One result per event: left 3, up 2, right 4, down 1, then the character. The key release,
    // mouse, focus and unmapped key 0x70 each use up a read and give 0.
    const uint8_t expected[] = {3, 2, 4, 1, 'q', 0, 0, 0, 0};
    for (uint8_t e : expected) EXPECT_EQ(ConReadKey(), e);
    EXPECT_EQ(ConReadKey(), 0);  // nothing left: a failed read
}

TEST(Console, ReadLineStopsAtLengthWithoutTerminator) {
    ExitTrap trap;
    headless.console_present = true;
    headless.console_script = {Key('a'), Key('b'), Key('c'), Key('d'), Key('e')};
    // The fifth byte is a sentinel: it must still be 'z' after four characters fill the length.
    char buffer[5] = {'z', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(ConReadLine(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 5), std::string("abcdz"));
    EXPECT_EQ(headless.console_script.size(), 1u);  // the fifth key is not read
}

TEST(Console, ReadLineEndsAtEnterAndSkipsEmptyReads) {
    ExitTrap trap;
    headless.console_present = true;
    headless.console_script = {Key('a'), Key('a', false), Key(13), Key('x')};
    char buffer[8];
    // The release of 'a' reads as 0 and is not stored, and 13 ends the line, so the count is 1 and
    // 'x' stays unread.
    EXPECT_EQ(ConReadLine(buffer, 8), 1);
    EXPECT_EQ(std::string(buffer), "a");
    EXPECT_EQ(buffer[1], 0);
    headless.console_script = {Key(0, true, kHostKeyUp), Key(10)};
    EXPECT_EQ(ConReadLine(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 2);  // arrows are stored like characters
}
