// PNG output of the rendered frame through libpng.
#include "video/frame_png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "video/palette.h"
#include "video/render.h"
#include "video/vdp.h"

void FrameToRgb(uint8_t* rgb) {
    // Convert in 8-8-8 into the palette, then put back what the presentation
    // had there, so a host in another depth keeps its colours.
    PaletteState kept = palette;
    // 32 bits selects 8-8-8, and force converts all 64 entries whether flagged or not.
    PaletteConvert(32, 1);
    uint32_t colors[256];
    std::memcpy(colors, palette.colors, sizeof colors);
    // This also restores the dirty flags the forced conversion cleared; without them the next
    // presentation update would miss changed colours.
    palette = kept;

    const bool wide = (vdp.regs[12] & 1) != 0;
    const int shown = wide ? 320 : 256;
    // A 256-pixel picture starts at (320 - 256) / 2 = 32.
    const int left = (kFramePngWidth - shown) / 2;
    // Zeroing first leaves the side borders black, as the loop writes only the shown pixels.
    std::memset(rgb, 0, static_cast<size_t>(kFramePngWidth) * kFramePngHeight * 3);
    for (int y = 0; y < kFramePngHeight; ++y) {
        const uint8_t* src = render.frame + y * kRenderLineBytes;
        uint8_t* out = rgb + (static_cast<size_t>(y) * kFramePngWidth + left) * 3;
        for (int x = 0; x < shown; ++x, out += 3) {
            const uint32_t c = colors[src[x]];
            // Each colour is 0xRRGGBB, so red is the top byte of the three.
            out[0] = static_cast<uint8_t>(c >> 16);
            out[1] = static_cast<uint8_t>(c >> 8);
            out[2] = static_cast<uint8_t>(c);
        }
    }
}

bool FramePngWrite(const char* path) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePngWidth) * kFramePngHeight * 3);
    FrameToRgb(rgb.data());
    png_image image;
    // libpng expects a zeroed structure with only the version and picture fields filled in.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kFramePngWidth;
    image.height = kFramePngHeight;
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&image, path, 0, rgb.data(), kFramePngWidth * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}
