// Still pictures of the rendered frame: lines 0-223 of render.frame through
// the palette, 320 x 224 RGB (the 32-cell picture centred between black
// borders, as the presentation shows it).
#pragma once
#include <cstdint>

inline constexpr int kFramePngWidth = 320;
inline constexpr int kFramePngHeight = 224;

// Fills rgb (320 x 224 x 3 bytes, rows top to bottom) from the frame buffer,
// converting CRAM in 8-8-8 without disturbing palette.colors.
void FrameToRgb(uint8_t* rgb);
// Writes the frame as a PNG file; returns false when it cannot be written.
bool FramePngWrite(const char* path);
