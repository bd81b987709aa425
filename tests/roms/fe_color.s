| Front-end test cartridge: clears VRAM, turns the display on in 40-cell
| mode and fills the screen with the backdrop colour: red, or blue while
| pad 1's B button (the S key) is held.
        .equ    FE_VDP_DATA,  0xC00000
        .equ    FE_VDP_CTRL,  0xC00004
        .equ    FE_PAD1_DATA, 0xA10003
        .equ    FE_PAD1_CTRL, 0xA10009

        .text
        .org    0
        .long   0x00FFFE00              | initial stack
        .long   fe_start                | entry
        .rept   62
        .long   fe_exception
        .endr

        .org    0x100
        .ascii  "SEGA GENESIS    "
        .ascii  "(C)TOLV 2026.DEC"
        .ascii  "FE COLOUR TEST CARTRIDGE                        "
        .ascii  "FE COLOUR TEST CARTRIDGE                        "
        .ascii  "GM 00000000-00"
        .word   0
        .ascii  "J               "
        .long   0, 0x3FFF
        .long   0xFF0000, 0xFFFFFF
        .ascii  "            "
        .ascii  "            "
        .ascii  "                                        "
        .ascii  "JUE             "

        .org    0x200
fe_start:
        move.w  #0x2700, %sr
        lea     FE_VDP_CTRL, %a0
        lea     FE_VDP_DATA, %a1
        move.w  #0x8004, (%a0)          | mode 1
        move.w  #0x8104, (%a0)          | mode 2: display off while clearing
        move.w  #0x8F02, (%a0)          | auto-increment 2
        move.w  #0x8C81, (%a0)          | 40 cells
        move.w  #0x8700, (%a0)          | backdrop: palette 0, colour 0
        move.l  #0x40000000, (%a0)      | VRAM write at 0
        move.w  #0x7FFF, %d0
fe_clear:
        move.w  #0, (%a1)
        dbra    %d0, fe_clear
        move.l  #0x40000010, (%a0)      | VSRAM write at 0
        move.w  #39, %d0
fe_clear_vsram:
        move.w  #0, (%a1)
        dbra    %d0, fe_clear_vsram
        move.w  #0x8144, (%a0)          | display on
        move.b  #0x40, FE_PAD1_CTRL     | TH is an output
        move.b  #0x40, FE_PAD1_DATA     | TH high: C B R L D U
fe_loop:
        move.b  FE_PAD1_DATA, %d0
        move.w  #0x000E, %d1            | red
        btst    #4, %d0                 | B held reads 0
        bne.s   fe_set
        move.w  #0x0E00, %d1            | blue
fe_set:
        move.l  #0xC0000000, (%a0)      | CRAM write at 0
        move.w  %d1, (%a1)
        bra.s   fe_loop

fe_exception:
        rte

        .org    0x3FFE                  | a 16 KB image
        .word   0
