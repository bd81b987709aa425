| The 68000 hands the Z80 its program and its bus; the Z80 writes work RAM
| through its bank window. Results in work RAM (offsets from 0xFF0000):
|   0x00  word read of 0xA11100 while the 68000 holds the bus (0)
|   0x02  the same while the Z80 has it (0x100)
|   0x04  byte read of 0xA00000 while the Z80 has the bus (0)
|   0x05  the same while the 68000 holds it (Z80 RAM byte 0, 0xC3)
|   0x06  byte read of 0xA11100 while the Z80 has the bus (1)
|   0x07  the same while the 68000 holds it (0)
|   0x10-0x14  Z80 RAM 0x1F00-0x1F04 (ROM 0x100, 0x101, work RAM 0xFF8003,
|              ROM 0x8000, done mark 0xA5)
|   0x20-0x23  Z80 loop and interrupt counters (little-endian) when the bus
|              is first taken back
|   0x30-0x33  the counters after the bus was held for two more frames
|   0x40-0x43  the counters after two frames with the bus released
|   0x50  byte read back at 0xA01F30 after a write of 0x42 there
|   0x60  frames waited by the 68000 (word)
| and 0xFF8000-0xFF800F = 0x50-0x5F written by the Z80.
        .macro  gen_name
        .ascii  "TOLVANE Z80 BUS AND BANK WINDOW                 "
        .endm
        .include "genesis.inc"

        .equ    R, GEN_RAM

gen_start:
        move.w  #0x2700, %sr
        lea     R, %a5
        GEN_VDP_REG 1, 0x04
        move.w  #0x100, GEN_Z80_BUSREQ
        move.w  GEN_Z80_BUSREQ, 0x00(%a5)
        move.b  GEN_Z80_BUSREQ, 0x07(%a5)
        lea     gen_z80_code, %a0
        lea     GEN_Z80_RAM, %a1
        move.w  #gen_z80_end - gen_z80_code - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.b  GEN_Z80_RAM, 0x05(%a5)
        move.w  #0, GEN_Z80_RESET
        move.w  #0x100, GEN_Z80_RESET
        move.w  #0, GEN_Z80_BUSREQ              | the Z80 runs from here
        move.w  GEN_Z80_BUSREQ, 0x02(%a5)
        move.b  GEN_Z80_BUSREQ, 0x06(%a5)
        move.b  GEN_Z80_RAM, 0x04(%a5)

        moveq   #3, %d7
        bsr     gen_wait_frames
        move.w  #0x100, GEN_Z80_BUSREQ          | take the bus back
        lea     GEN_Z80_RAM + 0x1F00, %a0
        lea     0x10(%a5), %a1
        moveq   #4, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        lea     0x20(%a5), %a1
        bsr     gen_copy_counters
        moveq   #2, %d7
        bsr     gen_wait_frames                 | two frames with the bus held
        lea     0x30(%a5), %a1
        bsr     gen_copy_counters
        move.w  #0, GEN_Z80_BUSREQ
        moveq   #2, %d7
        bsr     gen_wait_frames                 | two frames with the Z80 running
        move.w  #0x100, GEN_Z80_BUSREQ
        lea     0x40(%a5), %a1
        bsr     gen_copy_counters
        move.b  #0x42, GEN_Z80_RAM + 0x1F30
        move.b  GEN_Z80_RAM + 0x1F30, 0x50(%a5)
        move.w  #0, GEN_Z80_BUSREQ
gen_idle:
        moveq   #1, %d7
        bsr     gen_wait_frames
        bra.s   gen_idle

| Copies the Z80's counters at 0x1F10 and 0x1F20 to (a1).
gen_copy_counters:
        move.b  GEN_Z80_RAM + 0x1F10, (%a1)+
        move.b  GEN_Z80_RAM + 0x1F11, (%a1)+
        move.b  GEN_Z80_RAM + 0x1F20, (%a1)+
        move.b  GEN_Z80_RAM + 0x1F21, (%a1)+
        rts

| Waits for d7 frame starts (the end of a vertical blank).
gen_wait_frames:
1:      move.w  GEN_VDP_CTRL, %d0
        btst    #2, %d0
        beq.s   1b
2:      move.w  GEN_VDP_CTRL, %d0
        btst    #2, %d0
        bne.s   2b
        addq.w  #1, 0x60(%a5)
        subq.w  #1, %d7
        bne.s   1b
        rts

gen_vint:
gen_hint:
gen_exception:
        rte

gen_z80_code:
        .incbin "gen_z80.z80.bin"
gen_z80_end:
        .even
        .org    0x8000
        .byte   0x77
        .even
