// Message boxes, the diagnostic channel and the console helpers.
//
// The error boxes end the process with status 1 after the box is closed.
// Diagnostics and all console output go to a console writer that writes
// nothing; no console is opened, so `con.out` and `con.in` stay null.
#pragma once
#include <cstdint>
#include "platform/host.h"

struct ConsoleScreenInfo {
    int16_t width;
    int16_t height;
    int16_t cursor_x;
    int16_t cursor_y;
    uint16_t attribute;
};

struct ConsoleCell {
    char character;
    uint16_t attribute;
};

struct ConsoleState {
    void* out;               // console output handle; null for the life of the process
    void* in;                // console input handle; null unless a console backend is scripted
    ConsoleScreenInfo info;  // filled by ConClear
};

extern ConsoleState con;

constexpr int kMsgBufferSize = 256;
constexpr int kConBufferSize = 512;

[[noreturn]] void MsgError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void MsgInternalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int MsgWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int MsgDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

int ConPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int ConWrite(const char* text);
int ConWriteLine(const char* text);
int ConWriteAt(int16_t x, int16_t y, const char* text);
void ConSetColor(int attribute);
void ConClear();
void ConSetTitle(const char* title);
void ConWriteBlock(const ConsoleCell* cells, int x, int y, int w, int h);
void ConInit();
void ConShutdown();
uint8_t ConReadKey();
int ConReadLine(char* buffer, int length);
