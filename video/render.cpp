// Scanline renderer: one display line of colour indices from the VDP state,
// drawn back to front in eight passes (planes, window and sprites, each split
// by priority). All VRAM table addresses wrap at 64 KB.
#include "video/render.h"

#include <cstring>

#include "video/tile_draw.h"
#include "video/vdp.h"

namespace {

// The frame buffer with its writable lead in front of line 0.
alignas(64) uint8_t render_storage[kRenderLeadBytes + kRenderFrameBytes];

constexpr int kPlaneTiles = 41;      // 328 pixels: 40 cells plus fine-scroll run-off
constexpr int kDisplayOffFill = 346; // bytes the display-off fill covers from a line's start

// VDP word at a byte address of VRAM (wrapped to 64 KB, word aligned).
inline const uint16_t* VramWord(uint32_t address) { return vdp.vram + ((address & 0xFFFF) >> 1); }

// One plane's tiles on the current line: each entry word and its pattern row
// already spread to one byte per pixel (flip applied), and the leftmost
// destination pixel. The row is fetched once even where two passes draw it.
struct PlaneLine {
    uint16_t entry[kPlaneTiles];
    uint64_t pixels[kPlaneTiles];
    int x0;          // x of tile 0 (0 to -7)
    bool any_high;   // some entry has its priority bit set
};

// Lays out one plane for the line: scroll, wrap and the 41 entries it shows.
// What the layout loop draws as it goes: plane B's first pass (every tile,
// background behind) or plane A's low pass; passes that follow another
// layer's pass draw later from the layout.
enum class PlaneFirstPass { kOpaque, kLow };

template <bool kColumnScroll, bool kInterlace, bool kShadow, PlaneFirstPass kPass>
void RenderPlaneSetupIn(PlaneLine& out, uint32_t base, int which, int line, uint8_t* line_start) {
    const int* regs = vdp.regs;
    const uint32_t width = ((regs[16] & 3) + 1) * 32u;
    const uint32_t height_mask = (((regs[16] >> 4) & 3) + 1) * 32u - 1;
    constexpr uint32_t kVsMask = kInterlace ? 0x7FF : 0x3FF;

    uint32_t hs_entry;
    switch (regs[11] & 3) {
    case 0: hs_entry = 0; break;
    case 1: hs_entry = line & 7; break;
    case 2: hs_entry = line & ~7; break;
    default: hs_entry = line; break;
    }
    const uint32_t hs_word = *VramWord(vdp.hscroll_table + hs_entry * 4 + which * 2);
    const uint32_t hs = (0u - hs_word) & 0x3FF;

    // Entries as word indexes: row base plus column, both wrapping.
    const uint32_t column_mask = width - 1;
    uint32_t column = (hs >> 3) & column_mask;
    out.x0 = -static_cast<int>(hs & 7);
    const uint32_t base_word = base >> 1;
    const uint16_t* vram = vdp.vram;
    const uint16_t* vsram = vdp.vsram;

    uint32_t v = (vsram[which] & kVsMask) + line;
    uint32_t row_word = base_word + width * ((v >> 3) & height_mask);
    int fine = v & 7;

    const uint64_t background = static_cast<uint64_t>(regs[7] & 0x3F) * tile_row::kBytes01;
    uint8_t* const dest0 = line_start + out.x0;
    uint16_t any = 0;
    const auto tile = [&](int i) {
        uint8_t* dest = dest0 + 8 * i;
        const uint16_t entry = vram[(row_word + column) & 0x7FFF];
        const uint64_t pixels = tile_row::Spread(tile_row::FetchFrom(vram, entry, fine, kInterlace), entry & 0x800);
        out.entry[i] = entry;
        out.pixels[i] = pixels;
        any |= entry;
        column = (column + 1) & column_mask;
        uint8_t colour = tile_row::PaletteBase(entry);
        if constexpr (kPass == PlaneFirstPass::kOpaque) {
            // Transparent pixels take the background colour (never
            // shadowed); low tiles are shadowed in shadow/highlight mode.
            if (kShadow && !(entry & 0x8000)) colour |= 0x40;
            const uint64_t mask = tile_row::OpaqueMask(pixels);
            tile_row::Store(dest, (background & ~mask) | ((pixels | (colour * tile_row::kBytes01)) & mask));
        } else {
            // Without branches: a high tile's merge mask is empty (random
            // priorities would defeat branch prediction).
            if (kShadow) colour |= 0x40;
            const uint64_t low = (entry & 0x8000) ? 0 : ~0ull;
            const uint64_t mask = tile_row::OpaqueMask(pixels) & low;
            tile_row::Store(dest, (tile_row::Load(dest) & ~mask) | ((pixels | (colour * tile_row::kBytes01)) & mask));
        }
    };
    if constexpr (kColumnScroll) {
        // 2-cell columns by their place on the screen; the 41st tile takes
        // the first column's value.
        for (int i = 0; i <= kPlaneTiles; i += 2) {
            v = (vsram[i < 40 ? i + which : which] & kVsMask) + line;
            row_word = base_word + width * ((v >> 3) & height_mask);
            fine = v & 7;
            tile(i);
            if (i + 1 < kPlaneTiles) tile(i + 1);
        }
    } else {
        for (int i = 0; i < kPlaneTiles; ++i) tile(i);
    }
    out.any_high = (any & 0x8000) != 0;
}

// Lays out one plane and draws its first pass, the mode chosen once.
template <bool kShadow, PlaneFirstPass kPass>
void RenderPlaneFirst(PlaneLine& out, uint32_t base, int which, int line, uint8_t* line_start) {
    const bool column_scroll = (vdp.regs[11] & 4) != 0;
    const bool interlace = (vdp.regs[12] & 6) != 0;
    if (column_scroll) {
        if (interlace) RenderPlaneSetupIn<true, true, kShadow, kPass>(out, base, which, line, line_start);
        else RenderPlaneSetupIn<true, false, kShadow, kPass>(out, base, which, line, line_start);
    } else {
        if (interlace) RenderPlaneSetupIn<false, true, kShadow, kPass>(out, base, which, line, line_start);
        else RenderPlaneSetupIn<false, false, kShadow, kPass>(out, base, which, line, line_start);
    }
}

// Draws the high-priority tiles of a laid-out plane; every tile is merged,
// a low tile with an empty mask, so no branch depends on the priorities.
template <bool kShadow>
void RenderPlaneHighPass(const PlaneLine& plane, uint8_t* line_start) {
    uint8_t* dest = line_start + plane.x0;
    for (int i = 0; i < kPlaneTiles; ++i, dest += 8) {
        const int entry = plane.entry[i];
        const uint64_t high = (entry & 0x8000) ? ~0ull : 0;
        const uint64_t pixels = plane.pixels[i];
        const uint64_t mask = tile_row::OpaqueMask(pixels) & high;
        const uint64_t colour = pixels | (tile_row::PaletteBase(entry) * tile_row::kBytes01);
        uint64_t under = tile_row::Load(dest);
        // Shadow/highlight: a high tile lifts the shadow of what shows
        // through its transparent pixels (bytes below 0x80 lose bit 6).
        if (kShadow) under &= ~(((~under & tile_row::kBytes80) >> 1) & high);
        tile_row::Store(dest, (under & ~mask) | (colour & mask));
    }
}

// Sprite attribute words of sprite n (words 0-3 of its 8-byte entry).
inline int SpriteWord(int n, int k) { return *VramWord(vdp.sprite_table + n * 8 + k * 2); }

inline int SpriteY(int word0) {
    if (vdp.regs[12] & 6) return ((word0 & 0x3FE) >> 1) - 128;
    return (word0 & 0x1FF) - 128;
}

// Adds to the pattern index (bits 10-0) alone, leaving priority, palette and
// flip bits as they are.
inline int SpriteAddPattern(int attribute, int cells) {
    return (attribute & 0xF800) | ((attribute + cells) & 0x7FF);
}

}  // namespace

