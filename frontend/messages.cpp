/*
 * Formats printf-style messages and sends them to a message box or to a console writer that
 * discards its text. The error calls share one fatal path that shows the box and ends the process,
 * so code after them may rely on the checked condition. Warnings return the box's result, and
 * debug text passes through the console calls. Key input is read from the host's console events,
 * one event per call, and line input is built by polling it.
 */
#include "frontend/messages.h"
#include <cstdarg>
#include <cstdio>
#include "config.h"

ConsoleState con;

// Formats into a buffer of the helpers' size; what does not fit is cut.
static void MsgFormat(char (&buffer)[kMsgBufferSize], const char* fmt, va_list args) {
    // Writes at most 255 characters and the terminating zero, so longer text is cut instead of
    // overrunning the buffer.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
}

[[noreturn]] static void MsgFatal(const char* caption, const char* fmt, va_list args) {
    char text[kMsgBufferSize];
    MsgFormat(text, fmt, args);
    HostMessageBox(main_hwnd, text, caption);
    HostExit(1);
}

void MsgError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    MsgFatal("Tolvane - Error", fmt, args);
}

void MsgInternalError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    MsgFatal("Tolvane - Internal Error", fmt, args);
}

int MsgWarning(const char* fmt, ...) {
    char text[kMsgBufferSize];
    va_list args;
    va_start(args, fmt);
    MsgFormat(text, fmt, args);
    va_end(args);
    return HostMessageBox(main_hwnd, text, "Tolvane - Warning");
}

int MsgDebug(const char* fmt, ...) {
    char text[kMsgBufferSize];
    va_list args;
    va_start(args, fmt);
    MsgFormat(text, fmt, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // not interpreted a second time.
    return ConPrintf("%s", text);
}

int ConPrintf(const char* fmt, ...) {
    char text[kConBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return ConWrite(text);
}

// The console writer: diagnostics are formatted and dropped.
int ConWrite(const char*) { return 1; }

int ConWriteLine(const char*) { return 1; }

// The cursor and attribute calls act on `con.out`, which nothing opens, so
// they have no effect.
int ConWriteAt(int16_t, int16_t, const char* text) { return ConWriteLine(text); }

void ConSetColor(int) {}

// With no console the screen-buffer reads fail, so nothing is filled.
void ConClear() {}

void ConSetTitle(const char*) {}

void ConWriteBlock(const ConsoleCell*, int, int, int, int) {}

void ConInit() {}

void ConShutdown() {}

// Returns 0 when there is no event, or when the event is not a key press. Arrow keys map to the
// codes 1 to 4, down, up, left, right, and other keys give their character cut to 8 bits.
uint8_t ConReadKey() {
    HostConsoleEvent event;
    if (!HostConsoleRead(&event)) return 0;
    if (event.kind != HostConsoleEvent::kKey || !event.key_down) return 0;
    switch (event.key) {
        case kHostKeyLeft: return 3;
        case kHostKeyUp: return 2;
        case kHostKeyRight: return 4;
        case kHostKeyDown: return 1;
        default: return static_cast<uint8_t>(event.character);
    }
}

int ConReadLine(char* buffer, int length) {
    // The whole buffer is zeroed first, so a line that ends before the buffer is full is already
    // terminated. A line of exactly `length` characters leaves no zero after it.
    for (int i = 0; i < length; i++) buffer[i] = 0;
    int stored = 0;
    while (stored < length) {
        uint8_t c = ConReadKey();
        // Waits by polling with no sleep: the call does not return until Enter arrives or the
        // buffer is full.
        if (c == 0) continue;
        char echo[2] = {static_cast<char>(c), 0};
        int result = ConWrite(echo);
        // Enter is echoed but not stored. This path returns the writer's result, whereas a full
        // buffer returns `length`, so the result is not a character count.
        if (c == 13 || c == 10) return result;
        buffer[stored++] = static_cast<char>(c);
    }
    return length;
}
