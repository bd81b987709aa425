| Drives the VDP through its ports and records what it sees in work RAM
| (offsets from 0xFF0000, words):
|   0x00, 0x02  VRAM words 0 and 2 read back (0x1234, 0x5678)
|   0x04        VRAM word 0x100 after a word write at odd address 0x101
|   0x06        VRAM word 0x200 after a byte write at 0x200 over 0xCCDD
|   0x08        CRAM word 2 read back (0x0EEE)
|   0x0A        VSRAM word 1 read back (0x0456)
|   0x0C-0x12   CRAM words 0x20-0x26 after a DMA of 4 ROM words
|   0x14        VSRAM word 40 read back after a write of 0x1111
|   0x20, 0x22  two successive status words
|   0x24        H/V counter when the vertical blank is first seen
|   0x26        H/V counter when the next frame is first seen (H32)
|   0x28        the same after switching to H40
|   0x2A        status word read during the vertical blank
|   0x2C        version register (byte)
|   0x30        V-interrupts taken (word)
|   0x32        H/V counter read in the latest V-interrupt
|   0x34        status word read in the latest V-interrupt
|   0x36        main loop passes (word, wraps)
|   0x3A, 0x3C  pad 1 with TH high, with TH low (bytes in the low half)
| and in VRAM: 0x1000-0x100E DMA from ROM, 0x1100-0x110E DMA from work RAM,
| 0x2000-0x201E word fill 0x5A5A and 0x2020 0x7777 written after it,
| 0x2100-0x2106 byte fill of 0xEE, 0x3000 0x9999 untouched by a DMA of
| length 0.
        .macro  gen_name
        .ascii  "TOLVANE VDP PORTS                               "
        .endm
        .include "genesis.inc"

        .equ    GEN_ROM_TABLE,  0x1000          | 8 words for the VRAM DMA
        .equ    GEN_CRAM_TABLE, 0x1010          | 4 words for the CRAM DMA
        .equ    GEN_RAM_SRC,    0xFF1000        | 8 words for the DMA from work RAM
        .equ    R,              GEN_RAM         | result area

gen_start:
        move.w  #0x2700, %sr
        lea     R, %a5
        GEN_VDP_REG 0, 0x04
        GEN_VDP_REG 1, 0x04                     | display off, no V-interrupt
        GEN_VDP_REG 12, 0x00                    | H32
        GEN_VDP_REG 15, 2                       | auto-increment 2

        | VRAM words written and read back.
        GEN_VRAM_WRITE 0x0000
        move.w  #0x1234, GEN_VDP_DATA
        move.w  #0x5678, GEN_VDP_DATA
        GEN_VRAM_READ 0x0000
        move.w  GEN_VDP_DATA, 0x00(%a5)
        move.w  GEN_VDP_DATA, 0x02(%a5)
        | A word at an odd address: the bytes are exchanged.
        GEN_VRAM_WRITE 0x0101
        move.w  #0x1234, GEN_VDP_DATA
        GEN_VRAM_READ 0x0100
        move.w  GEN_VDP_DATA, 0x04(%a5)
        | A byte write over a word.
        GEN_VRAM_WRITE 0x0200
        move.w  #0xCCDD, GEN_VDP_DATA
        GEN_VRAM_WRITE 0x0200
        move.b  #0xAB, GEN_VDP_DATA
        GEN_VRAM_READ 0x0200
        move.w  GEN_VDP_DATA, 0x06(%a5)
        | CRAM and VSRAM.
        GEN_CRAM_WRITE 0x02
        move.w  #0x0EEE, GEN_VDP_DATA
        GEN_CRAM_READ 0x02
        move.w  GEN_VDP_DATA, 0x08(%a5)
        GEN_VSRAM_WRITE 0x00
        move.w  #0x0123, GEN_VDP_DATA
        move.w  #0x0456, GEN_VDP_DATA
        GEN_VSRAM_READ 0x02
        move.w  GEN_VDP_DATA, 0x0A(%a5)
        GEN_VSRAM_WRITE 0x50
        move.w  #0x1111, GEN_VDP_DATA
        GEN_VSRAM_READ 0x50
        move.w  GEN_VDP_DATA, 0x14(%a5)

        | DMA of 8 ROM words to VRAM 0x1000.
        GEN_DMA_SETUP GEN_ROM_TABLE, 8
        GEN_VRAM_DMA 0x1000
        | DMA of 4 ROM words to CRAM 0x20, read back.
        GEN_DMA_SETUP GEN_CRAM_TABLE, 4
        GEN_CRAM_DMA 0x20
        GEN_CRAM_READ 0x20
        move.w  GEN_VDP_DATA, 0x0C(%a5)
        move.w  GEN_VDP_DATA, 0x0E(%a5)
        move.w  GEN_VDP_DATA, 0x10(%a5)
        move.w  GEN_VDP_DATA, 0x12(%a5)
        | DMA of 8 work RAM words to VRAM 0x1100.
        lea     GEN_RAM_SRC, %a0
        move.w  #0xA000, %d0
        moveq   #7, %d1