RenderState render = {render_storage + kRenderLeadBytes, RenderLine, nullptr, nullptr, 0};
uint8_t* pc_vram = nullptr;

namespace {

// Sprite lists of all 224 lines from one walk of the link list. The lists
// depend only on the words the walk reads (sprites 0 to span - 1 of the
// table, a copy of which is kept), the table base and register 12's H40 and
// interlace bits; a line takes the stored list only when all of those still
// equal what they were, so it is exactly what a fresh walk gives.
struct SpriteListCache {
    bool walked;                // snapshot and walk below describe the inputs
    bool built;                 // count/list filled from the walk
    uint32_t table;             // table base as a word index
    int mode;                   // register 12 bits 2-0
    int span;                   // sprites 0..span-1 copied into snapshot
    int walk_length;
    uint16_t snapshot[256 * 4];
    struct Step {
        int16_t y;              // first line
        uint8_t height, width, sprite, x_zero;
    } walk[256];
    uint8_t count[kRenderVisibleLines];
    uint8_t list[kRenderVisibleLines][80];
};
SpriteListCache sprite_cache;

// Does VRAM still hold the snapshot of the table region?
bool SpriteCacheMatches(uint32_t table) {
    const uint16_t* vram = vdp.vram;
    const uint32_t words = static_cast<uint32_t>(sprite_cache.span) * 4;
    const uint32_t first = table + words <= 32768 ? words : 32768 - table;
    if (std::memcmp(vram + table, sprite_cache.snapshot, first * 2) != 0) return false;
    return first == words || std::memcmp(vram, sprite_cache.snapshot + first, (words - first) * 2) == 0;
}

// Walks the whole link chain (at most 256 steps), recording each sprite's
// vertical extent, width and X-field test, and copies the region it read.
void SpriteCacheWalk(uint32_t table, int mode) {
    const uint16_t* vram = vdp.vram;
    const bool interlace = (mode & 6) != 0;
    int length = 0, span = 1;
    uint32_t sprite = 0;
    for (int steps = 0; steps < 256; ++steps) {
        const uint32_t at = table + sprite * 4;
        const int word0 = vram[at & 0x7FFF];
        const int word1 = vram[(at + 1) & 0x7FFF];
        const int x_field = vram[(at + 3) & 0x7FFF] & 0x1FF;
        SpriteListCache::Step& step = sprite_cache.walk[length++];
        step.y = static_cast<int16_t>(interlace ? ((word0 & 0x3FE) >> 1) - 128 : (word0 & 0x1FF) - 128);
        step.height = static_cast<uint8_t>(((word1 >> 8) & 3) * 8 + 8);
        step.width = static_cast<uint8_t>(((word1 >> 10) & 3) * 8 + 8);
        step.sprite = static_cast<uint8_t>(sprite);
        step.x_zero = x_field == 0;
        if (static_cast<int>(sprite) >= span) span = static_cast<int>(sprite) + 1;
        sprite = word1 & 0xFF;
        if (sprite == 0) break;
    }
    sprite_cache.walk_length = length;
    sprite_cache.span = span;
    for (int i = 0; i < span * 4; ++i) sprite_cache.snapshot[i] = vram[(table + i) & 0x7FFF];
    sprite_cache.table = table;
    sprite_cache.mode = mode;
    sprite_cache.walked = true;
    sprite_cache.built = false;
}

// The list of one line from the recorded walk, by the budget and X-field rules.
void SpriteCacheLine(int line, int budget) {
    int sum = 0, n = 0;
    for (int i = 0; i < sprite_cache.walk_length; ++i) {
        const SpriteListCache::Step& step = sprite_cache.walk[i];
        if (static_cast<unsigned>(line - step.y) >= step.height) continue;
        sum += step.width;
        if (sum > budget || step.x_zero || n >= 80) break;
        vdp.line_sprites[n++] = step.sprite;
    }
    vdp.line_sprite_count = n;
}

// All 224 lists at once: each recorded sprite visits only the lines it covers.
void SpriteCacheBuild(int budget) {
    int sum[kRenderVisibleLines] = {};
    bool stopped[kRenderVisibleLines] = {};
    std::memset(sprite_cache.count, 0, sizeof sprite_cache.count);
    for (int i = 0; i < sprite_cache.walk_length; ++i) {
        const SpriteListCache::Step& step = sprite_cache.walk[i];
        const int first = step.y < 0 ? 0 : step.y;
        const int end = step.y + step.height < kRenderVisibleLines ? step.y + step.height : kRenderVisibleLines;
        for (int line = first; line < end; ++line) {
            if (stopped[line]) continue;
            sum[line] += step.width;
            uint8_t& n = sprite_cache.count[line];
            if (sum[line] > budget || step.x_zero || n >= 80) stopped[line] = true;
            else sprite_cache.list[line][n++] = step.sprite;
        }
    }
    sprite_cache.built = true;
}

}  // namespace

