// Tile-row drawers: addressing, flips, transparency and the shadow/highlight
// rules, on small VRAM fixtures.
#include "render_fixture.h"

namespace {

class TileDrawTest : public RenderFixture {
protected:
    uint8_t buf[24];
    uint8_t* dest = buf + 8;  // guard bytes on both sides
    void SetUp() override {
        RenderFixture::SetUp();
        std::memset(buf, kMarker, sizeof buf);
    }
    std::vector<int> Out() { return std::vector<int>(dest, dest + 8); }
    void ExpectGuardsIntact() {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], kMarker) << "before " << i;
        for (int i = 16; i < 24; ++i) EXPECT_EQ(buf[i], kMarker) << "after " << i;
    }
    // Entry word placed in VRAM at a spare address, as the planes hold them.
    const uint16_t* Entry(uint16_t value) {
        Word(0x9000, value);
        return WordPtr(0x9000);
    }
};

TEST_F(TileDrawTest, PaletteAndAddressOfPatternRow) {
    // Pattern 5, row 2: VRAM bytes 168-171.
    Word(168, 0x1234);
    Word(170, 0x5670);
    RenderTileRow(2, Entry(0x6005), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, kMarker}));
    EXPECT_EQ(render.tile_entry, 0x6005);
    ExpectGuardsIntact();
}

TEST_F(TileDrawTest, RowSelectionWithVerticalFlipAndInterlace) {
    struct Case {
        int regs12, row;
        uint16_t entry;
        uint32_t address;  // byte address of the row expected to show
    };
    const Case cases[] = {
        {0x81, 0, 0x1001, 32 + 28},  // flipped row 0 shows row 7
        {0x81, 5, 0x0001, 32 + 20},
        {0x87, 3, 0x0001, 64 + 24},  // interlace: 64-byte patterns, 8-byte rows
        {0x87, 3, 0x1001, 64 + 32},  // interlace flipped: row 8
        {0x83, 0, 0x1001, 64 + 56},  // either interlace bit selects it
    };
    for (const Case& c : cases) {
        std::fill(vram.begin(), vram.end(), 0);
        vdp.regs[12] = c.regs12;
        Word(c.address, 0x1111);
        Word(c.address + 2, 0x1111);
        std::memset(buf, kMarker, sizeof buf);
        RenderTileRow(c.row, Entry(c.entry), dest);
        EXPECT_EQ(Out(), std::vector<int>(8, 0x01)) << std::hex << c.address;
        ExpectGuardsIntact();
    }
}

