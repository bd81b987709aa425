// Palette conversion from CRAM colour words to host pixel values.
#include "video/palette.h"

#include "frontend/video_output.h"
#include "include/config.h"
#include "video/vdp.h"

PaletteState palette = {{}, {1}};  // at program start only flag 0 is set

namespace {

enum class PaletteFormat { k555, k565, k888 };

// Components arrive as 8-bit values and are cut down to each field's width. Shadow shifts one bit
// further, which halves the value: 224 becomes 14 instead of 28 in a 5-bit field. Highlight sets
// bit 7, so 64 becomes 192 while 224 stays as it is.
inline uint32_t PalettePack(PaletteFormat format, uint32_t r, uint32_t g, uint32_t b, int bank) {
    // bank 0 normal, 1 shadow (half intensity), 2 highlight (top bit set).
    switch (format) {
    case PaletteFormat::k555:
        if (bank == 1) return ((r >> 4) << 10) | ((g >> 4) << 5) | (b >> 4);
        if (bank == 2) { r |= 0x80; g |= 0x80; b |= 0x80; }
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PaletteFormat::k565:
        if (bank == 1) return ((r >> 4) << 11) | ((g >> 3) << 5) | (b >> 4);
        if (bank == 2) { r |= 0x80; g |= 0x80; b |= 0x80; }
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PaletteFormat::k888:
        if (bank == 1) { r >>= 1; g >>= 1; b >>= 1; }
        if (bank == 2) { r |= 0x80; g |= 0x80; b |= 0x80; }
        return (r << 16) | (g << 8) | b;
    }
    return 0;
}

}  // namespace

void PaletteConvert(int bits_per_pixel, int force) {
    if (vdp.cram == nullptr) return;
    PaletteFormat format;
    if (bits_per_pixel <= 15) format = PaletteFormat::k555;
    else if (bits_per_pixel == 16) format = PaletteFormat::k565;
    else if (bits_per_pixel <= 32) format = PaletteFormat::k888;
    else return;

    for (int i = 0; i < 64; ++i) {
        // Entries without a flag keep their old value, so a change of depth or of config.grayscale
        // shows only after flagging or with force.
        if (!palette.dirty[i] && !force) continue;
        palette.dirty[i] = 0;
        uint32_t word = vdp.cram[i];
        // Each component is three bits, red from bit 1, green from bit 5 and blue from bit 9. Word
        // 0x0EE gives red 224, green 224, blue 0; in grey all three become 448 / 3 = 149.
        uint32_t r = ((word >> 1) & 7) * 32;
        uint32_t g = ((word >> 5) & 7) * 32;
        uint32_t b = ((word >> 9) & 7) * 32;
        if (config.grayscale) r = g = b = (r + g + b) / 3;
        palette.colors[i] = PalettePack(format, r, g, b, 0);
        palette.colors[64 + i] = PalettePack(format, r, g, b, 1);
        palette.colors[128 + i] = PalettePack(format, r, g, b, 2);
    }
}

// The presentation's host depth decides the format.
void PaletteUpdate(int force) { PaletteConvert(video.bits_per_pixel, force); }

// Two bytes make one entry and addresses wrap after 128 bytes, so 0x02 and 0x82 both flag entry 1.
void PaletteMarkDirty(uint32_t cram_address) { palette.dirty[(cram_address >> 1) & 0x3F] = 1; }

void PaletteMarkAllDirty() {
    for (int& flag : palette.dirty) flag = 1;
}
