| A tiny 128 KB Sega CD "BIOS" for the machine tests. The main 68000 loads
| a sub program into PRG-RAM through the 0x020000 window, stores the three
| BIOS entry addresses at 0x5F24 / 0x5F1E / 0x5F18, puts a pattern into
| word RAM, then releases the sub 68000 from reset. The two CPUs then talk
| through the communication bytes; the main CPU writes what it saw into
| work RAM:
|   0xFF0000 word  line-1111 entries the sub counted (1: the CDBIOS entry
|                  was patched to 0xFFFF + RTS after the sub reset)
|   0xFF0002 byte  main byte 0x03 after the reset (return bit: 0x01)
|   0xFF0004 word  main read of word RAM after handing it over (0)
|   0xFF0006 byte  main byte 0x00 after an interrupt request (0)
|   0xFF0008 word  0x600D when the sub took both level-2 interrupts
|   0xFF000A word  the sub's RESET-instruction marker (0x5E5E)
        .equ    CD_COMM_MAIN,   0xA12010
        .equ    CD_COMM_SUB,    0xA12020
        .equ    CD_SUB_COMM_MAIN, 0xFF8010
        .equ    CD_SUB_COMM_SUB,  0xFF8020
        .equ    CD_PRG_WINDOW,  0x020000
        .equ    CD_WORD_RAM,    0x200000
        .equ    CD_RESULT,      0xFF0000

        .text
        .long   0x01000000              | main stack: top of work RAM
        .long   cd_main_start
        .rept   62
        .long   cd_main_exception
        .endr

cd_main_start:
        move.w  #0x2700, %sr
        | The sub bus is held since the start: load the sub program.
        lea     cd_sub_base, %a0
        lea     CD_PRG_WINDOW, %a1
        move.w  #(cd_sub_end - cd_sub_base) / 2 - 1, %d1
1:      move.w  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.l  #cd_sub_cdbios - cd_sub_base, CD_PRG_WINDOW + 0x5F24
        move.l  #cd_sub_cdboot - cd_sub_base, CD_PRG_WINDOW + 0x5F1E
        move.l  #cd_sub_buram - cd_sub_base, CD_PRG_WINDOW + 0x5F18
        | Word RAM is with the main CPU (2M mode) after the start.
        move.w  #0xBEEF, CD_WORD_RAM
        | Release the bus with the reset bit low (a sub reset is asked for),
        | then let the sub CPU run.
        move.b  #0x00, 0xA12001
        move.b  #0x01, 0xA12001
2:      cmp.w   #0x1234, CD_COMM_SUB
        bne.s   2b
        move.w  CD_COMM_SUB + 2, CD_RESULT
        move.b  0xA12003, CD_RESULT + 2
        move.w  CD_COMM_SUB + 12, CD_RESULT + 10
        | A command for the sub CPU.
        move.w  #0x5555, CD_COMM_MAIN
3:      cmp.w   #0xAAAA, CD_COMM_SUB + 4
        bne.s   3b
        | Hand word RAM over to the sub CPU.
        move.b  #0x02, 0xA12003
        move.w  CD_WORD_RAM, CD_RESULT + 4
4:      cmp.w   #0xBEEF, CD_COMM_SUB + 6
        bne.s   4b
        | Two level-2 interrupts for the sub CPU.
        move.b  #0x01, 0xA12000
        move.b  0xA12000, CD_RESULT + 6
5:      cmp.w   #1, CD_COMM_SUB + 8
        bne.s   5b
        move.b  #0x01, 0xA12000
6:      cmp.w   #2, CD_COMM_SUB + 8
        bne.s   6b
        move.w  #0x600D, CD_RESULT + 8
cd_main_done:
        bra.s   cd_main_done

cd_main_exception:
        rte

| The sub program: linked inside this image, run from PRG-RAM address 0, so
| every address in it is taken relative to cd_sub_base.
        .even
cd_sub_base:
        .long   0x00080000              | sub stack: top of PRG-RAM
        .long   cd_sub_start - cd_sub_base
        .rept   9                       | vectors 2-10
        .long   cd_sub_exception - cd_sub_base
        .endr
        .long   cd_sub_line_f - cd_sub_base     | 11: line 1111
        .rept   14                      | vectors 12-25
        .long   cd_sub_exception - cd_sub_base
        .endr
        .long   cd_sub_level2 - cd_sub_base     | 26: level-2 autovector
        .rept   37                      | vectors 27-63
        .long   cd_sub_exception - cd_sub_base
        .endr

cd_sub_start:
        moveq   #0, %d7
        moveq   #0, %d6
        move.b  #0x04, 0xFF8033         | enable the level-2 interrupt
        move.w  #0x2000, %sr            | take interrupts of level 2 and up
        reset                           | stepped over by the machine
        move.w  #0x5E5E, CD_SUB_COMM_SUB + 12
        jsr     cd_sub_cdbios - cd_sub_base
        move.w  %d7, CD_SUB_COMM_SUB + 2
        move.w  #0x1234, CD_SUB_COMM_SUB
1:      cmp.w   #0x5555, CD_SUB_COMM_MAIN
        bne.s   1b
        move.w  #0xAAAA, CD_SUB_COMM_SUB + 4
2:      btst    #1, 0xFF8003            | word RAM handed over?
        beq.s   2b
        move.w  0x080000, CD_SUB_COMM_SUB + 6
3:      bra.s   3b

| A patched entry starts with 0xFFFF: count it and step over the word, so
| the RTS after it returns to the caller.
cd_sub_line_f:
        addq.w  #1, %d7
        addq.l  #2, 2(%sp)
        rte

cd_sub_level2:
        addq.w  #1, %d6
        move.w  %d6, CD_SUB_COMM_SUB + 8
        rte

cd_sub_exception:
        move.w  #0xDEAD, CD_SUB_COMM_SUB + 14
        rte

| Entries as the program holds them: the patch overwrites the first two
| words with 0xFFFF and RTS.
cd_sub_cdbios:
        nop
        nop
        rts
cd_sub_cdboot:
        nop
        nop
        rts
cd_sub_buram:
        nop
        nop
        rts
cd_sub_end:

        .org    0x1FFFE
        .word   0
