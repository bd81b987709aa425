// Scanline renderer: one display line of colour indices from the VDP state,
// drawn back to front in eight passes (planes, window and sprites, each split
// by priority). All VRAM table addresses wrap at 64 KB.
#include "video/render.h"

#include <immintrin.h>

#include <bit>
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

// Plane and window rows are drawn in two steps. First each one is expanded
// into a layer row, one byte per pixel: the pixel in bits 3-0, the palette in
// bits 5-4, bit 6 set wherever a tile lies and the entry's priority in bit 7.
// Then each pass merges a whole layer row into the line 16 bytes at a time,
// choosing per byte with masks, so no step branches on a tile's priority or
// transparency.
constexpr int kLayerLead = 16;    // layer byte of x = 0
constexpr int kLayerBytes = 416;  // x -16 to 399: 48 expanded tiles from x -7, plus cleared run-off
constexpr int kMergeFrom = -8;    // merges cover x -8 to 327: every byte a plane tile can reach
constexpr int kMergeVectors = 21;
constexpr int kGatherTiles = 48;  // 41 tiles rounded up to groups of 8

// The tiles of one layer row, read in three steps: the entry words and each
// tile's unflipped pattern row (in words, from the vertical scroll), then the
// VRAM word index of each tile's row, then the raw pattern pairs (the two
// words of the row as one little-endian load).
struct LayerTiles {
    alignas(32) uint16_t entry[kGatherTiles];
    alignas(32) uint16_t row[kGatherTiles];
    alignas(32) uint16_t word[kGatherTiles];
    alignas(32) uint32_t bits[kGatherTiles];
};

// Word vectors of 8 and 16 lanes: the index steps below are written once
// over them and compiled in the baseline form and in the AVX2 form.
typedef uint16_t Words8 __attribute__((vector_size(16)));
typedef uint16_t Words16 __attribute__((vector_size(32)));
// (Loads through a reference: no vector value crosses a call boundary.)
template <class W>
[[gnu::always_inline]] inline void LoadWords(W& v, const uint16_t* p) {
    __builtin_memcpy(&v, p, sizeof v);
}
template <class W>
[[gnu::always_inline]] inline void StoreWords(uint16_t* p, const W& v) { __builtin_memcpy(p, &v, sizeof v); }
template <class W>
constexpr int kLanes = sizeof(W) / 2;
// Lane numbers 0, 1, 2, ...
constexpr Words16 kWordLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Lanes 0, 0, 2, 2, ... (kOdd: 1, 1, 3, 3, ...) of a vector, in place.
template <bool kOdd>
[[gnu::always_inline]] inline void PairLanes(Words8& v) {
    constexpr int o = kOdd;
    v = __builtin_shufflevector(v, v, o, o, 2 + o, 2 + o, 4 + o, 4 + o, 6 + o, 6 + o);
}
template <bool kOdd>
[[gnu::always_inline]] inline void PairLanes(Words16& v) {
    constexpr int o = kOdd;
    v = __builtin_shufflevector(v, v, o, o, 2 + o, 2 + o, 4 + o, 4 + o, 6 + o, 6 + o, 8 + o, 8 + o, 10 + o, 10 + o,
                                12 + o, 12 + o, 14 + o, 14 + o);
}
template <class W>
[[gnu::always_inline]] inline void WordConstant(W& v, const Words16& lanes) {
    __builtin_memcpy(&v, &lanes, sizeof v);
}
// The OR of a vector's lanes.
[[gnu::always_inline]] inline uint32_t OrWords(Words8 v) {
    __m128i x = reinterpret_cast<__m128i>(v);
    x = _mm_or_si128(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_or_si128(x, _mm_shuffle_epi32(x, 0xB1));
    x = _mm_or_si128(x, _mm_srli_epi32(x, 16));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(x)) & 0xFFFF;
}
[[gnu::always_inline]] inline uint32_t OrWords(const Words16& v) {
    return OrWords(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7) |
                   __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Pattern pairs of tiles 0 to count - 1 in two steps: the VRAM word index
// of each tile's row (8 tiles at a time), then one load per tile; the tiles
// up to the next multiple of 8 are entry 0 (set with the entries) with an
// empty row. The first step returns the OR of the entries.
template <class W, bool kInterlace>
[[gnu::always_inline]] inline uint32_t LayerPatternWordsIn(LayerTiles& t, int count) {
    constexpr uint16_t kRowWords = kInterlace ? 4 : 2;
    W any = {};
    for (int i = 0; i < count; i += kLanes<W>) {
        W e, row;
        LoadWords(e, t.entry + i);
        LoadWords(row, t.row + i);
        any |= e;
        // Pattern base plus row; a vertical flip takes row 7 - r (the row
        // offset XOR 7 rows). The index wraps at 32K words.
        const W flip = ((e & 0x1000) != 0) & (7 * kRowWords);
        StoreWords(t.word + i, static_cast<W>((((e & 0x7FF) << (kInterlace ? 5 : 4)) + (row ^ flip)) & 0x7FFF));
    }
    return OrWords(any);
}
// The rows of the tiles up to the next multiple of 8 are empty.
[[gnu::always_inline]] inline void LayerPatternLoad(LayerTiles& t, int count) {
    const uint16_t* vram = vdp.vram;
#pragma GCC unroll 8
    for (int i = 0; i < count; ++i) __builtin_memcpy(&t.bits[i], vram + t.word[i], 4);
    for (int i = count; i & 7; ++i) t.bits[i] = 0;
}
// A plane's 41 rows, the loop unrolled whole (no padding).
[[gnu::always_inline]] inline void PlanePatternLoad(LayerTiles& t) {
    const uint16_t* vram = vdp.vram;
#pragma GCC unroll 41
    for (int i = 0; i < kPlaneTiles; ++i) __builtin_memcpy(&t.bits[i], vram + t.word[i], 4);
}
// Entry 0 for the tiles from count up to the next multiple of 16.
inline void LayerPadEntries(LayerTiles& t, int count) {
    for (int i = count; i & 15; ++i) t.entry[i] = 0;
}

// Expands tiles 0 to count - 1 (count a multiple of 4) into 8 layer bytes
// each from dest on.
template <class Tiles>
[[gnu::always_inline]] inline void LayerExpandIn(const Tiles& t, int count, uint8_t* dest) {
    const __m128i k0F = _mm_set1_epi8(0x0F), k30 = _mm_set1_epi32(0x30), k80 = _mm_set1_epi32(0x80);
    const __m128i k40 = _mm_set1_epi32(0x40), k800 = _mm_set1_epi32(0x800), zero = _mm_setzero_si128();
    for (int i = 0; i < count; i += 4, dest += 32) {
        const __m128i e = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.entry + i)), zero);
        const __m128i raw = _mm_load_si128(reinterpret_cast<const __m128i*>(t.bits + i));
        // Bytes in pixel order, two pixels each, the left one in the high
        // nibble. A raw pair holds pixels 2-3, 0-1, 6-7, 4-5: unflipped rows
        // swap the bytes of each word; flipped rows swap the two words and
        // the nibbles of every byte.
        const __m128i straight = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
        const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(raw, 0xB1), 0xB1);
        const __m128i flipped = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(swapped, 4), k0F),
                                             _mm_slli_epi16(_mm_and_si128(swapped, k0F), 4));
        const __m128i flip = _mm_cmpeq_epi32(_mm_and_si128(e, k800), k800);
        const __m128i pairs = _mm_or_si128(_mm_and_si128(flip, flipped), _mm_andnot_si128(flip, straight));
        const __m128i left = _mm_and_si128(_mm_srli_epi16(pairs, 4), k0F);
        const __m128i right = _mm_and_si128(pairs, k0F);
        // Each tile's tag (palette, drawn, priority) in all 8 of its bytes.
        __m128i tag = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(e, 9), k30), _mm_and_si128(_mm_srli_epi32(e, 8), k80));
        tag = _mm_or_si128(tag, k40);
        tag = _mm_or_si128(tag, _mm_slli_epi32(tag, 8));
        tag = _mm_or_si128(tag, _mm_slli_epi32(tag, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                         _mm_or_si128(_mm_unpacklo_epi8(left, right), _mm_unpacklo_epi32(tag, tag)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16),
                         _mm_or_si128(_mm_unpackhi_epi8(left, right), _mm_unpackhi_epi32(tag, tag)));
    }
}

