| A 128 KB Sega CD "BIOS" whose main 68000 only counts: D0 grows by one
| per 16 cycles (two 8-cycle instructions), so a frame's main budget of
| 127856 cycles adds 7991. The sub 68000 stays held until a test releases
| it; tests put their own sub programs into PRG-RAM.
        .text
        .long   0x01000000
        .long   cd_idle_start
        .rept   62
        .long   cd_idle_exception
        .endr

cd_idle_start:
        move.w  #0x2700, %sr
        moveq   #0, %d0
        lea     cd_idle_count, %a0
cd_idle_count:
        addq.l  #1, %d0                 | 8 cycles
        jmp     (%a0)                   | 8 cycles

cd_idle_exception:
        rte

        .org    0x1FFFE
        .word   0
