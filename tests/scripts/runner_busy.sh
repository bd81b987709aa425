#!/bin/bash
# The headless runner runs the busy test cartridge for 10000 frames with a
# pad script and dumps, and reports error boxes with a non-zero status.
set -u
build="$1"
runner="$build/runner"
rom="$build/roms/gen_busy.bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runner_busy: $*" >&2; exit 1; }

# Byte at an offset of a dump, as two hex digits.
byte() { od -An -tx1 -j "$2" -N 1 "$1" | tr -d ' \n'; }
word() { od -An -tx1 -j "$2" -N 2 "$1" | tr -d ' \n'; }

# Start and A from the command line, B and Right from a script file.
printf '# held to the end\n\n9995-9999:B+Right\n' >"$work/pad.txt"
out=$("$runner" --frames 10000 --frame-skip 4 --pad 9995-9999:Start+A --pad-file "$work/pad.txt" \
      --dump-ram "$work/ram.bin" --dump-vram "$work/vram.bin" --dump-z80-ram "$work/z80.bin" \
      "$rom" 2>"$work/err") || fail "runner failed: $(cat "$work/err")"
echo "$out"
grep -qx "frames: 10000" <<<"$out" || fail "frame count missing"
grep -q "^fps: " <<<"$out" || fail "fps missing"
[ "$(stat -c %s "$work/ram.bin")" = 65536 ] || fail "work RAM dump size"
[ "$(stat -c %s "$work/vram.bin")" = 65536 ] || fail "VRAM dump size"
[ "$(stat -c %s "$work/z80.bin")" = 8192 ] || fail "Z80 RAM dump size"

# One V-interrupt per frame from the first frame on (10000 = 0x2710); the
# main loop saw each frame's blank (it starts within the first frame).
vints=$(word "$work/ram.bin" 2)
[ "$vints" = 2710 ] || fail "V-interrupts: $vints"
frames=$((16#$(word "$work/ram.bin" 0)))
[ "$frames" -ge 9999 ] && [ "$frames" -le 10000 ] || fail "frames seen: $frames"
# Taken at line 224 in H40: 0xE093.
[ "$(word "$work/ram.bin" 4)" = e093 ] || fail "H/V in the V-interrupt: $(word "$work/ram.bin" 4)"
# Pad 1 with Start, A, B and Right held: TH high 0x67, TH low 0x07.
[ "$(byte "$work/ram.bin" 7)" = 67 ] || fail "pad TH high: $(byte "$work/ram.bin" 7)"
[ "$(byte "$work/ram.bin" 9)" = 07 ] || fail "pad TH low: $(byte "$work/ram.bin" 9)"
# Tiles moved by DMA from ROM to VRAM 0x0020, a plane row written at 0xC000.
[ "$(od -An -tx1 -j 32 -N 8 "$work/vram.bin" | tr -d ' \n')" = 1111222233334444 ] || fail "tiles"
[ "$(word "$work/vram.bin" $((0xC000)))" = 0001 ] || fail "plane row"
# The Z80 ran and took its interrupts (counters at 0x1F10 and 0x1F20).
[ "$(word "$work/z80.bin" $((0x1F20)))" != 0000 ] || fail "Z80 interrupts"

# Error boxes end the runner with their message.
if "$runner" --frames 1 "$work/missing.bin" 2>"$work/err"; then fail "missing file accepted"; fi
grep -q "File could not be opened" "$work/err" || fail "no message: $(cat "$work/err")"
echo data >"$work/cartridge.txt"
if "$runner" --frames 1 "$work/cartridge.txt" 2>"$work/err"; then fail "bad name accepted"; fi
grep -q "Unrecognized ROM format" "$work/err" || fail "no format message: $(cat "$work/err")"
# A 32X image is detected as such and refused.
{ head -c 256 /dev/zero; printf 'SEGA 32X'; head -c 760 /dev/zero; } >"$work/game.32x"
if "$runner" --frames 1 "$work/game.32x" 2>"$work/err"; then fail "32X image accepted"; fi
grep -q "Unknown system type (config.system = 3)" "$work/err" || fail "no 32X message: $(cat "$work/err")"
# A bad command line is status 2.
"$runner" --frames x "$rom" 2>/dev/null
[ $? = 2 ] || fail "bad option status"
"$runner" --pad 5:Turbo "$rom" 2>/dev/null
[ $? = 2 ] || fail "bad button status"
echo "7:Up+" >"$work/badpad.txt"
"$runner" --pad-file "$work/badpad.txt" "$rom" 2>/dev/null
[ $? = 2 ] || fail "bad pad file status"
echo "runner_busy: ok"