// LayerExpand's AVX2 form: 8 tiles a step (count a multiple of 8); lanes
// hold tiles 0-3 and 4-7, so the low unpack gives tiles 0, 1 | 4, 5.
template <class Tiles>
[[gnu::target("avx2"), gnu::always_inline]] inline void LayerExpandWideIn(const Tiles& t, int count, uint8_t* dest) {
    const __m256i k0F = _mm256_set1_epi8(0x0F), k30 = _mm256_set1_epi32(0x30), k80 = _mm256_set1_epi32(0x80);
    const __m256i k40 = _mm256_set1_epi32(0x40), k800 = _mm256_set1_epi32(0x800);
    // Each tile's tag byte (byte 0 of its lane) spread over its 8 bytes.
    const __m256i tag_low = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4,
                                             0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4);
    const __m256i tag_high = _mm256_setr_epi8(8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12,
                                              8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12);
    for (int i = 0; i < count; i += 8, dest += 64) {
        const __m256i e = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t.entry + i)));
        const __m256i raw = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.bits + i));
        const __m256i straight = _mm256_or_si256(_mm256_slli_epi16(raw, 8), _mm256_srli_epi16(raw, 8));
        const __m256i swapped = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(raw, 0xB1), 0xB1);
        const __m256i flipped = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(swapped, 4), k0F),
                                                _mm256_slli_epi16(_mm256_and_si256(swapped, k0F), 4));
        const __m256i pairs = _mm256_blendv_epi8(straight, flipped, _mm256_cmpeq_epi32(_mm256_and_si256(e, k800), k800));
        const __m256i left = _mm256_and_si256(_mm256_srli_epi16(pairs, 4), k0F);
        const __m256i right = _mm256_and_si256(pairs, k0F);
        const __m256i tag = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(e, 9), k30), _mm256_and_si256(_mm256_srli_epi32(e, 8), k80)),
            k40);
        const __m256i low = _mm256_or_si256(_mm256_unpacklo_epi8(left, right), _mm256_shuffle_epi8(tag, tag_low));
        const __m256i high = _mm256_or_si256(_mm256_unpackhi_epi8(left, right), _mm256_shuffle_epi8(tag, tag_high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
}

// Expands tile i alone (its 8 layer bytes at dest + 8i).
[[gnu::always_inline]] inline void LayerExpandTile(const LayerTiles& t, int i, uint8_t* dest) {
    const int e = t.entry[i];
    const uint32_t pair = t.bits[i];
    const uint64_t tag = static_cast<uint64_t>(((e >> 9) & 0x30) | ((e >> 8) & 0x80) | 0x40) * tile_row::kBytes01;
    tile_row::Store(dest + 8 * i, tile_row::Spread((pair << 16) | (pair >> 16), e & 0x800) | tag);
}

// The horizontal-scroll table entry a line reads (register 11 bits 1-0:
// one for the screen, one per line of a tile row, one per tile row, one per
// line).
inline uint32_t HScrollEntry(const int* regs, int line) {
    switch (regs[11] & 3) {
    case 0: return 0;
    case 1: return line & 7;
    case 2: return line & ~7;
    default: return line;
    }
}

// Reads a plane's 41 entries and their fine pattern rows for the line:
// scroll, wrap, column scroll; x0 gets tile 0's x (0 to -7).
//
// Every tile's table address and pattern row are worked out 8 tiles at a
// time in 16-bit lanes (the table index wraps at 32K words, so arithmetic
// modulo 64K then masked gives the same index); only the entry loads are
// one per tile.
template <class W, bool kInterlace>
[[gnu::always_inline]] inline void PlaneGatherIn(LayerTiles& t, uint32_t base, int which, int line, bool column_scroll,
                                                 int& x0) {
    const int* regs = vdp.regs;
    const uint32_t width = ((regs[16] & 3) + 1) * 32u;
    const uint32_t height_mask = (((regs[16] >> 4) & 3) + 1) * 32u - 1;
    constexpr uint16_t kVsMask = kInterlace ? 0x7FF : 0x3FF;
    constexpr int kRowShift = kInterlace ? 2 : 1;  // pattern row in words

    const uint32_t hs_entry = HScrollEntry(regs, line);
    const uint32_t hs_word = *VramWord(vdp.hscroll_table + hs_entry * 4 + which * 2);
    const uint32_t hs = (0u - hs_word) & 0x3FF;

    // The column steps with the row's mask from tile to tile. The mask is
    // width - 1; for a 96-cell width (mask 95) bit 6 never changes while
    // bits 4-0 count round, so tile k's column is the first column's fixed
    // bits with the low bits of first + k.
    const uint32_t column_mask = width - 1;
    const uint32_t column = (hs >> 3) & column_mask;
    const uint32_t counting = width == 96 ? 31 : column_mask;
    x0 = -static_cast<int>(hs & 7);

    // Each tile's vertical scroll word: with column scroll, tile i takes
    // word (i & ~1) + which of the 40 (2-cell columns by their place on the
    // screen), and the 41st tile the first column's (words 40 and 41 of a
    // padded copy).
    const uint16_t* vsram = vdp.vsram;
    alignas(32) uint16_t column_vs[kGatherTiles + 16];
    if (column_scroll) {
        __builtin_memcpy(column_vs, vsram, kVsramWords * 2);
        for (int i = kVsramWords; i < kGatherTiles; ++i) column_vs[i] = vsram[i & 1];
    }
    constexpr int kN = kLanes<W>;
    W next;
    WordConstant(next, kWordLanes);
    next += static_cast<uint16_t>(column);
    const W first_vs = W{} + vsram[which];
    const uint16_t line_v = static_cast<uint16_t>(line), rows_mask = static_cast<uint16_t>(height_mask);
    const uint16_t width_v = static_cast<uint16_t>(width), base_v = static_cast<uint16_t>(base >> 1);
    const uint16_t fixed = static_cast<uint16_t>(column & ~counting), counting_v = static_cast<uint16_t>(counting);
    for (int j = 0; j < kGatherTiles; j += kN) {
        W vs = first_vs;
        if (column_scroll) {
            // Lane k of a group reads copy word (k & ~1) + which.
            LoadWords(vs, column_vs + j);
            if (which) PairLanes<true>(vs);
            else PairLanes<false>(vs);
        }
        const W v = (vs & kVsMask) + line_v;
        const W row_word = base_v + ((v >> 3) & rows_mask) * width_v;
        const W col = fixed | (next & counting_v);
        next += static_cast<uint16_t>(kN);
        StoreWords(t.word + j, static_cast<W>((row_word + col) & 0x7FFF));
        StoreWords(t.row + j, static_cast<W>((v & 7) << kRowShift));
    }
    const uint16_t* vram = vdp.vram;
#pragma GCC unroll 41
    for (int i = 0; i < kPlaneTiles; ++i) t.entry[i] = vram[t.word[i]];
    LayerPadEntries(t, kPlaneTiles);
}

// A layer row in the making: its tiles and where they expand to.
struct LayerRow {
    LayerTiles t;
    int count;      // tiles
    uint8_t* dest;  // layer byte of tile 0
    uint32_t any;   // OR of the entries (once the pattern words are known)
};

// A plane's entries into a layer row.
template <class W, bool kInterlace>
[[gnu::always_inline]] inline void PlaneEntries(LayerRow& row, uint8_t* layer, uint32_t base, int which, int line) {
    const bool column_scroll = (vdp.regs[11] & 4) != 0;
    int x0 = 0;
    PlaneGatherIn<W, kInterlace>(row.t, base, which, line, column_scroll, x0);
    // Bytes outside the 328 the plane covers read 0 (not drawn); the lead is
    // cleared before the expansion writes over part of it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(layer), _mm_setzero_si128());
    row.count = kPlaneTiles;
    row.dest = layer + kLayerLead + x0;
}

// Reads the two planes' entries (B into planes[0], A into planes[1]), then
// fetches the pattern rows of their tiles and of the window's (if any, its
// entries already read) and expands them (tile counts padded to whole
// groups). Each step runs over all rows before the next, so a row's tile
// arrays are written well before the vector loads of the next step read them
// back. The baseline and the AVX2 form run the same steps.
template <bool kInterlace>
void LayerRowsBuildBase(LayerRow* planes, LayerRow* window, uint8_t* layer_b, uint8_t* layer_a, int line) {
    PlaneEntries<Words8, kInterlace>(planes[0], layer_b, vdp.plane_b, 1, line);
    PlaneEntries<Words8, kInterlace>(planes[1], layer_a, vdp.plane_a, 0, line);
    planes[0].any = LayerPatternWordsIn<Words8, kInterlace>(planes[0].t, kPlaneTiles);
    planes[1].any = LayerPatternWordsIn<Words8, kInterlace>(planes[1].t, kPlaneTiles);
    if (window) window->any = LayerPatternWordsIn<Words8, kInterlace>(window->t, window->count);
    LayerPatternLoad(planes[0].t, kPlaneTiles);
    LayerPatternLoad(planes[1].t, kPlaneTiles);
    if (window) LayerPatternLoad(window->t, window->count);
    LayerExpandIn(planes[0].t, (kPlaneTiles + 3) & ~3, planes[0].dest);
    LayerExpandIn(planes[1].t, (kPlaneTiles + 3) & ~3, planes[1].dest);
    if (window) LayerExpandIn(window->t, (window->count + 3) & ~3, window->dest);
}
template <bool kInterlace>
[[gnu::target("avx2")]] void LayerRowsBuildWide(LayerRow* planes, LayerRow* window, uint8_t* layer_b, uint8_t* layer_a,
                                                int line) {
    PlaneEntries<Words16, kInterlace>(planes[0], layer_b, vdp.plane_b, 1, line);
    PlaneEntries<Words16, kInterlace>(planes[1], layer_a, vdp.plane_a, 0, line);
    planes[0].any = LayerPatternWordsIn<Words16, kInterlace>(planes[0].t, kPlaneTiles);
    planes[1].any = LayerPatternWordsIn<Words16, kInterlace>(planes[1].t, kPlaneTiles);
    if (window) window->any = LayerPatternWordsIn<Words16, kInterlace>(window->t, window->count);
    // The planes' 41st tile is expanded alone (the bytes past it are the
    // run-off, cleared afterwards).
    PlanePatternLoad(planes[0].t);
    PlanePatternLoad(planes[1].t);
    if (window) LayerPatternLoad(window->t, window->count);
    LayerExpandWideIn(planes[0].t, kPlaneTiles - 1, planes[0].dest);
    LayerExpandTile(planes[0].t, kPlaneTiles - 1, planes[0].dest);
    LayerExpandWideIn(planes[1].t, kPlaneTiles - 1, planes[1].dest);
    LayerExpandTile(planes[1].t, kPlaneTiles - 1, planes[1].dest);
    if (window) LayerExpandWideIn(window->t, (window->count + 7) & ~7, window->dest);
}
// Plane rows kept between lines. A plane tile row (one row of name-table
// entries) is expanded once, all 8 pixel rows of all its tiles, into layer
// bytes laid out as on the plane; a line then copies its tiles out of the
// pixel rows its vertical scroll selects, two tiles (one vertical-scroll
// column) at a time. The held rows depend on the VRAM (entries and
// patterns), the table base, the plane size and the pattern size, and on the
// kernel form that built them. A VRAM change repairs the tiles it reaches
// (see HeldVram); any change of the others drops every row of that plane,
// and RenderSetTileSource drops them all. Scroll values are applied per line
// and are not part of what is held.
constexpr int kHeldCells = 4096;   // planes up to 4096 cells are held
constexpr int kHeldRowsMax = 128;  // tile rows
constexpr int kRowWidthMax = 128;  // cells
constexpr int kRowRunOn = 42;      // tiles repeated past a row's end: a line reads 42 (by pairs) from any column
constexpr int kHeldBytes = 64 * kHeldCells + 64 * kRowRunOn * kHeldRowsMax;

struct RowTiles {
    alignas(32) uint16_t entry[kRowWidthMax];
    alignas(32) uint16_t word[kRowWidthMax];  // the pattern's first row (VRAM word index)
    alignas(32) uint16_t flip[kRowWidthMax];  // row offset XOR of a vertically flipped tile
    alignas(32) uint32_t bits[kRowWidthMax];
};

struct PlaneRowCache {
    bool valid;                 // false: dropped (with the VRAM copy, or by a new VRAM)
    uint64_t key;               // PlaneRowsKey of the layout below
    uint32_t base;
    uint32_t width, height_mask;
    bool interlace, wide;
    int stride;              // bytes of one pixel row: (width + kRowRunOn) * 8
    int rows_total;          // tile rows the height mask can select
    int held_count;          // rows held
    bool held[kHeldRowsMax];
    uint32_t any_all;            // OR of the held rows' entries
    // The 32-byte VRAM blocks each held row was built from (its entries and
    // patterns), one bit a block.
    uint64_t uses[kHeldRowsMax][32];
    uint16_t entries[kHeldRowsMax][kRowWidthMax];  // each held row's entries
    // Pixel row y of the plane (tile row y / 8) at bytes + y * stride.
    alignas(64) uint8_t bytes[kHeldBytes];
};
PlaneRowCache plane_rows[3];  // by plane: 0 A, 1 B, 2 the window

// The VRAM the held rows were built from. When the change count moves, the
// 32-byte blocks that differ from this copy are found and copied, and every
// held row that read one of them is repaired (the tiles whose entry or
// pattern changed expanded again); the others stay.
struct HeldVram {
    bool valid;
    const uint16_t* vram;
    uint32_t changes;  // vdp.vram_changes when the copy was last brought up to date
    alignas(32) uint16_t copy[32768];
};
HeldVram held_vram;

void PlaneRowsDrop() {
    for (PlaneRowCache& c : plane_rows) c.valid = false;
    held_vram.valid = false;
}

void PlaneRowRepair(PlaneRowCache& c, int row, const uint64_t* changed);

// Brings the copy up to date and repairs the rows the changes reach.
void HeldVramSync() {
    const uint16_t* vram = vdp.vram;
    if (!held_vram.valid || held_vram.vram != vram) {
        for (PlaneRowCache& c : plane_rows) c.valid = false;
        std::memcpy(held_vram.copy, vram, kVramSize);
    } else {
        uint64_t changed[32] = {};
        bool any = false;
        for (int b = 0; b < 2048; ++b) {
            const __m128i* now = reinterpret_cast<const __m128i*>(vram + 16 * b);
            __m128i* was = reinterpret_cast<__m128i*>(held_vram.copy + 16 * b);
            const __m128i n0 = _mm_loadu_si128(now), n1 = _mm_loadu_si128(now + 1);
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(n0, _mm_load_si128(was)),
                                               _mm_cmpeq_epi8(n1, _mm_load_si128(was + 1)));
            if (_mm_movemask_epi8(same) == 0xFFFF) continue;
            _mm_store_si128(was, n0);
            _mm_store_si128(was + 1, n1);
            changed[b >> 6] |= 1ull << (b & 63);
            any = true;
        }
        for (PlaneRowCache& c : plane_rows) {
            if (!any || !c.valid) continue;
            for (int row = 0; row < kHeldRowsMax; ++row) {
                if (!c.held[row]) continue;
                uint64_t hit = 0;
                for (int k = 0; k < 32; ++k) hit |= c.uses[row][k] & changed[k];
                if (hit) PlaneRowRepair(c, row, changed);
            }
        }
    }
    held_vram.valid = true;
    held_vram.vram = vram;
    held_vram.changes = vdp.vram_changes;
}

