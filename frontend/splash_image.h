// The splash picture (bitmap resource 102): 450 x 260, 24 bits a pixel,
// drawn by the program itself.
#pragma once
#include <cstdint>

constexpr int kSplashWidth = 450;
constexpr int kSplashHeight = 260;
// Colours of the picture, for whoever checks that it showed.
constexpr uint32_t kSplashBackground = 0x182868;  // deep blue field
constexpr uint32_t kSplashInk = 0xFFC828;         // gold lettering and frame

// The picture as rows of red, green, blue bytes (made once, kept).
const uint8_t* SplashImagePixels();
