// The splash picture: a blue field with a gold frame, the word TOLVANE in
// large block letters and a row of coloured tiles beneath it.
#include "frontend/splash_image.h"
#include <array>
#include <cstddef>
#include <vector>

namespace {

// 5 x 7 block letters of the word, one byte per row (bit 4 leftmost).
constexpr std::array<std::array<uint8_t, 7>, 7> kLetters = {{
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04},  // V
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},  // N
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
}};

constexpr std::array<uint32_t, 8> kTiles = {0xE04040, 0xE09030, 0xE0E040, 0x50C050,
                                            0x40B0E0, 0x5060E0, 0xA050D0, 0xE0E0E0};

void Put(std::vector<uint8_t>& image, int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= kSplashWidth || y >= kSplashHeight) return;
    uint8_t* p = &image[(static_cast<size_t>(y) * kSplashWidth + x) * 3];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
}

void Fill(std::vector<uint8_t>& image, int x0, int y0, int w, int h, uint32_t rgb) {
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) Put(image, x, y, rgb);
}

std::vector<uint8_t> MakeSplash() {
    std::vector<uint8_t> image(static_cast<size_t>(kSplashWidth) * kSplashHeight * 3);
    Fill(image, 0, 0, kSplashWidth, kSplashHeight, kSplashBackground);
    // A lighter band behind the word.
    Fill(image, 12, 52, kSplashWidth - 24, 104, 0x203884);
    // Gold frame, 6 pixels in from the edge.
    Fill(image, 6, 6, kSplashWidth - 12, 4, kSplashInk);
    Fill(image, 6, kSplashHeight - 10, kSplashWidth - 12, 4, kSplashInk);
    Fill(image, 6, 6, 4, kSplashHeight - 12, kSplashInk);
    Fill(image, kSplashWidth - 10, 6, 4, kSplashHeight - 12, kSplashInk);
    // The word: 7 letters of 5 x 7 cells, 10 pixels a cell, 10 between letters.
    const int cell = 10;
    const int word_width = 7 * 5 * cell + 6 * cell;
    int x0 = (kSplashWidth - word_width) / 2;
    int y0 = 69;
    for (size_t letter = 0; letter < kLetters.size(); letter++) {
        for (int row = 0; row < 7; row++) {
            for (int col = 0; col < 5; col++) {
                if (!(kLetters[letter][row] & (0x10 >> col))) continue;
                int x = x0 + static_cast<int>(letter) * 6 * cell + col * cell;
                int y = y0 + row * cell;
                Fill(image, x + 2, y + 2, cell, cell, 0x0C1434);  // shadow
                Fill(image, x, y, cell, cell, kSplashInk);
            }
        }
    }
    // A row of eight tiles.
    for (size_t i = 0; i < kTiles.size(); i++)
        Fill(image, 81 + static_cast<int>(i) * 37, 184, 30, 30, kTiles[i]);
    return image;
}

}  // namespace

const uint8_t* SplashImagePixels() {
    static const std::vector<uint8_t> image = MakeSplash();
    return image.data();
}
