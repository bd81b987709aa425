| Cycle budgets of the frame. The 68000 loads the Z80 counting loop,
| releases the Z80, then counts in D0 with a loop of two 8-cycle
| instructions, so every slice (40, 448, 488 cycles) ends on an instruction
| boundary: D0 grows by 127856 / 16 = 7991 per frame. The Z80 counts in DE
| with a 16 T-state loop: 133914 / 16 per frame.
        .macro  gen_name
        .ascii  "TOLVANE CYCLE BUDGETS                           "
        .endm
        .include "genesis.inc"

gen_start:
        move.w  #0x2700, %sr
        move.w  #0x100, GEN_Z80_BUSREQ      | hold the bus (already held at start)
        move.w  #0, GEN_Z80_RESET           | hold the Z80 in reset
        lea     gen_z80_code, %a0
        lea     GEN_Z80_RAM, %a1
        move.w  #gen_z80_end - gen_z80_code - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0x100, GEN_Z80_RESET       | end the reset
        move.w  #0, GEN_Z80_RESET           | reset again: PC 0
        move.w  #0x100, GEN_Z80_RESET
        move.w  #0, GEN_Z80_BUSREQ          | release the bus: the Z80 runs
        moveq   #0, %d0
        lea     gen_count, %a0
gen_count:
        addq.l  #1, %d0                     | 8 cycles
        jmp     (%a0)                       | 8 cycles

gen_vint:
gen_hint:
gen_exception:
        rte

gen_z80_code:
        .incbin "gen_cycles.z80.bin"
gen_z80_end:
        .even
