#!/bin/bash
# Runs the picture test cartridges through the headless runner, keeps one
# frame of each as PNG and checks known colours at known pixels.
#   bash render_pictures.sh BUILD_DIR
set -u
build=${1:?build folder}
runner=$build/runner
roms=$build/roms
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

for tool in "$runner" ; do
    [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
done
command -v convert >/dev/null || { echo "ImageMagick convert is missing"; exit 1; }

# pixel FILE X Y -> RRGGBB
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}

expect() {  # FILE X Y RRGGBB WHAT
    local got
    got=$(pixel "$1" "$2" "$3")
    checks=$((checks + 1))
    if [ "${got^^}" != "${4^^}" ]; then
        echo "FAIL $(basename "$1") ($2,$3) $5: expected $4, got ${got:-nothing}"
        failures=$((failures + 1))
    fi
}

shoot() {  # NAME -> PNG of frame 29 (the set-up takes a few frames)
    local out=$work/$1.png
    if ! "$runner" --quiet --frames 30 --png "29:$out" "$roms/$1.bin"; then
        echo "FAIL runner on $1"
        failures=$((failures + 1))
    fi
    echo "$out"
}

f=$(shoot pic_scroll)
if [ -f "$f" ]; then
    size=$(identify -format '%wx%h' "$f")
    checks=$((checks + 1))
    [ "$size" = 320x224 ] || { echo "FAIL pic_scroll size $size"; failures=$((failures + 1)); }
    expect "$f" 20 16 E00000 "plane A cell moved right 20, down 16 (left top)"
    expect "$f" 27 23 E00000 "plane A cell (right bottom)"
    expect "$f" 19 16 0000E0 "backdrop left of the plane A cell"
    expect "$f" 28 20 0000E0 "backdrop right of the plane A cell"
    expect "$f" 20 15 0000E0 "backdrop above the plane A cell"
    expect "$f" 100 8 00E000 "plane B cell moved right 100, up 8"
    expect "$f" 107 15 00E000 "plane B cell (right bottom)"
    expect "$f" 100 16 0000E0 "below the plane B cell"
    expect "$f" 0 0 0000E0 "backdrop"
    expect "$f" 319 223 0000E0 "backdrop, last pixel"
fi

f=$(shoot pic_window)
if [ -f "$f" ]; then
    expect "$f" 0 0 E0E0E0 "window top left"
    expect "$f" 319 39 E0E0E0 "window last line"
    expect "$f" 0 40 0000E0 "backdrop below the window"
    expect "$f" 40 16 E00000 "low sprite over the low window"
    expect "$f" 47 23 E00000 "low sprite, last pixel"
    expect "$f" 48 16 E0E0E0 "window right of the sprite"
    expect "$f" 100 16 00E000 "high sprite over the window"
    expect "$f" 163 20 E0E0E0 "high window column hides the low sprite"
fi

f=$(shoot pic_shadow)
if [ -f "$f" ]; then
    expect "$f" 10 10 303030 "low plane B shadowed"
    expect "$f" 90 10 606060 "high plane B at normal intensity"
    expect "$f" 79 100 303030 "column 9 still low"
    expect "$f" 160 100 303030 "column 20 low again"
    expect "$f" 200 50 E0E0E0 "operator 0x3E lifts shadow to highlight"
    expect "$f" 100 50 303030 "operator 0x3E shadows the high plane"
    expect "$f" 240 50 303030 "operator 0x3F keeps the shadow"
    expect "$f" 280 50 700000 "low red sprite shadowed"
    expect "$f" 120 50 E00000 "high red sprite unshadowed"
    expect "$f" 200 56 303030 "below the operator sprite"
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