1:      move.w  %d0, (%a0)+
        addq.w  #1, %d0
        dbra    %d1, 1b
        GEN_DMA_SETUP GEN_RAM_SRC, 8
        GEN_VRAM_DMA 0x1100
        | A DMA of length 0 copies nothing.
        GEN_VRAM_WRITE 0x3000
        move.w  #0x9999, GEN_VDP_DATA
        GEN_DMA_SETUP GEN_ROM_TABLE, 0
        GEN_VRAM_DMA 0x3000

        | Word fill of 16 words at 0x2000, then an ordinary write.
        GEN_FILL_SETUP 16
        GEN_VRAM_DMA 0x2000
        move.w  #0x5A5A, GEN_VDP_DATA
        move.w  #0x7777, GEN_VDP_DATA
        | Byte fill of 4 at 0x2100 over zeroed words.
        GEN_VRAM_WRITE 0x2100
        moveq   #7, %d1
1:      move.w  #0, GEN_VDP_DATA
        dbra    %d1, 1b
        GEN_FILL_SETUP 4
        GEN_VRAM_DMA 0x2100
        move.b  #0xEE, GEN_VDP_DATA

        | Status words move on every read.
        move.w  GEN_VDP_CTRL, 0x20(%a5)
        move.w  GEN_VDP_CTRL, 0x22(%a5)
        | Wait for the vertical blank, then for the next frame.
        bsr     gen_wait_blank
        move.w  GEN_VDP_HV, 0x24(%a5)
        move.w  GEN_VDP_CTRL, 0x2A(%a5)
        bsr     gen_wait_active
        move.w  GEN_VDP_HV, 0x26(%a5)
        GEN_VDP_REG 12, 0x81                    | H40
        bsr     gen_wait_blank
        bsr     gen_wait_active
        move.w  GEN_VDP_HV, 0x28(%a5)
        move.b  GEN_VERSION, 0x2D(%a5)

        | Take the V-interrupt from now on.
        move.w  #0, 0x30(%a5)
        GEN_VDP_REG 1, 0x24
        move.w  #0x2000, %sr
        move.b  #0x40, GEN_PAD1_CTRL
gen_main:
        addq.w  #1, 0x36(%a5)
        move.b  #0x40, GEN_PAD1_DATA            | TH high
        move.b  GEN_PAD1_DATA, 0x3B(%a5)
        move.b  #0x00, GEN_PAD1_DATA            | TH low
        move.b  GEN_PAD1_DATA, 0x3D(%a5)
        bra.s   gen_main

| Polls the status word until the blank bit (0x04) is set / clear.
gen_wait_blank:
        move.w  GEN_VDP_CTRL, %d0
        btst    #2, %d0
        beq.s   gen_wait_blank
        rts
gen_wait_active:
        move.w  GEN_VDP_CTRL, %d0
        btst    #2, %d0
        bne.s   gen_wait_active
        rts

gen_vint:
        addq.w  #1, GEN_RAM + 0x30
        move.w  GEN_VDP_HV, GEN_RAM + 0x32
        move.w  GEN_VDP_CTRL, GEN_RAM + 0x34
        rte
gen_hint:
gen_exception:
        rte

        .org    GEN_ROM_TABLE
        .word   0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10
        .org    GEN_CRAM_TABLE
        .word   0x0002, 0x0024, 0x0468, 0x0ACE
