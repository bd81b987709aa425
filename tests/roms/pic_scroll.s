| Picture test: both planes scrolled. Backdrop blue; plane A's red cell at
| plane (0, 0) is moved right 20 and down 16 pixels; plane B's green cell at
| plane (0, 2) is moved right 100 and up 8 pixels, so it shows at x 100-107,
| lines 8-15. The red cell shows at x 20-27, lines 16-23.
        .macro  pic_name
        .ascii  "PIC SCROLLED PLANES                             "
        .endm
        .include "pic.inc"

pic_main:
        PIC_CRAM 0
        move.w  #0x0E00, (%a1)          | 0: blue backdrop
        move.w  #0x000E, (%a1)          | 1: red
        move.w  #0x00E0, (%a1)          | 2: green
        PIC_SOLID_PATTERN 1, 1
        PIC_SOLID_PATTERN 2, 2
        PIC_VRAM PIC_PLANE_A
        move.w  #0x0001, (%a1)          | plane A (0, 0): pattern 1
        PIC_VRAM PIC_PLANE_B + 2 * 64 * 2
        move.w  #0x0002, (%a1)          | plane B (0, 2): pattern 2
        PIC_VRAM PIC_HSCROLL
        move.w  #20, (%a1)              | plane A right 20
        move.w  #100, (%a1)             | plane B right 100
        PIC_VSRAM 0
        move.w  #0x3F0, (%a1)           | plane A: -16, down 16
        move.w  #8, (%a1)               | plane B: up 8
        PIC_DISPLAY_ON
pic_idle:
        bra.s   pic_idle