// Can the plane's rows be held? Not for a 96-cell width (its columns step
// within 32-cell halves) nor past 4096 cells.
inline bool PlaneRowsFit(uint32_t width, uint32_t height_mask) {
    return width != 96 && width * (height_mask + 1) <= static_cast<uint32_t>(kHeldCells);
}

// The layout a plane's rows were built for, in one word (valid: nonzero).
inline uint64_t PlaneRowsKey(uint32_t base, uint32_t width, uint32_t height_mask, bool interlace) {
    return base | static_cast<uint64_t>(width) << 16 | static_cast<uint64_t>(height_mask) << 32 |
           static_cast<uint64_t>(interlace) << 40 | static_cast<uint64_t>(render.wide_vectors) << 41 | 1ull << 42;
}
[[gnu::noinline]] void PlaneRowsReset(PlaneRowCache& c, uint64_t key, uint32_t base, uint32_t width,
                                      uint32_t height_mask, bool interlace) {
    c.valid = true;
    c.key = key;
    c.base = base;
    c.width = width;
    c.height_mask = height_mask;
    c.interlace = interlace;
    c.wide = render.wide_vectors;
    c.stride = static_cast<int>(width + kRowRunOn) * 8;
    c.rows_total = 1 << std::popcount(height_mask);
    c.held_count = 0;
    c.any_all = 0;
    std::memset(c.held, 0, sizeof c.held);
}
// The rows of a plane for the current inputs (emptied when the layout
// changed; those VRAM changes reach dropped).
inline PlaneRowCache& PlaneRowsFor(int which, uint32_t base, uint32_t width, uint32_t height_mask, bool interlace) {
    if (!held_vram.valid || held_vram.vram != vdp.vram || held_vram.changes != vdp.vram_changes) HeldVramSync();
    PlaneRowCache& c = plane_rows[which];
    const uint64_t key = PlaneRowsKey(base, width, height_mask, interlace);
    if (!c.valid || c.key != key) PlaneRowsReset(c, key, base, width, height_mask, interlace);
    return c;
}

