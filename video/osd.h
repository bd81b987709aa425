// On-screen message: one line of text drawn into the frame buffer in a
// built-in 8 x 8 font for a fixed number of rendered frames.
#pragma once
#include <cstdint>

inline constexpr int kOSDTextBytes = 2944;
inline constexpr int kOSDFrames = 70;        // rendered frames a message stays
inline constexpr int kOSDMaxChars = 41;      // characters shown on the line
inline constexpr int kOSDLine = 211;         // first frame line of the text
inline constexpr int kOSDX = 5;              // first pixel of the text
inline constexpr uint8_t kOSDColour = 254;   // colour index of glyph pixels

struct OSDState {
    char text[kOSDTextBytes];  // zero-terminated message
    int timer;                 // rendered frames left; 0 = no message
};

extern OSDState osd;

// 256 glyphs of 8 rows; bit 7 is the leftmost pixel.
extern const uint8_t (&osd_font)[256][8];

// Formats like printf into osd.text (cut to fit) and shows it for 70 frames.
void OSDPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws the message into render.frame if one is due, counting down.
void OSDDraw();
