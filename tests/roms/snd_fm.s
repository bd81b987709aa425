| Sound test cartridge: the Z80 plays an FM sine tone of 262.9 Hz.
        .include "snd_boot.inc"
        .even
snd_z80_start:
        .incbin "snd_fm.z80.bin"
snd_z80_end:
        .even
