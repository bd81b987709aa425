| A busy cartridge: the 68000 polls the VDP status for the blank, moves
| tiles and colours by DMA each frame, reads the pad and takes the
| V-interrupt; the Z80 runs a sound-driver-like loop. Results in work RAM
| (offsets from 0xFF0000):
|   0x00  frames seen by the main loop (word)
|   0x02  V-interrupts taken (word)
|   0x04  H/V counter read in the latest V-interrupt
|   0x06  pad 1 with TH high, 0x08 with TH low (bytes in the low halves)
|   0x0A  status-poll reads made in the latest frame (word)
        .macro  gen_name
        .ascii  "TOLVANE BUSY FRAME                              "
        .endm
        .include "genesis.inc"

        .equ    R, GEN_RAM
        .equ    GEN_TILES, 0x1000                | 512 bytes of tile data in ROM

gen_start:
        move.w  #0x2700, %sr
        lea     R, %a5
        GEN_VDP_REG 0, 0x04
        GEN_VDP_REG 1, 0x04
        GEN_VDP_REG 2, 0x30                     | plane A at 0xC000
        GEN_VDP_REG 4, 0x07                     | plane B at 0xE000
        GEN_VDP_REG 5, 0x78                     | sprites at 0xF000
        GEN_VDP_REG 12, 0x81                    | H40
        GEN_VDP_REG 13, 0x3F                    | H scroll at 0xFC00
        GEN_VDP_REG 15, 2
        GEN_VDP_REG 16, 0x01                    | 64 x 32 planes
        move.w  #0x100, GEN_Z80_BUSREQ
        lea     gen_z80_code, %a0
        lea     GEN_Z80_RAM, %a1
        move.w  #gen_z80_end - gen_z80_code - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0, GEN_Z80_RESET
        move.w  #0x100, GEN_Z80_RESET
        move.w  #0, GEN_Z80_BUSREQ
        clr.l   0x00(%a5)
        GEN_VDP_REG 1, 0x64                     | display on, V-interrupt on
        move.w  #0x2000, %sr

gen_frame:
        moveq   #0, %d2
1:      addq.w  #1, %d2                         | poll until the blank starts
        move.w  GEN_VDP_CTRL, %d0
        btst    #2, %d0
        beq.s   1b
        move.w  %d2, 0x0A(%a5)
        | Tiles from ROM into VRAM, a plane row, colours from ROM.
        GEN_DMA_SETUP GEN_TILES, 256
        GEN_VRAM_DMA 0x0020
        GEN_VRAM_WRITE 0xC000
        moveq   #63, %d1
        moveq   #1, %d0
2:      move.w  %d0, GEN_VDP_DATA
        dbra    %d1, 2b
        GEN_DMA_SETUP GEN_TILES, 16
        GEN_CRAM_DMA 0x00
        | Pad 1.
        move.b  #0x40, GEN_PAD1_DATA
        move.b  GEN_PAD1_DATA, 0x07(%a5)
        move.b  #0x00, GEN_PAD1_DATA
        move.b  GEN_PAD1_DATA, 0x09(%a5)
        addq.w  #1, 0x00(%a5)
3:      move.w  GEN_VDP_CTRL, %d0               | wait for the blank's end
        btst    #2, %d0
        bne.s   3b
        bra     gen_frame

gen_vint:
        addq.w  #1, GEN_RAM + 0x02
        move.w  GEN_VDP_HV, GEN_RAM + 0x04
        rte
gen_hint:
gen_exception:
        rte

gen_z80_code:
        .incbin "gen_busy.z80.bin"
gen_z80_end:
        .even

        .org    GEN_TILES
        .rept   64
        .long   0x11112222, 0x33334444
        .endr
