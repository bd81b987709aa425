| Picture test: sprites over a window. The window covers rows 0-4 (lines
| 0-39) in white, its column 20 (x 160-167) with high priority. A low red
| sprite at (40, 16), one cell, shows over the window; a high green one at
| (100, 16) too; a low red sprite at (160, 16) is hidden by the high window
| column. Below the window the backdrop (blue) shows.
        .macro  pic_name
        .ascii  "PIC SPRITES OVER A WINDOW                       "
        .endm
        .include "pic.inc"

pic_main:
        PIC_CRAM 0
        move.w  #0x0E00, (%a1)          | 0: blue backdrop
        move.w  #0x000E, (%a1)          | 1: red
        move.w  #0x00E0, (%a1)          | 2: green
        move.w  #0x0EEE, (%a1)          | 3: white
        PIC_SOLID_PATTERN 1, 1
        PIC_SOLID_PATTERN 2, 2
        PIC_SOLID_PATTERN 3, 3
        PIC_VRAM PIC_WINDOW
        PIC_FILL 0x0003, 5 * 64         | rows 0-4 of the 64-entry window table
        moveq   #4, %d2
        move.l  #((0x4000 + ((PIC_WINDOW + 40) & 0x3FFF)) << 16) + ((PIC_WINDOW + 40) >> 14), %d3
pic_high_column:
        move.l  %d3, (%a0)              | column 20 of the row
        move.w  #0x8003, (%a1)
        add.l   #128 << 16, %d3         | next row: 128 bytes on
        dbra    %d2, pic_high_column
        PIC_SPRITE 0, 40, 16, 1, 1, 1, 0x0001
        PIC_SPRITE 1, 100, 16, 1, 1, 2, 0x8002
        PIC_SPRITE 2, 160, 16, 1, 1, 0, 0x0001
        PIC_REG 18, 0x05                | window at the top, rows 0-4
        PIC_DISPLAY_ON
pic_idle:
        bra.s   pic_idle
