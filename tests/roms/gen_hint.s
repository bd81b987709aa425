| H-interrupts (when the machine's H-interrupt gate is open) on every third
| visible line with register 10 = 2. The H-interrupt handler appends the V
| counter and the status word's low byte to a list at 0xFF0100 (two bytes
| per entry); the V-interrupt handler stores the entry count of the frame
| at 0xFF0000 (word), copies the list to 0xFF0400 and starts a new list.
        .macro  gen_name
        .ascii  "TOLVANE H-INTERRUPT LINES                       "
        .endm
        .include "genesis.inc"

gen_start:
        move.w  #0x2700, %sr
        lea     0xFF0100, %a6
        move.w  #0, 0xFF0000
        GEN_VDP_REG 10, 2
        GEN_VDP_REG 0, 0x14                     | H-interrupt on
        GEN_VDP_REG 1, 0x24                     | V-interrupt on
        move.w  #0x2000, %sr
1:      bra.s   1b

gen_hint:
        move.b  GEN_VDP_HV, (%a6)+
        move.b  GEN_VDP_CTRL + 1, (%a6)+
        rte

gen_vint:
        movem.l %d0/%a0-%a1, -(%sp)
        move.l  %a6, %d0
        sub.l   #0xFF0100, %d0
        lsr.w   #1, %d0
        move.w  %d0, 0xFF0000
        lea     0xFF0100, %a0
        lea     0xFF0400, %a1
        move.w  #127, %d0
2:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 2b
        lea     0xFF0100, %a6
        movem.l (%sp)+, %d0/%a0-%a1
        rte
gen_exception:
        rte
