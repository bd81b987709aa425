| Picture test: a shadowed scene. Shadow/highlight mode on; plane B grey
| (CRAM 1 = 0x666: 96 per component) everywhere, low priority (shadowed to
| 48) except columns 10-19 (x 80-159), high (96). Sprites on lines 48-55:
| operator 0x3E at x 200 (low) lifts the shadow to highlight (224); operator
| 0x3E at x 100 (high) shadows the high plane (48); operator 0x3F at x 240
| (low) keeps the shadow (48); a low red sprite at x 280 is shadowed (112, 0,
| 0); a high red sprite at x 120 is not (224, 0, 0).
        .macro  pic_name
        .ascii  "PIC SHADOWED SCENE                              "
        .endm
        .include "pic.inc"

pic_main:
        PIC_CRAM 0
        move.w  #0x0E00, (%a1)          | 0: blue backdrop
        move.w  #0x0666, (%a1)          | 1: grey
        move.w  #0x000E, (%a1)          | 2: red
        PIC_CRAM 0x7C
        move.w  #0x00E0, (%a1)          | palette 3, 14: green if painted
        move.w  #0x00E0, (%a1)          | palette 3, 15: green if painted
        PIC_SOLID_PATTERN 1, 1
        PIC_SOLID_PATTERN 2, 2
        PIC_SOLID_PATTERN 4, 14
        PIC_SOLID_PATTERN 5, 15
        PIC_VRAM PIC_PLANE_B
        PIC_FILL 0x0001, 64 * 32
        moveq   #27, %d2
        move.l  #((0x4000 + ((PIC_PLANE_B + 20) & 0x3FFF)) << 16) + ((PIC_PLANE_B + 20) >> 14), %d3
pic_high_columns:
        move.l  %d3, (%a0)              | columns 10-19 of the row
        PIC_FILL 0x8001, 10
        add.l   #128 << 16, %d3
        dbra    %d2, pic_high_columns
        PIC_SPRITE 0, 200, 48, 1, 1, 1, 0x6004
        PIC_SPRITE 1, 100, 48, 1, 1, 2, 0xE004
        PIC_SPRITE 2, 240, 48, 1, 1, 3, 0x6005
        PIC_SPRITE 3, 280, 48, 1, 1, 4, 0x0002
        PIC_SPRITE 4, 120, 48, 1, 1, 0, 0x8002
        PIC_REG 12, 0x89
        PIC_DISPLAY_ON
pic_idle:
        bra.s   pic_idle