// Expands tile row `row`: the entries, then each pixel row's pattern pairs
// and their expansion, then the run-on copy of its first tiles.
[[gnu::always_inline]] inline uint8_t* PlaneRowEntries(PlaneRowCache& c, uint32_t row, RowTiles& t) {
    const uint16_t* vram = vdp.vram;
    const int width = static_cast<int>(c.width);
    const uint32_t first = (c.base >> 1) + row * c.width;
    const uint16_t row_words = c.interlace ? 4 : 2;
    const int shift = c.interlace ? 5 : 4;
    uint32_t any = 0;
    uint64_t* uses = c.uses[row];
    std::memset(uses, 0, sizeof c.uses[row]);
    for (int i = 0; i < width; ++i) {
        const uint32_t word = (first + i) & 0x7FFF;
        const uint16_t e = vram[word];
        t.entry[i] = e;
        c.entries[row][i] = e;
        any |= e;
        t.word[i] = static_cast<uint16_t>((e & 0x7FF) << shift);
        t.flip[i] = (e & 0x1000) ? static_cast<uint16_t>(7 * row_words) : 0;
        // Blocks of the entry and of the pattern (two for the 64-byte ones).
        const uint32_t pattern_block = (t.word[i] >> 4) & 2047;
        uses[word >> 10] |= 1ull << ((word >> 4) & 63);
        uses[pattern_block >> 6] |= 1ull << (pattern_block & 63);
        if (c.interlace) uses[pattern_block >> 6] |= 2ull << (pattern_block & 63);
    }
    c.held[row] = true;
    ++c.held_count;
    c.any_all |= any;
    return c.bytes + static_cast<size_t>(row) * 8 * c.stride;
}
// Pattern pairs of pixel row r of every tile.
[[gnu::always_inline]] inline void PlaneRowPairs(const PlaneRowCache& c, RowTiles& t, int r) {
    const uint16_t* vram = vdp.vram;
    const uint16_t offset = static_cast<uint16_t>(r * (c.interlace ? 4 : 2));
    for (int i = 0; i < static_cast<int>(c.width); ++i)
        __builtin_memcpy(&t.bits[i], vram + ((t.word[i] + (offset ^ t.flip[i])) & 0x7FFF), 4);
}
// The run-on of one pixel row: tile width + j repeats tile j mod width,
// copied in runs no longer than the row (a 32-cell row repeats itself more
// than once).
inline void PlaneRowRunOn(uint8_t* pixels, int width) {
    for (int done = 0; done < 8 * kRowRunOn; done += 8 * width) {
        const int n = 8 * kRowRunOn - done < 8 * width ? 8 * kRowRunOn - done : 8 * width;
        std::memcpy(pixels + 8 * width + done, pixels + done, static_cast<size_t>(n));
    }
}
void PlaneRowBuild(PlaneRowCache& c, uint32_t row) {
    static RowTiles t;
    uint8_t* bytes = PlaneRowEntries(c, row, t);
    const int width = static_cast<int>(c.width);
    for (int r = 0; r < 8; ++r, bytes += c.stride) {
        PlaneRowPairs(c, t, r);
        LayerExpandIn(t, width, bytes);
        PlaneRowRunOn(bytes, width);
    }
}
// The AVX2 form expands a tile's 8 pixel rows at once: its 32-byte pattern
// in one load (lanes are rows, reversed for a vertical flip), each row's 8
// bytes then stored to its pixel row. Interlace patterns (rows 8 bytes
// apart) go row by row.
[[gnu::target("avx2")]] void PlaneRowBuildWide(PlaneRowCache& c, uint32_t row) {
    static RowTiles t;
    uint8_t* bytes = PlaneRowEntries(c, row, t);
    const int width = static_cast<int>(c.width);
    const size_t stride = static_cast<size_t>(c.stride);
    if (c.interlace) {
        for (int r = 0; r < 8; ++r) {
            PlaneRowPairs(c, t, r);
            LayerExpandWideIn(t, width, bytes + r * stride);
        }
    } else {
        const uint8_t* vram = reinterpret_cast<const uint8_t*>(vdp.vram);
        const __m256i k0F = _mm256_set1_epi8(0x0F);
        const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        for (int i = 0; i < width; ++i) {
            const int e = t.entry[i];
            __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vram + (e & 0x7FF) * 32));
            if (e & 0x1000) raw = _mm256_permutevar8x32_epi32(raw, reverse);
            // Pixel pairs as in the expansion of LayerExpandWideIn.
            const __m256i straight = _mm256_or_si256(_mm256_slli_epi16(raw, 8), _mm256_srli_epi16(raw, 8));
            const __m256i swapped = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(raw, 0xB1), 0xB1);
            const __m256i flipped = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(swapped, 4), k0F),
                                                    _mm256_slli_epi16(_mm256_and_si256(swapped, k0F), 4));
            const __m256i pairs = _mm256_blendv_epi8(straight, flipped, _mm256_set1_epi8((e & 0x800) ? -1 : 0));
            const __m256i left = _mm256_and_si256(_mm256_srli_epi16(pairs, 4), k0F);
            const __m256i right = _mm256_and_si256(pairs, k0F);
            const __m256i tag = _mm256_set1_epi8(static_cast<char>(((e >> 9) & 0x30) | ((e >> 8) & 0x80) | 0x40));
            // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7.
            const __m256i low = _mm256_or_si256(_mm256_unpacklo_epi8(left, right), tag);
            const __m256i high = _mm256_or_si256(_mm256_unpackhi_epi8(left, right), tag);
            uint8_t* dest = bytes + 8 * i;
            const __m128i r01 = _mm256_castsi256_si128(low), r45 = _mm256_extracti128_si256(low, 1);
            const __m128i r23 = _mm256_castsi256_si128(high), r67 = _mm256_extracti128_si256(high, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), r01);
            _mm_storeh_pd(reinterpret_cast<double*>(dest + stride), _mm_castsi128_pd(r01));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 2 * stride), r23);
            _mm_storeh_pd(reinterpret_cast<double*>(dest + 3 * stride), _mm_castsi128_pd(r23));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 4 * stride), r45);
            _mm_storeh_pd(reinterpret_cast<double*>(dest + 5 * stride), _mm_castsi128_pd(r45));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 6 * stride), r67);
            _mm_storeh_pd(reinterpret_cast<double*>(dest + 7 * stride), _mm_castsi128_pd(r67));
        }
    }
    for (int r = 0; r < 8; ++r) PlaneRowRunOn(bytes + r * stride, width);
}
// Expands tile i of a held row (all 8 pixel rows) from entry e, a tile at a
// time: the same bytes the row expansions give.
void PlaneTileExpand(const PlaneRowCache& c, uint8_t* row_bytes, int i, uint16_t e) {
    const uint16_t* vram = vdp.vram;
    const uint16_t row_words = c.interlace ? 4 : 2;
    const uint16_t first = static_cast<uint16_t>((e & 0x7FF) << (c.interlace ? 5 : 4));
    const uint16_t flip = (e & 0x1000) ? static_cast<uint16_t>(7 * row_words) : 0;
    const uint64_t tag = static_cast<uint64_t>(((e >> 9) & 0x30) | ((e >> 8) & 0x80) | 0x40) * tile_row::kBytes01;
    for (int r = 0; r < 8; ++r) {
        uint32_t pair;
        __builtin_memcpy(&pair, vram + ((first + ((r * row_words) ^ flip)) & 0x7FFF), 4);
        tile_row::Store(row_bytes + r * c.stride + 8 * i, tile_row::Spread((pair << 16) | (pair >> 16), e & 0x800) | tag);
    }
}

// A held row some changed blocks reach: the tiles whose entry differs from
// the kept one or whose pattern lies in a changed block are expanded again,
// then the row's block bits and run-on follow.
void PlaneRowRepair(PlaneRowCache& c, int row, const uint64_t* changed) {
    const uint16_t* vram = vdp.vram;
    const int width = static_cast<int>(c.width);
    const uint32_t first = (c.base >> 1) + static_cast<uint32_t>(row) * c.width;
    const int shift = c.interlace ? 5 : 4;
    uint8_t* bytes = c.bytes + static_cast<size_t>(row) * 8 * c.stride;
    uint64_t* uses = c.uses[row];
    std::memset(uses, 0, sizeof c.uses[row]);
    bool lead = false;
    for (int i = 0; i < width; ++i) {
        const uint32_t word = (first + i) & 0x7FFF;
        const uint16_t e = vram[word];
        const uint32_t pattern_block = ((static_cast<uint32_t>(e & 0x7FF) << shift) >> 4) & 2047;
        const uint64_t pattern_bits = (c.interlace ? 3ull : 1ull) << (pattern_block & 63);
        if (e != c.entries[row][i] || (changed[pattern_block >> 6] & pattern_bits)) {
            c.entries[row][i] = e;
            c.any_all |= e;
            PlaneTileExpand(c, bytes, i, e);
            lead |= i < kRowRunOn;
        }
        uses[word >> 10] |= 1ull << ((word >> 4) & 63);
        uses[pattern_block >> 6] |= pattern_bits;
    }
    if (lead)
        for (int r = 0; r < 8; ++r) PlaneRowRunOn(bytes + r * c.stride, width);
}

// Tile row `row` held (built when it was not).
inline void PlaneRowNeed(PlaneRowCache& c, uint32_t row) {
    if (c.held[row]) return;
    if (c.wide) PlaneRowBuildWide(c, row);
    else PlaneRowBuild(c, row);
}

// A plane's layer row for the line from its held rows: tile i shows plane
// column (first column + i); with column scroll tiles 2k and 2k + 1 take
// vertical-scroll word 2k + which (the 41st tile the first column's).
// The entries' OR it gives is that of every held row (at least that of the
// tiles shown: enough for the merges, which skip a layer without high tiles).
// Returns false (nothing done) when the plane's rows cannot be held.
template <bool kInterlace>
bool PlaneFromRows(LayerRow& out, uint8_t* layer, uint32_t base, int which, int line) {
    const int* regs = vdp.regs;
    const uint32_t width = ((regs[16] & 3) + 1) * 32u;
    const uint32_t height_mask = (((regs[16] >> 4) & 3) + 1) * 32u - 1;
    if (!PlaneRowsFit(width, height_mask)) return false;
    constexpr uint32_t kVsMask = kInterlace ? 0x7FF : 0x3FF;
    constexpr int kPairs = (kPlaneTiles + 1) / 2;
    const uint32_t hs_entry = HScrollEntry(regs, line);
    const uint32_t hs = (0u - *VramWord(vdp.hscroll_table + hs_entry * 4 + which * 2)) & 0x3FF;
    const uint32_t column = (hs >> 3) & (width - 1);
    const int x0 = -static_cast<int>(hs & 7);
    const bool column_scroll = (regs[11] & 4) != 0;
    PlaneRowCache& c = PlaneRowsFor(which, base, width, height_mask, kInterlace);
    const uint16_t* vsram = vdp.vsram;
    const uint32_t line_v = static_cast<uint32_t>(line);
    // Each pair's vertical position on the plane, and where its pixel row
    // starts among the held bytes (pixel row y at y * stride).
    const uint32_t pixel_mask = height_mask * 8 + 7, stride = static_cast<uint32_t>(c.stride);
    alignas(16) uint32_t v[kPairs + 3], offset[kPairs + 3];
    if (column_scroll) {
        // Four pairs a step: vertical-scroll words 2k and 2k + 1 form one
        // 32-bit lane; `which` picks its half.
        const __m128i mask = _mm_set1_epi32(static_cast<int>(kVsMask)), line_vec = _mm_set1_epi32(line);
        const __m128i pixel = _mm_set1_epi32(static_cast<int>(pixel_mask)), stride_vec = _mm_set1_epi32(static_cast<int>(stride));
        for (int k = 0; k < kPairs - 1; k += 4) {
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vsram + 2 * k));
            if (which) w = _mm_srli_epi32(w, 16);
            const __m128i vk = _mm_add_epi32(_mm_and_si128(w, mask), line_vec);
            _mm_store_si128(reinterpret_cast<__m128i*>(v + k), vk);
            // y * stride: both below 32768, so one 16-bit multiply-add.
            _mm_store_si128(reinterpret_cast<__m128i*>(offset + k), _mm_madd_epi16(_mm_and_si128(vk, pixel), stride_vec));
        }
        v[kPairs - 1] = (vsram[which] & kVsMask) + line_v;
        offset[kPairs - 1] = (v[kPairs - 1] & pixel_mask) * stride;
    } else {
        const uint32_t only = (vsram[which] & kVsMask) + line_v;
        for (int k = 0; k < kPairs; ++k) v[k] = only, offset[k] = (only & pixel_mask) * stride;
    }
    if (c.held_count < c.rows_total)
        for (int k = 0; k < kPairs; ++k) PlaneRowNeed(c, (v[k] >> 3) & height_mask);
    // The pair's columns follow on without a wrap (the run-on).
    const uint8_t* bytes = c.bytes + column * 8;
    const uint32_t any = c.any_all;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(layer), _mm_setzero_si128());
    uint8_t* dest = layer + kLayerLead + x0;
