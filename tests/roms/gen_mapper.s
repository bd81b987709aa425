| The ROM bank mapper, switched on by the header name. A 1.5 MB image whose
| 512 KB banks start with the words 0x0100 (the stack vector), 0x1111 and
| 0x2222. Results in work RAM (words at offsets from 0xFF0000):
|   0x00  0x080000 before any bank write (0x1111)
|   0x02  0x080000 after bank 2 was selected for window 1 (0x2222)
|   0x04  the same after bank 5, which lies past the image (0x2222)
|   0x06  the same after a byte write to 0xA130F1, no window (0x2222)
|   0x08  0x100000 after bank 0 was selected for window 2 (0x0100)
|   0x0A  0x000000, never switched (0x0100)
|   0x0C  0xAA55 once done
        .macro  gen_name
        .ascii  "SUPER STREET FIGHTER2 The New Challengers       "
        .endm
        .include "genesis.inc"

        .equ    R, GEN_RAM

gen_start:
        move.w  #0x2700, %sr
        lea     R, %a5
        move.w  0x080000, 0x00(%a5)
        move.b  #2, 0xA130F3
        move.w  0x080000, 0x02(%a5)
        move.b  #5, 0xA130F3
        move.w  0x080000, 0x04(%a5)
        move.b  #1, 0xA130F1
        move.w  0x080000, 0x06(%a5)
        move.b  #0, 0xA130F5
        move.w  0x100000, 0x08(%a5)
        move.w  0x000000, 0x0A(%a5)
        move.w  #0xAA55, 0x0C(%a5)
1:      bra.s   1b

gen_vint:
gen_hint:
gen_exception:
        rte

        .org    0x080000
        .word   0x1111
        .org    0x100000
        .word   0x2222
        .org    0x17FFFE
        .word   0xFFFF
