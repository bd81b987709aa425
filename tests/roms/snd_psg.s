| Sound test cartridge: the Z80 plays a tone-generator square wave of 440.4 Hz.
        .include "snd_boot.inc"
        .even
snd_z80_start:
        .incbin "snd_psg.z80.bin"
snd_z80_end:
        .even
