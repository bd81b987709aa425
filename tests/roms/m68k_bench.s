| Instruction mix for the 68000 kit benchmark: table reads from ROM, work RAM
| reads and writes, arithmetic, shifts, compares, branches, a subroutine with
| MOVEM, and a counter of finished rounds at 0xFF1000. Every round executes
| the same instructions, so the rounds measure instructions exactly.
        .text
        .long   0x00FFFE00              | initial stack pointer
        .long   start                   | initial program counter
        .fill   0x200 - 8, 1, 0

start:
        moveq   #0, %d7
        moveq   #0, %d2
        moveq   #0, %d3
        moveq   #0, %d5
round:
        lea     0xFF0000, %a0
        lea     table(%pc), %a1
        move.w  #63, %d0
inner:
        move.w  (%a1)+, %d1
        add.w   %d1, %d2
        move.w  %d2, (%a0)+
        lsl.w   #2, %d1
        eor.w   %d1, %d3
        btst    #0, %d0
        beq.s   1f
        sub.w   #0x1000, %d2
        addq.w  #1, %d3
1:      cmp.w   %d3, %d2
        dbra    %d0, inner
        lea     -128(%a0), %a0
        bsr.s   mixer
        move.l  (%a0), %d4
        add.l   %d4, %d5
        addq.l  #1, %d7
        move.l  %d7, 0xFF1000
        bra.s   round

mixer:
        movem.l %d0-%d3, -(%sp)
        moveq   #15, %d0
2:      move.b  (%a0,%d0.w), %d1
        add.b   %d1, %d5
        ror.l   #3, %d5
        dbra    %d0, 2b
        muls    #3, %d5
        and.l   #0x00FFFFFF, %d5
        movem.l (%sp)+, %d0-%d3
        rts

        .balign 2
table:
        .irp    v, 0x1234, 0x0F0F, 0x7777, 0x0001, 0x8000, 0x4321, 0x00FF, 0x1111
        .word   \v, \v + 1, \v + 2, \v + 3, \v + 4, \v + 5, \v + 6, \v + 7
        .endr