void VDPBuildSpriteLineList(int line) {
    const int mode = vdp.regs[12] & 7;
    const int budget = (mode & 1) ? 320 : 256;
    // Word index of the table in VRAM; sprite n's word k is at
    // (table + 4n + k) modulo 32768 words, so links past the end wrap.
    const uint32_t table = (vdp.sprite_table >> 1) & 0x7FFF;
    const bool hit = sprite_cache.walked && sprite_cache.table == table && sprite_cache.mode == mode &&
                     SpriteCacheMatches(table);
    if (!hit) SpriteCacheWalk(table, mode);
    if (line < 0 || line >= kRenderVisibleLines || !hit) {
        // A fresh walk serves its own line; the lists of all lines are built
        // once the table has stayed the same for a second line.
        SpriteCacheLine(line, budget);
        return;
    }
    if (!sprite_cache.built) SpriteCacheBuild(budget);
    const int n = sprite_cache.count[line];
    const uint8_t* list = sprite_cache.list[line];
    for (int i = 0; i < n; ++i) vdp.line_sprites[i] = list[i];
    vdp.line_sprite_count = n;
}

namespace {

// One listed sprite as it crosses the line: the attribute word with its cell
// row added, the pattern row, the first column's x, the column step and the
// number of columns less one; false when the sprite draws nothing here.
struct SpriteCells {
    int attribute, row, cx, step, cw, ch;
};

inline bool SpriteOnLine(int n, int line, SpriteCells& out) {
    int attribute = SpriteWord(n, 2);
    const int x = (SpriteWord(n, 3) & 0x1FF) - 128;
    const int d = line - SpriteY(SpriteWord(n, 0));
    if (d < 0) return false;
    const int size = (SpriteWord(n, 1) >> 8) & 0xF;
    const int cw = (size >> 2) & 3, ch = size & 3;
    const int x_last = x + 8 * cw;
    if (x_last <= -8 || x >= 320 || d > 8 * ch + 7) return false;
    out.row = d & 7;
    out.attribute = SpriteAddPattern(attribute, (attribute & 0x1000) ? ch - (d >> 3) : (d >> 3));
    out.step = (attribute & 0x800) ? -8 : 8;
    out.cx = (attribute & 0x800) ? x_last : x;
    out.cw = cw;
    out.ch = ch;
    return true;
}

template <bool kShadow>
inline void SpriteDraw(const SpriteCells& s, bool interlace, uint8_t* line_start) {
    int attribute = s.attribute, cx = s.cx;
    for (int c = 0; c <= s.cw; ++c, cx += s.step) {
        if (cx > -8 && cx < 320) tile_row::Sprite<kShadow>(attribute, s.row, interlace, line_start + cx);
        attribute = SpriteAddPattern(attribute, s.ch + 1);
    }
}

template <bool kShadow>
void RenderSpritesIn(int line, int priority, bool interlace) {
    uint8_t* line_start = render.frame + line * kRenderLineBytes;
    for (int i = vdp.line_sprite_count - 1; i >= 0; --i) {
        const int n = vdp.line_sprites[i];
        if (((SpriteWord(n, 2) >> 15) & 1) != priority) continue;
        SpriteCells cells;
        if (SpriteOnLine(n, line, cells)) SpriteDraw<kShadow>(cells, interlace, line_start);
    }
}

// Both sprite passes of one line: the low pass reads every listed sprite once
// and keeps the high ones, in drawing order, for the later pass.
struct SpriteLine {
    int count;
    SpriteCells sprite[80];
};

template <bool kShadow>
void RenderSpritesLow(SpriteLine& high, int line, bool interlace, uint8_t* line_start) {
    high.count = 0;
    for (int i = vdp.line_sprite_count - 1; i >= 0; --i) {
        SpriteCells cells;
        if (!SpriteOnLine(vdp.line_sprites[i], line, cells)) continue;
        if (cells.attribute & 0x8000) high.sprite[high.count++] = cells;
        else SpriteDraw<kShadow>(cells, interlace, line_start);
    }
}

template <bool kShadow>
void RenderSpritesHigh(const SpriteLine& high, bool interlace, uint8_t* line_start) {
    for (int i = 0; i < high.count; ++i) SpriteDraw<kShadow>(high.sprite[i], interlace, line_start);
}

// The window cells of a line: false when the window is off or misses the
// line; otherwise the first and last screen column and the row's address.
bool WindowSpan(int line, int& first, int& last, uint32_t& row_address) {
    const int r17 = vdp.regs[17], r18 = vdp.regs[18];
    if (r17 == 0 && (r18 == 0 || (r18 & 0x1F) >= 28)) return false;
    const int r = line >> 3;
    if (r < vdp.window_row_start || r > vdp.window_row_end) return false;
    const bool h40 = (vdp.regs[12] & 1) != 0;
    const int row_len = h40 ? 64 : 32;
    const int screen_cells = h40 ? 40 : 32;
    // The rectangle's right end can lie past the screen (a large register 17
    // position); columns beyond the screen are not drawn.
    first = vdp.window_col_start < 0 ? 0 : vdp.window_col_start;
    last = vdp.window_col_end < screen_cells ? vdp.window_col_end : screen_cells - 1;
    row_address = vdp.window + static_cast<uint32_t>(r * row_len) * 2;
    return true;
}

template <bool kShadow>
void RenderWindowIn(int line, int priority, bool interlace) {
    int first, last;
    uint32_t row_address;
    if (!WindowSpan(line, first, last, row_address)) return;
    uint8_t* line_start = render.frame + line * kRenderLineBytes;
    const uint16_t want = priority ? 0x8000 : 0;
    for (int c = first; c <= last; ++c) {
        const int entry = *VramWord(row_address + c * 2);
        if ((entry & 0x8000) == want) tile_row::Plane<kShadow>(line & 7, entry, interlace, line_start + 8 * c);
    }
}

// Both window passes of one line: the row's entries and pattern rows are read
// once by the low pass, which keeps the high cells for the later pass.
struct WindowLine {
    int count;
    uint8_t* dest[40];
    uint16_t entry[40];
    uint64_t pixels[40];
};

template <bool kShadow>
void RenderWindowLow(WindowLine& out, int line, bool interlace, uint8_t* line_start) {
    out.count = 0;
    int first, last;
    uint32_t row_address;
    if (!WindowSpan(line, first, last, row_address)) return;
    const uint16_t* vram = vdp.vram;
    for (int c = first; c <= last; ++c) {
        const uint16_t entry = *VramWord(row_address + c * 2);
        const uint64_t pixels = tile_row::Spread(tile_row::FetchFrom(vram, entry, line, interlace), entry & 0x800);
        uint8_t* dest = line_start + 8 * c;
        if (entry & 0x8000) {
            out.dest[out.count] = dest;
            out.entry[out.count] = entry;
            out.pixels[out.count++] = pixels;
            continue;
        }
        render.tile_entry = entry;
        if (pixels) tile_row::Paint(pixels, tile_row::PaletteBase(entry) | (kShadow ? 0x40 : 0), dest);
    }
}

template <bool kShadow>
void RenderWindowHigh(const WindowLine& cells) {
    for (int i = 0; i < cells.count; ++i) {
        const int entry = cells.entry[i];
        render.tile_entry = entry;
        if (kShadow) tile_row::PaintLift(cells.pixels[i], tile_row::PaletteBase(entry), cells.dest[i]);
        else if (cells.pixels[i]) tile_row::Paint(cells.pixels[i], tile_row::PaletteBase(entry), cells.dest[i]);
    }
}

template <bool kShadow>
void RenderLineIn(int line, uint8_t* line_start) {
    const bool interlace = (vdp.regs[12] & 6) != 0;
    PlaneLine plane_a, plane_b;
    // Plane B's every tile, then plane A's low tiles, each drawn as the
    // plane is laid out.
    RenderPlaneFirst<kShadow, PlaneFirstPass::kOpaque>(plane_b, vdp.plane_b, 1, line, line_start);
    RenderPlaneFirst<kShadow, PlaneFirstPass::kLow>(plane_a, vdp.plane_a, 0, line, line_start);
    WindowLine window;
    RenderWindowLow<kShadow>(window, line, interlace, line_start);
    SpriteLine sprites;
    RenderSpritesLow<kShadow>(sprites, line, interlace, line_start);
    if (plane_b.any_high) RenderPlaneHighPass<kShadow>(plane_b, line_start);
    if (plane_a.any_high) RenderPlaneHighPass<kShadow>(plane_a, line_start);
    RenderWindowHigh<kShadow>(window);
    RenderSpritesHigh<kShadow>(sprites, interlace, line_start);
}

inline bool RenderShadowMode() { return (vdp.regs[12] & 8) != 0; }
inline bool RenderInterlace() { return (vdp.regs[12] & 6) != 0; }
// A pass may only run for a drawn line of a run that has VRAM.
inline bool RenderPassAllowed(int line) {
    return line >= 0 && line < kRenderVisibleLines && vdp.vram != nullptr;
}

}  // namespace