#pragma GCC unroll 21
    for (int k = 0; k < kPairs; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset[k] + 16 * k)));
    out.count = kPlaneTiles;
    out.dest = dest;
    out.any = any;
    return true;
}

void LayerRowsBuild(LayerRow* planes, LayerRow* window, uint8_t* layer_b, uint8_t* layer_a, int line) {
    const bool interlace = (vdp.regs[12] & 6) != 0;
    auto* const build = render.wide_vectors ? (interlace ? LayerRowsBuildWide<true> : LayerRowsBuildWide<false>)
                                            : (interlace ? LayerRowsBuildBase<true> : LayerRowsBuildBase<false>);
    build(planes, window, layer_b, layer_a, line);
}

// Clears a plane layer's run-off past its 41 tiles (after the expansion).
void PlaneRunOff(const LayerRow& row) {
    uint8_t* run_off = row.dest + 8 * kPlaneTiles;
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(run_off + k), zero);
}
// Merges of layer bytes into the line, one rule per byte, written as plain
// loops over the row so the compiler turns them into vector selects: 16
// bytes a step in the baseline forms, 32 in the AVX2 forms below (the same
// loops compiled for that processor).
//
// Plane B's pass over every tile (transparent pixels take the background,
// never shadowed) followed by plane A's low tiles. A low tile in
// shadow/highlight mode keeps bit 6 of its layer byte (set on every drawn
// byte): the shadow bit.
template <bool kShadow>
inline uint8_t FirstByte(uint8_t u, uint8_t b, uint8_t a, uint8_t background) {
    uint8_t colour = b & 0x3F;
    if (kShadow && !(b & 0x80)) colour |= 0x40;
    if (b & 0x40) u = (b & 0x0F) ? colour : background;
    if ((a & 0x0F) && !(a & 0x80)) u = a & (kShadow ? 0x7F : 0x3F);
    return u;
}
template <bool kShadow>
inline uint8_t LowByte(uint8_t u, uint8_t l) {
    return ((l & 0x0F) && !(l & 0x80)) ? static_cast<uint8_t>(l & (kShadow ? 0x7F : 0x3F)) : u;
}
// A high tile's byte over u: opaque pixels paint palette and pixel; in
// shadow/highlight mode a transparent one lifts the shadow of the byte
// beneath (bytes below 0x80 lose bit 6).
template <bool kShadow>
inline uint8_t HighByte(uint8_t u, uint8_t l) {
    const uint8_t lifted = kShadow ? static_cast<uint8_t>(u & (0xBF | ((u >> 1) & 0x40))) : u;
    const uint8_t over = (l & 0x0F) ? static_cast<uint8_t>(l & 0x3F) : lifted;
    return (l & 0x80) ? over : u;
}

constexpr int kMergeBytes = kMergeVectors * 16;

template <bool kShadow>
[[gnu::always_inline]] inline void MergeFirstLoop(uint8_t* __restrict out, const uint8_t* __restrict b,
                                                  const uint8_t* __restrict a, uint8_t background) {
    for (int i = 0; i < kMergeBytes; ++i) out[i] = FirstByte<kShadow>(out[i], b[i], a[i], background);
}
template <bool kShadow>
[[gnu::always_inline]] inline void MergeLowLoop(uint8_t* __restrict out, const uint8_t* __restrict layer, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = LowByte<kShadow>(out[i], layer[i]);
}
// High tiles of one or two layers (the second drawn over the first).
template <bool kShadow>
[[gnu::always_inline]] inline void MergeHighLoop(uint8_t* __restrict out, const uint8_t* __restrict first,
                                                 const uint8_t* __restrict second, int bytes) {
    if (second) {
        for (int i = 0; i < bytes; ++i) out[i] = HighByte<kShadow>(HighByte<kShadow>(out[i], first[i]), second[i]);
    } else {
        for (int i = 0; i < bytes; ++i) out[i] = HighByte<kShadow>(out[i], first[i]);
    }
}

// Byte vectors of 16 and 32 lanes: the kernels below are written once over
// them and compiled in the baseline form and in the AVX2 form.
typedef int8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t Bytes32 __attribute__((vector_size(32)));