TEST_F(TileDrawTest, HorizontalFlipPutsPixelSevenFirst) {
    PatternRow(1, 0, 0x12345678);
    RenderTileRow(0, Entry(0x0801), dest);
    EXPECT_EQ(Out(), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    std::memset(buf, kMarker, sizeof buf);
    RenderSpriteTileRow(0x0801, 0, dest);
    EXPECT_EQ(Out(), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    std::memset(buf, kMarker, sizeof buf);
    RenderTileRowOpaque(0, Entry(0x0801), dest);
    EXPECT_EQ(Out(), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(TileDrawTest, TransparentPixelsLeaveOrTakeBackground) {
    PatternRow(2, 1, 0x0F00F00F);
    vdp.regs[7] = 0xE5;  // only bits 5-0 count
    RenderTileRow(1, Entry(0x2002), dest);
    EXPECT_EQ(Out(), (std::vector<int>{kMarker, 0x1F, kMarker, kMarker, 0x1F, kMarker, kMarker, 0x1F}));
    RenderTileRowOpaque(1, Entry(0x2002), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x25, 0x1F, 0x25, 0x25, 0x1F, 0x25, 0x25, 0x1F}));
    std::memset(buf, kMarker, sizeof buf);
    RenderSpriteTileRow(0x2002, 1, dest);
    EXPECT_EQ(Out(), (std::vector<int>{kMarker, 0x1F, kMarker, kMarker, 0x1F, kMarker, kMarker, 0x1F}));
    ExpectGuardsIntact();
}

TEST_F(TileDrawTest, OpaqueEmptyRowIsBackgroundInBothModes) {
    vdp.regs[7] = 0x2A;
    RenderTileRowOpaque(0, Entry(0x0003), dest);
    EXPECT_EQ(Out(), std::vector<int>(8, 0x2A));
    vdp.regs[12] = 0x89;  // shadow/highlight
    std::memset(buf, kMarker, sizeof buf);
    RenderTileRowOpaque(0, Entry(0x0003), dest);
    EXPECT_EQ(Out(), std::vector<int>(8, 0x2A));
    ExpectGuardsIntact();
}

TEST_F(TileDrawTest, ShadowHighlightPlaneRows) {
    vdp.regs[12] = 0x89;
    PatternRow(1, 0, 0x20000000);  // pixel 0 colour 2, the rest transparent
    // Low priority, palette 1: the opaque pixel is shadowed (0x12 -> 0x52),
    // the transparent ones leave the bytes.
    std::memset(dest, 0x45, 8);
    RenderTileRow(0, Entry(0x2001), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x52, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45}));
    // High priority: opaque unshadowed, transparent lifts the shadow below
    // 0x80 and leaves highlighted bytes.
    const uint8_t under[8] = {0x00, 0x45, 0x85, 0x05, 0x7F, 0x80, 0xC5, 0x40};
    std::memcpy(dest, under, 8);
    RenderTileRow(0, Entry(0xA001), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x12, 0x45 & 0x3F, 0x85, 0x05, 0x3F, 0x80, 0xC5, 0x00}));
    // Opaque drawer: low opaque pixel shadowed, background unshadowed.
    vdp.regs[7] = 0x11;
    RenderTileRowOpaque(0, Entry(0x2001), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x52, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    RenderTileRowOpaque(0, Entry(0xA001), dest);
    EXPECT_EQ(Out(), (std::vector<int>{0x12, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    ExpectGuardsIntact();
}

TEST_F(TileDrawTest, SpriteOperatorsInShadowHighlight) {
    vdp.regs[12] = 0x89;
    struct Case {
        int colour;     // pixel value of palette 3
        uint16_t prio;  // 0 or 0x8000
        int under, expect;
    };
    const Case cases[] = {
        {14, 0, 0x05, 0x45}, {14, 0, 0x45, 0x85}, {14, 0, 0x85, 0x85}, {14, 0x8000, 0x05, 0x45},
        {15, 0, 0x05, 0x45}, {15, 0, 0x85, 0xC5}, {15, 0, 0x45, 0x45}, {15, 0x8000, 0x00, 0x40},
        {13, 0, 0x05, 0x7D}, {13, 0x8000, 0x45, 0x3D},  // ordinary colours of palette 3 paint
    };
    for (const Case& c : cases) {
        PatternRow(7, 0, static_cast<uint32_t>(c.colour) << 28);
        std::memset(buf, kMarker, sizeof buf);
        dest[0] = static_cast<uint8_t>(c.under);
        RenderSpriteTileRow(0x6007 | c.prio, 0, dest);
        EXPECT_EQ(dest[0], c.expect) << c.colour << " over " << std::hex << c.under;
        EXPECT_EQ(dest[1], kMarker);
    }
    // Colour 14 of another palette is an ordinary colour.
    PatternRow(7, 0, 0xE0000000);
    dest[0] = 0x05;
    RenderSpriteTileRow(0x4007, 0, dest);
    EXPECT_EQ(dest[0], 0x6E);
    ExpectGuardsIntact();
}

TEST_F(TileDrawTest, InterlacePatternAddressWraps) {
    vdp.regs[12] = 0x87;
    Word(0xFFC0, 0x9999);
    Word(0xFFC2, 0x9999);
    RenderSpriteTileRow(0x07FF, 0, dest);
    EXPECT_EQ(Out(), std::vector<int>(8, 9));
    ExpectGuardsIntact();
}

}  // namespace