void RenderSprites(int line, int priority) {
    if (!RenderPassAllowed(line)) return;
    RenderSetTileSource(vdp.vram, vdp.regs);
    if (RenderShadowMode()) RenderSpritesIn<true>(line, priority, RenderInterlace());
    else RenderSpritesIn<false>(line, priority, RenderInterlace());
}

void RenderWindow(int line, int priority) {
    if (!RenderPassAllowed(line)) return;
    RenderSetTileSource(vdp.vram, vdp.regs);
    if (RenderShadowMode()) RenderWindowIn<true>(line, priority, RenderInterlace());
    else RenderWindowIn<false>(line, priority, RenderInterlace());
}

void RenderLine(int line) {
    if (line < 0 || line >= kRenderVisibleLines) return;
    uint8_t* line_start = render.frame + line * kRenderLineBytes;
    if (!(vdp.regs[1] & 0x40) || vdp.vram == nullptr) {
        std::memset(line_start, vdp.regs[7] & 0x3F, kDisplayOffFill);
        return;
    }
    // The drawers read the memories the renderer reads.
    RenderSetTileSource(vdp.vram, vdp.regs);
    VDPBuildSpriteLineList(line);
    if (RenderShadowMode()) RenderLineIn<true>(line, line_start);
    else RenderLineIn<false>(line, line_start);
}