// (Loads through a reference: no vector value crosses a call boundary.)
template <class V>
[[gnu::always_inline]] inline void LoadBytes(V& v, const uint8_t* p) {
    __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void StoreBytes(uint8_t* p, const V& v) { __builtin_memcpy(p, &v, sizeof v); }

// Normal mode: every pass of the line in one sweep. b and a are full-width
// layers (a holding the window's cells where they win, see
// WindowFoldStep); low and high are the two
// sprite rows, a byte 0xC0 | colour where a sprite pixel of that priority
// ends on top and 0 elsewhere. Each byte takes the last pass in drawing
// order that paints it (bit 6 marks every painted value), or keeps what the
// line held. Plane B covers x 0 to 320 whatever its scroll, so a step inside
// that span (kInside) needs neither B's drawn bit nor the line's old bytes.
template <class V, bool kInside = false>
[[gnu::always_inline]] inline void MergeNormalStep(uint8_t* out, const uint8_t* b, const uint8_t* a,
                                                   const uint8_t* low, const uint8_t* high, int8_t back) {
    V bv, av, lv, hv;
    LoadBytes(bv, b), LoadBytes(av, a), LoadBytes(lv, low), LoadBytes(hv, high);
    const V zero = {};
    // Priority and pixel of a layer byte: x & 0x8F is 0x01-0x0F for an
    // opaque low pixel and 0x81-0x8F for an opaque high one.
    constexpr int8_t kPriorityPixel = static_cast<int8_t>(0x8F), kPriority = static_cast<int8_t>(0x80);
    const V b8 = bv & kPriorityPixel, a8 = av & kPriorityPixel;
    // Plane B over every tile it covers (pixel 0 the background).
    V v = (bv & 0x0F) == 0 ? back + zero : bv;
    if (!kInside) v = (bv & 0x40) != 0 ? v : zero;
    // Low opaque pixels of A (and the window), then the low sprites.
    v = a8 > 0 ? av : v;
    v = lv < 0 ? lv : v;
    // High opaque pixels of B, A (and the window), then the high sprites.
    v = (b8 ^ kPriority) > 0 ? bv : v;
    v = (a8 ^ kPriority) > 0 ? av : v;
    v = hv < 0 ? hv : v;
    if (kInside) {
        StoreBytes(out, static_cast<V>(v & 0x3F));
    } else {
        V old;
        LoadBytes(old, out);
        StoreBytes(out, v != 0 ? (v & 0x3F) : old);
    }
}

// Folds the window's layer bytes into plane A's: in normal mode both are
// plain paints, A's passes just before the window's of the same priority,
// so of the pair only the byte the later passes keep matters: the window's
// high opaque pixel, else A's high opaque one, else the window's low opaque
// one, else A's byte.
template <class V>
[[gnu::always_inline]] inline void WindowFoldStep(uint8_t* a, const uint8_t* w) {
    V av, wv;
    LoadBytes(av, a), LoadBytes(wv, w);
    constexpr int8_t kPriorityPixel = static_cast<int8_t>(0x8F), kPriority = static_cast<int8_t>(0x80);
    const V a8 = av & kPriorityPixel, w8 = wv & kPriorityPixel;
    V c = w8 > 0 ? wv : av;
    c = (a8 ^ kPriority) > 0 ? av : c;
    c = (w8 ^ kPriority) > 0 ? wv : c;
    StoreBytes(a, c);
}

// The fold over a run of bytes (the window's padding tiles never win):
// 16 bytes a step, or 32 in the AVX2 form.
void WindowFold(uint8_t* a, const uint8_t* w, int bytes) {
    for (int i = 0; i < bytes; i += 16) WindowFoldStep<Bytes16>(a + i, w + i);
}
[[gnu::target("avx2")]] void WindowFoldWide(uint8_t* a, const uint8_t* w, int bytes) {
    int i = 0;
    for (; i + 16 < bytes; i += 32) WindowFoldStep<Bytes32>(a + i, w + i);
    if (i < bytes) WindowFoldStep<Bytes16>(a + i, w + i);
}
// [wide]
constexpr void (*kWindowFold[2])(uint8_t* a, const uint8_t* w, int bytes) = {WindowFold, WindowFoldWide};

// The shadow/highlight merges for one kind of processor.
struct ShadowMergeSet {
    void (*first)(uint8_t* out, const uint8_t* b, const uint8_t* a, uint8_t background);
    void (*low)(uint8_t* out, const uint8_t* layer, int bytes);
    void (*high)(uint8_t* out, const uint8_t* first, const uint8_t* second, int bytes);
    // high over the whole merged span (kMergeBytes).
    void (*high_span)(uint8_t* out, const uint8_t* first, const uint8_t* second);
};
using MergeNormalFn = void (*)(uint8_t* out, const uint8_t* b, const uint8_t* a, const uint8_t* low,
                               const uint8_t* high, uint8_t background);

void MergeNormal(uint8_t* out, const uint8_t* b, const uint8_t* a, const uint8_t* low, const uint8_t* high,
                 uint8_t background) {
    const int8_t back = static_cast<int8_t>(0x40 | background);
    for (int i = 0; i < kMergeBytes; i += 16)
        MergeNormalStep<Bytes16>(out + i, b + i, a + i, low + i, high + i, back);
}
// 32 bytes a step, the last 16 in the baseline step; the steps between the
// first and the last lie inside x 0 to 320 (the merge starts at x -8).
[[gnu::target("avx2")]] void MergeNormalWide(uint8_t* out, const uint8_t* b, const uint8_t* a, const uint8_t* low,
                                             const uint8_t* high, uint8_t background) {
    static_assert(kMergeFrom == -8 && kMergeBytes == 336, "the inside steps cover x 24 to 311");
    const int8_t back = static_cast<int8_t>(0x40 | background);
    MergeNormalStep<Bytes32>(out, b, a, low, high, back);
    for (int i = 32; i + 32 <= kMergeBytes; i += 32)
        MergeNormalStep<Bytes32, true>(out + i, b + i, a + i, low + i, high + i, back);
    constexpr int kLast = kMergeBytes - 16;
    MergeNormalStep<Bytes16>(out + kLast, b + kLast, a + kLast, low + kLast, high + kLast, back);
}

template <bool kShadow>
void MergeFirst(uint8_t* out, const uint8_t* b, const uint8_t* a, uint8_t background) {
    MergeFirstLoop<kShadow>(out, b, a, background);
}
template <bool kShadow>
void MergeLow(uint8_t* out, const uint8_t* layer, int bytes) { MergeLowLoop<kShadow>(out, layer, bytes); }
template <bool kShadow>
void MergeHigh(uint8_t* out, const uint8_t* first, const uint8_t* second, int bytes) {
    MergeHighLoop<kShadow>(out, first, second, bytes);
}
template <bool kShadow>
void MergeHighSpan(uint8_t* out, const uint8_t* first, const uint8_t* second) {
    MergeHighLoop<kShadow>(out, first, second, kMergeBytes);
}

template <bool kShadow>
[[gnu::target("avx2")]] void MergeFirstWide(uint8_t* out, const uint8_t* b, const uint8_t* a, uint8_t background) {
    MergeFirstLoop<kShadow>(out, b, a, background);
}
template <bool kShadow>
[[gnu::target("avx2")]] void MergeLowWide(uint8_t* out, const uint8_t* layer, int bytes) {
    MergeLowLoop<kShadow>(out, layer, bytes);
}
template <bool kShadow>
[[gnu::target("avx2")]] void MergeHighWide(uint8_t* out, const uint8_t* first, const uint8_t* second, int bytes) {
    MergeHighLoop<kShadow>(out, first, second, bytes);
}
template <bool kShadow>
[[gnu::target("avx2")]] void MergeHighSpanWide(uint8_t* out, const uint8_t* first, const uint8_t* second) {
    MergeHighLoop<kShadow>(out, first, second, kMergeBytes);
}

// [wide]
constexpr ShadowMergeSet kShadowMerges[2] = {
    {MergeFirst<true>, MergeLow<true>, MergeHigh<true>, MergeHighSpan<true>},
    {MergeFirstWide<true>, MergeLowWide<true>, MergeHighWide<true>, MergeHighSpanWide<true>},
};
constexpr MergeNormalFn kMergeNormal[2] = {MergeNormal, MergeNormalWide};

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

namespace {

bool RenderHasWideVectors() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

RenderState render = {render_storage + kRenderLeadBytes, RenderLine, nullptr, nullptr, 0, RenderHasWideVectors(), true};
uint8_t* pc_vram = nullptr;

namespace {

// Sprite lists of all 224 lines from one walk of the link list. The lists
// depend only on the words the walk reads (sprites 0 to span - 1 of the
// table, a copy of which is kept), the table base and register 12's H40 and
// interlace bits; a line takes the stored list only when all of those still
// equal what they were, so it is exactly what a fresh walk gives.
struct SpriteListCache {
    bool walked;                // snapshot and walk below describe the inputs
    // The VRAM and its change count when the snapshot last matched: while
    // both are the same the snapshot still matches without a compare.
    bool stamped;
    const uint16_t* stamp_vram;
    uint32_t stamp_changes;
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
    // The words of each walked sprite, decoded: first line, x, attribute
    // word and size in cells less one. Valid for every sprite a list holds
    // while the snapshot matches.
    struct Decoded {
        int16_t y, x;
        uint16_t attribute;
        uint8_t cw, ch;
    } decoded[256];
    // The sprite cells of each line in drawing order (filled on first use
    // once the lists are built), and the line whose list came from the
    // built lists last (-1 when it was walked afresh).
    struct Cell {
        uint16_t word;    // VRAM word of the pattern row's first word
        uint16_t offset;  // byte of the cell's x in the sprite rows (row of its priority)
        uint8_t base;     // 0xC0 | palette
        uint8_t flip;     // nonzero: mirrored row
        uint16_t tag;     // 0x8000 | palette << 13 | flip << 11: the layer expansion's entry form
    } cells[kRenderVisibleLines][40];
    uint8_t cell_count[kRenderVisibleLines];
    bool cells_built;
    uint32_t walks;  // walks made (the stored cells change with each)
    int served_line;
};
SpriteListCache sprite_cache;

// The expanded pattern rows of each line's stored sprite cells (and their
// transparency masks), kept while the stored cells and the VRAM stay: any
// VRAM store, a new walk or RenderSetTileSource drops them all.
struct SpritePixelsHeld {
    bool valid;
    const uint16_t* vram;
    uint32_t changes, walks;
    bool line_held[kRenderVisibleLines];
    alignas(32) uint8_t pixels[kRenderVisibleLines][8 * kGatherTiles];
    alignas(32) uint8_t clear[kRenderVisibleLines][8 * kGatherTiles];
};
SpritePixelsHeld sprite_pixels_held;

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
        SpriteListCache::Decoded& decoded = sprite_cache.decoded[sprite];
        step.y = static_cast<int16_t>(interlace ? ((word0 & 0x3FE) >> 1) - 128 : (word0 & 0x1FF) - 128);
        step.height = static_cast<uint8_t>(((word1 >> 8) & 3) * 8 + 8);
        step.width = static_cast<uint8_t>(((word1 >> 10) & 3) * 8 + 8);
        step.sprite = static_cast<uint8_t>(sprite);
        step.x_zero = x_field == 0;
        decoded.y = step.y;
        decoded.x = static_cast<int16_t>(x_field - 128);
        decoded.attribute = vram[(at + 2) & 0x7FFF];
        decoded.cw = static_cast<uint8_t>((word1 >> 10) & 3);
        decoded.ch = static_cast<uint8_t>((word1 >> 8) & 3);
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
    sprite_cache.cells_built = false;
    ++sprite_cache.walks;
}

// A stored list into vdp.line_sprites, 8 sprites a step (AVX2; both hold
// 80 entries, so the copy may run past n).
[[gnu::target("avx2")]] void SpriteListCopyWide(const uint8_t* list, int n) {
    for (int i = 0; i < n; i += 8) {
        uint64_t bytes;
        __builtin_memcpy(&bytes, list + i, 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(vdp.line_sprites + i),
                            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes))));
    }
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

void RenderForgetVram() {
    PlaneRowsDrop();
    sprite_pixels_held.valid = false;
    sprite_cache.stamped = false;
}

void VDPBuildSpriteLineList(int line) {
    const int mode = vdp.regs[12] & 7;
    const int budget = (mode & 1) ? 320 : 256;
    // Word index of the table in VRAM; sprite n's word k is at
    // (table + 4n + k) modulo 32768 words, so links past the end wrap.
    const uint32_t table = (vdp.sprite_table >> 1) & 0x7FFF;
    const bool same_vram = sprite_cache.stamped && sprite_cache.stamp_vram == vdp.vram &&
                           sprite_cache.stamp_changes == vdp.vram_changes;
    const bool hit = sprite_cache.walked && sprite_cache.table == table && sprite_cache.mode == mode &&
                     (same_vram || SpriteCacheMatches(table));
    if (!hit) SpriteCacheWalk(table, mode);
    sprite_cache.stamped = true;
    sprite_cache.stamp_vram = vdp.vram;
    sprite_cache.stamp_changes = vdp.vram_changes;
    sprite_cache.served_line = -1;
    if (line < 0 || line >= kRenderVisibleLines || !hit) {
        // A fresh walk serves its own line; the lists of all lines are built
        // once the table has stayed the same for a second line.
        SpriteCacheLine(line, budget);
        return;
    }
    sprite_cache.served_line = line;
    if (!sprite_cache.built) SpriteCacheBuild(budget);
    const int n = sprite_cache.count[line];
    const uint8_t* list = sprite_cache.list[line];
    if (render.wide_vectors) SpriteListCopyWide(list, n);
    else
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

// SpriteOnLine from the decoded words of a listed sprite (valid right after
// VDPBuildSpriteLineList for the line).
inline bool SpriteOnLineDecoded(int n, int line, SpriteCells& out) {
    const SpriteListCache::Decoded& sd = sprite_cache.decoded[n];
    const int attribute = sd.attribute;
    const int cw = sd.cw, ch = sd.ch;
    const int d = line - sd.y;
    const int x_last = sd.x + 8 * cw;
    if (d < 0 || x_last <= -8 || sd.x >= 320 || d > 8 * ch + 7) return false;
    out.row = d & 7;
    out.attribute = SpriteAddPattern(attribute, (attribute & 0x1000) ? ch - (d >> 3) : (d >> 3));
    out.step = (attribute & 0x800) ? -8 : 8;
    out.cx = (attribute & 0x800) ? x_last : sd.x;
    out.cw = cw;
    out.ch = ch;
    return true;
}

// The cells a line's list draws, in drawing order (the last listed sprite
// first; a sprite's columns left to right on the screen): at most 40, as the
// list's widths stay within 320 pixels.
using SpriteCell = SpriteListCache::Cell;
constexpr int kMaxLineCells = 40;

int SpriteCellsOfLine(int line, const int* list, int count, bool interlace, SpriteCell* out) {
    int n = 0;
    for (int i = count - 1; i >= 0; --i) {
        SpriteCells s;
        if (!SpriteOnLineDecoded(list[i], line, s)) continue;
        int attribute = s.attribute, cx = s.cx;
        const uint32_t r = static_cast<uint32_t>(s.row) ^ ((attribute & 0x1000) ? 7 : 0);
        for (int c = 0; c <= s.cw; ++c, cx += s.step) {
            if (cx > -8 && cx < 320 && n < kMaxLineCells) {
                const uint32_t pattern = static_cast<uint32_t>(attribute & 0x7FF);
                const uint32_t address = interlace ? pattern * 64 + r * 8 : pattern * 32 + r * 4;
                out[n].word = static_cast<uint16_t>((address & 0xFFFF) >> 1);
                out[n].offset = static_cast<uint16_t>(((attribute & 0x8000) ? kLayerBytes : 0) + kLayerLead + cx);
                out[n].base = static_cast<uint8_t>(0xC0 | tile_row::PaletteBase(attribute));
                out[n].flip = static_cast<uint8_t>((attribute >> 11) & 1);
                out[n].tag = static_cast<uint16_t>(0x8000 | (attribute & 0x6800));
                ++n;
            }
            attribute = SpriteAddPattern(attribute, s.ch + 1);
        }
    }
    return n;
}

void SpriteCellsBuildAll() {
    const bool interlace = (sprite_cache.mode & 6) != 0;
    int list[80];
    for (int line = 0; line < kRenderVisibleLines; ++line) {
        const int count = sprite_cache.count[line];
        for (int i = 0; i < count; ++i) list[i] = sprite_cache.list[line][i];
        sprite_cache.cell_count[line] =
            static_cast<uint8_t>(SpriteCellsOfLine(line, list, count, interlace, sprite_cache.cells[line]));
    }
    sprite_cache.cells_built = true;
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

// The window's cells of the line into a layer row that expands from dest
// on (its first column).
void WindowEntries(LayerRow& layer_row, uint8_t* dest, int line, int first, int last, uint32_t row_address,
                   bool interlace) {
    LayerTiles& t = layer_row.t;
    const int count = last - first + 1;
    const __m128i row = _mm_set1_epi16(static_cast<int16_t>((line & 7) * (interlace ? 4 : 2)));
    for (int i = 0; i < count; i += 8) _mm_store_si128(reinterpret_cast<__m128i*>(t.row + i), row);
    // The row's words in one run (copied 8 at a time, the words past the
    // last cell then replaced by the padding) unless the run of whole groups
    // crosses the end of VRAM.
    const uint32_t word = ((row_address & 0xFFFF) >> 1) + first;
    const uint16_t* vram = vdp.vram;
    if (word + ((count + 7) & ~7) <= 0x8000) {
        for (int i = 0; i < count; i += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(t.entry + i),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(vram + word + i)));
    } else {
        for (int i = 0; i < count; ++i) t.entry[i] = vram[(word + i) & 0x7FFF];
    }
    LayerPadEntries(t, count);
    layer_row.count = count;
    layer_row.dest = dest;
}

// The layer rows of a line: planes B and A over their 328 pixels and the
// window's cells from its first column (when it has cells on the line).
struct LineLayers {
    alignas(32) uint8_t b[kLayerBytes];
    alignas(32) uint8_t a[kLayerBytes];
    alignas(32) uint8_t w[kLayerBytes];
    uint32_t any_b, any_a, any_w;  // OR of each row's entries
    bool window;
    int first, last;               // the window's columns
};

// The window's cells of the line from its held rows (the window's table
// is held like a plane of its row length, unscrolled): count tiles from its
// first column, then zeros over the bytes a fold step may read past them.
// Returns the OR of the held rows' entries.
uint32_t WindowFromRows(uint8_t* dest, int line, int first, int last, bool interlace) {
    const uint32_t row_len = (vdp.regs[12] & 1) ? 64 : 32;
    PlaneRowCache& c = PlaneRowsFor(2, vdp.window, row_len, 31, interlace);
    PlaneRowNeed(c, static_cast<uint32_t>(line >> 3));
    const int bytes = 8 * (last - first + 1);
    std::memcpy(dest, c.bytes + static_cast<size_t>(line) * c.stride + 8 * first, bytes);
    std::memset(dest + bytes, 0, 32);
    return c.any_all;
}

void LineLayersBuild(LineLayers& layers, int line) {
    static LayerRow rows[3];
    const bool interlace = (vdp.regs[12] & 6) != 0;
    uint32_t row_address = 0;
    layers.first = 0, layers.last = -1;
    layers.window = WindowSpan(line, layers.first, layers.last, row_address) && layers.first <= layers.last;
    // Planes whose rows can be held are copied from them (the window's
    // cells too); the others are read afresh.
    const bool held = !render.hold_rows ? false
                      : interlace       ? PlaneFromRows<true>(rows[0], layers.b, vdp.plane_b, 1, line) &&
                                      PlaneFromRows<true>(rows[1], layers.a, vdp.plane_a, 0, line)
                                : PlaneFromRows<false>(rows[0], layers.b, vdp.plane_b, 1, line) &&
                                      PlaneFromRows<false>(rows[1], layers.a, vdp.plane_a, 0, line);
    if (held) {
        layers.any_w = layers.window ? WindowFromRows(layers.w, line, layers.first, layers.last, interlace) : 0;
    } else {
        if (layers.window) WindowEntries(rows[2], layers.w, line, layers.first, layers.last, row_address, interlace);
        LayerRowsBuild(rows, layers.window ? &rows[2] : nullptr, layers.b, layers.a, line);
        layers.any_w = layers.window ? rows[2].any : 0;
    }
    layers.any_b = rows[0].any;
    layers.any_a = rows[1].any;
    PlaneRunOff(rows[0]);
    PlaneRunOff(rows[1]);
}

// The sprite cells of the line being drawn: stored with the lists, or worked
// out into scratch for this line.
const SpriteCell* SpriteCellsForLine(int line, bool interlace, SpriteCell* scratch, int& count) {
    if (sprite_cache.served_line == line) {
        if (!sprite_cache.cells_built) SpriteCellsBuildAll();
        count = sprite_cache.cell_count[line];
        return sprite_cache.cells[line];
    }
    count = SpriteCellsOfLine(line, vdp.line_sprites, vdp.line_sprite_count, interlace, scratch);
    return scratch;
}

// The cells' pattern rows expanded 8 at a time like plane tiles (AVX2):
// 8 bytes a cell, each 0xC0 | palette | pixel. (The lanes past count expand
// whatever they hold; nothing reads them.)
[[gnu::target("avx2"), gnu::always_inline]] inline void SpriteCellsExpandWideIn(const SpriteCell* cells, int count,
                                                                              uint8_t* pixels) {
    static LayerTiles t;
    const uint16_t* vram = vdp.vram;
    for (int i = 0; i < count; ++i) {
        t.entry[i] = cells[i].tag;
        __builtin_memcpy(&t.bits[i], vram + cells[i].word, 4);
    }
    LayerExpandWideIn(t, (count + 7) & ~7, pixels);
}
[[gnu::target("avx2")]] void SpriteCellsExpandWide(const SpriteCell* cells, int count, uint8_t* pixels) {
    SpriteCellsExpandWideIn(cells, count, pixels);
}

// One sprite pass of a shadow/highlight line: the cells of one priority in
// drawing order, straight onto the line (operators read what is beneath).
// pixels: the cells' rows expanded by SpriteCellsExpandWide, or null (each
// row fetched and spread here).
void SpriteCellsShadow(const SpriteCell* cells, int count, bool high, uint8_t* line_start, const uint8_t* pixels) {
    const uint16_t* vram = vdp.vram;
    const int row_base = kLayerLead + (high ? kLayerBytes : 0);
    for (int i = 0; i < count; ++i) {
        const SpriteCell& cell = cells[i];
        if ((cell.offset >= kLayerBytes) != high) continue;
        // The priority, palette and flip bits of the cell's attribute word.
        const int entry = high ? cell.tag : cell.tag & 0x7FFF;
        uint8_t* dest = line_start + (cell.offset - row_base);
        if (pixels) {
            const uint64_t row = tile_row::Load(pixels + 8 * i) & (0x0F * tile_row::kBytes01);
            if (row) tile_row::SpritePixels<true>(entry, row, dest);
        } else {
            uint32_t pair;
            __builtin_memcpy(&pair, vram + cell.word, 4);
            tile_row::SpriteBits<true>(entry, (pair << 16) | (pair >> 16), dest);
        }
    }
}

// A shadow/highlight line: the eight passes in their order, each a merge of
// a layer row (sprites drawn between the low and high passes).
void RenderLineShadow(int line, uint8_t* line_start) {
    const bool interlace = (vdp.regs[12] & 6) != 0;
    LineLayers layers;
    LineLayersBuild(layers, line);
    const uint8_t* layer_b = layers.b;
    const uint8_t* layer_a = layers.a;
    const uint8_t* layer_w = layers.w;
    const uint32_t any_b = layers.any_b, any_a = layers.any_a, any_w = layers.any_w;
    // Plane B's every tile, then plane A's low tiles.
    uint8_t* const merge_start = line_start + kMergeFrom;
    const int merge_lead = kLayerLead + kMergeFrom;
    const ShadowMergeSet& merge = kShadowMerges[render.wide_vectors];
    merge.first(merge_start, layer_b + merge_lead, layer_a + merge_lead, static_cast<uint8_t>(vdp.regs[7] & 0x3F));
    // The window's low cells.
    const int window_bytes = 8 * (layers.last - layers.first + 1);
    uint8_t* const window_start = line_start + 8 * layers.first;
    if (layers.window) merge.low(window_start, layer_w, window_bytes);
    SpriteCell line_cells[kMaxLineCells];
    int cell_count;
    const SpriteCell* cells = SpriteCellsForLine(line, interlace, line_cells, cell_count);
    // The cells' rows, fetched and expanded once for both passes.
    alignas(32) uint8_t sprite_pixels[8 * kGatherTiles];
    const uint8_t* pixels = nullptr;
    if (render.wide_vectors) {
        SpriteCellsExpandWide(cells, cell_count, sprite_pixels);
        pixels = sprite_pixels;
    }
    SpriteCellsShadow(cells, cell_count, false, line_start, pixels);
    // High tiles of plane B, then of plane A.
    const uint8_t* high_b = layer_b + merge_lead;
    const uint8_t* high_a = layer_a + merge_lead;
    if (any_b & any_a & 0x8000) merge.high_span(merge_start, high_b, high_a);
    else if (any_b & 0x8000) merge.high_span(merge_start, high_b, nullptr);
    else if (any_a & 0x8000) merge.high_span(merge_start, high_a, nullptr);
    if (any_w & 0x8000) merge.high(window_start, layer_w, nullptr, window_bytes);
    SpriteCellsShadow(cells, cell_count, true, line_start, pixels);
}


// The cells' rows expanded with their masks: 0xFF over every transparent
// pixel.
[[gnu::target("avx2")]] void SpritePixelsExpandWide(const SpriteCell* cells, int count, uint8_t* pixels,
                                                    uint8_t* clear) {
    SpriteCellsExpandWideIn(cells, count, pixels);
    const int groups = (count + 7) & ~7;
    const __m256i k0F = _mm256_set1_epi8(0x0F);
    for (int i = 0; i < 8 * groups; i += 32) {
        const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels + i));
        _mm256_store_si256(reinterpret_cast<__m256i*>(clear + i),
                           _mm256_cmpeq_epi8(_mm256_and_si256(v, k0F), _mm256_setzero_si256()));
    }
}

// The normal-mode sprite painting in AVX2: the cells' rows are expanded 8 at
// a time like plane tiles (their tag byte 0xC0 | palette), then each cell,
// in drawing order, replaces the row bytes under its opaque pixels.
// held_line: the line whose stored cells these are (their expansion may be
// kept), or -1 (cells worked out for this line alone).
[[gnu::target("avx2")]] void SpritePaintWide(const SpriteCell* cells, int count, uint8_t* rows, int held_line) {
    alignas(32) static uint8_t scratch_pixels[8 * kGatherTiles], scratch_clear[8 * kGatherTiles];
    uint8_t* pixels = scratch_pixels;
    uint8_t* clear = scratch_clear;
    if (held_line >= 0) {
        SpritePixelsHeld& h = sprite_pixels_held;
        if (!h.valid || h.vram != vdp.vram || h.changes != vdp.vram_changes || h.walks != sprite_cache.walks) {
            h.valid = true;
            h.vram = vdp.vram;
            h.changes = vdp.vram_changes;
            h.walks = sprite_cache.walks;
            std::memset(h.line_held, 0, sizeof h.line_held);
        }
        pixels = h.pixels[held_line];
        clear = h.clear[held_line];
        if (!h.line_held[held_line]) {
            SpritePixelsExpandWide(cells, count, pixels, clear);
            h.line_held[held_line] = true;
        }
    } else {
        SpritePixelsExpandWide(cells, count, pixels, clear);
    }
    for (int i = 0; i < count; ++i) {
        uint8_t* dest = rows + cells[i].offset;
        const uint64_t p = tile_row::Load(pixels + 8 * i);
        tile_row::Store(dest, ((tile_row::Load(dest) ^ p) & tile_row::Load(clear + 8 * i)) ^ p);
    }
}

// Clears the merged span of both sprite rows (every cell lies inside it; the
// last store runs 16 bytes past it, bytes no cell reaches), 32 bytes a step.
[[gnu::target("avx2")]] void SpriteRowsClearWide(uint8_t* span) {
    static_assert(kLayerLead + kMergeFrom + kMergeBytes + 16 <= kLayerBytes, "the last store stays in the row");
    for (int row = 0; row < 2; ++row, span += kLayerBytes)
        for (int i = 0; i < kMergeBytes; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(span + i), _mm256_setzero_si256());
}

// A normal-mode line: the window folded into plane A's layer, the sprites of
// each priority painted into their own row back to front, then every plane,
// window and sprite pass in one merge.
void RenderLineNormal(int line, uint8_t* line_start) {
    const bool interlace = (vdp.regs[12] & 6) != 0;
    LineLayers layers;
    LineLayersBuild(layers, line);
    const uint8_t* layer_b = layers.b;
    uint8_t* layer_a = layers.a;
    if (layers.window) {
        // The window's cells (padded to whole tile groups) folded into plane
        // A's layer.
        kWindowFold[render.wide_vectors](layer_a + kLayerLead + 8 * layers.first, layers.w,
                                         8 * (layers.last - layers.first + 1));
    }
    SpriteCell line_cells[kMaxLineCells];
    int cell_count;
    const SpriteCell* cells = SpriteCellsForLine(line, interlace, line_cells, cell_count);
    // Opaque pixels of each cell as 0xC0 | palette | pixel in the row of its
    // priority; the rows are all 0 between lines (the cells' bytes are
    // cleared again after the merge).
    static uint8_t sprite_rows[2 * kLayerBytes];
    if (render.wide_vectors) {
        // Stored cells (not this line's scratch) may keep their expansion.
        const bool stored = cells != line_cells && render.hold_rows;
        SpritePaintWide(cells, cell_count, sprite_rows, stored ? line : -1);
    } else {
        const uint16_t* vram = vdp.vram;
        for (int i = 0; i < cell_count; ++i) {
            const SpriteCell& cell = cells[i];
            uint32_t pair;
            __builtin_memcpy(&pair, vram + cell.word, 4);
            if (pair == 0) continue;
            tile_row::Paint(tile_row::Spread((pair << 16) | (pair >> 16), cell.flip), cell.base,
                            sprite_rows + cell.offset);
        }
    }
    const int merge_lead = kLayerLead + kMergeFrom;
    kMergeNormal[render.wide_vectors](line_start + kMergeFrom, layer_b + merge_lead, layer_a + merge_lead,
                                      sprite_rows + merge_lead,
                                      sprite_rows + kLayerBytes + merge_lead, static_cast<uint8_t>(vdp.regs[7] & 0x3F));
    if (render.wide_vectors) SpriteRowsClearWide(sprite_rows + merge_lead);
    else
        for (int i = 0; i < cell_count; ++i) tile_row::Store(sprite_rows + cells[i].offset, 0);
}

// The drawers read the memories the renderer reads (what the renderer keeps
// from VRAM is checked against the VRAM itself, so it stays).
inline void RenderUseMachineSource() {
    render.tile_vram = vdp.vram;
    render.tile_regs = vdp.regs;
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
    RenderUseMachineSource();
    if (RenderShadowMode()) RenderSpritesIn<true>(line, priority, RenderInterlace());
    else RenderSpritesIn<false>(line, priority, RenderInterlace());
}

void RenderWindow(int line, int priority) {
    if (!RenderPassAllowed(line)) return;
    RenderUseMachineSource();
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
    RenderUseMachineSource();
    VDPBuildSpriteLineList(line);
    if (RenderShadowMode()) RenderLineShadow(line, line_start);
    else RenderLineNormal(line, line_start);
}
