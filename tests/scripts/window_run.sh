#!/usr/bin/env bash
# Real-window test of the desktop program under Xvfb: the splash shows, a
# cartridge loaded through File > Load Rom and the file dialog plays in the
# window in its known colours (red; blue while S, pad 1's B, is held), the
# title reads "Tolvane .52 NNN FPS FS:n (x:y)", F2 turns the picture grey,
# Esc ends the run, the same for a zipped cartridge (extracted next to the
# program and deleted after the run), and File > Exit ends with status 0.
# Usage: window_run.sh <build-dir>   (TOLVANE_SCREEN_DEPTH: the screen's depth, 24 by default)
set -uo pipefail
build=$(cd "$1" && pwd)
program="$build/tolvane"
rom="$build/roms/fe_color.bin"

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it)"
    exit 0
fi
for tool in xdotool import zip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
magick_convert=/usr/bin/convert
[ -x "$magick_convert" ] || magick_convert=$(command -v convert-im6.q16 || command -v convert)
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }
[ -f "$rom" ] || { echo "FAIL: no test cartridge at $rom"; exit 1; }

work=$(mktemp -d /tmp/tolvane-window-XXXXXX)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    shot "$work/failure-$failures.png"
    cp "$work/failure-$failures.png" "$build/window_run-failure-$failures.png" 2>/dev/null
}

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "1024x768x${TOLVANE_SCREEN_DEPTH:-24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy
# GTK's own allocations are no concern of this test.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

shot() { import -window root "$1" 2>/dev/null; }
# Prints "r g b" of the pixel at x y of a screenshot.
pixel() {
    "$magick_convert" "$1" -crop "1x1+$2+$3" -depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:
}
# near R G B tolerance r g b
near() {
    local d
    [ $# -eq 7 ] || return 1  # no colour read (a screenshot failed)
    for i in 0 1 2; do
        local want=${@:$((i + 1)):1} got=${@:$((i + 5)):1}
        d=$((want - got))
        [ ${d#-} -le "$4" ] || return 1
    done
    return 0
}
wait_for() {  # seconds command...
    local limit=$1
    shift
    for _ in $(seq $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
main_window() { xdotool search --onlyvisible --name '^Tolvane \.52' 2>/dev/null | head -1; }
dialog_window() { xdotool search --onlyvisible --name '^Open a ROM image$' 2>/dev/null | head -1; }
title() { xdotool getwindowname "$(main_window)" 2>/dev/null; }
title_is_running() { title | grep -Eq '^Tolvane \.52 [0-9]{3} FPS FS:[0-9]+ \([0-9]+:[0-9]+\)$'; }
has_dialog() { [ -n "$(dialog_window)" ]; }
# A run shows a picture; without one the window is black (the title keeps
# its last text after a run).
picture_shown() {
    local c
    ! has_dialog && c=$(picture_colour) && ! near 0 0 0 8 $c
}
focus_main() { xdotool windowfocus --sync "$(main_window)" 2>/dev/null; }
# Sets X, Y, WIDTH and HEIGHT from a window's geometry; fails when the window
# is gone (windows come and go: the splash, the dialog, full screen).
geometry_of() {
    local shell
    [ -n "$1" ] || return 1
    shell=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    X="" Y="" WIDTH="" HEIGHT=""
    eval "$shell"
    [ -n "$X" ] && [ -n "$Y" ] && [ -n "$WIDTH" ] && [ -n "$HEIGHT" ]
}
# The colour at the middle of the picture area; fails when there is no
# main window to look at.
picture_colour() {
    local X Y WIDTH HEIGHT
    geometry_of "$(main_window)" || return 1
    shot "$work/now.png"
    pixel "$work/now.png" $((X + WIDTH / 2)) $((Y + HEIGHT / 2 + 10))
}
picture_near() {
    local c
    c=$(picture_colour) && near "$1" "$2" "$3" "$4" $c
}

load_through_dialog() {  # path
    for attempt in 1 2 3; do
        focus_main
        xdotool key alt+f
        sleep 0.4
        xdotool key l
        wait_for 10 has_dialog && break
        xdotool key Escape
    done
    has_dialog || { fail "File > Load Rom opened no dialog"; return 1; }
    for attempt in 1 2 3; do
        sleep 0.5
        xdotool windowfocus --sync "$(dialog_window)" 2>/dev/null
        xdotool key ctrl+a
        xdotool type --delay 15 "$1"
        sleep 0.8
        # A completion popup over the name field takes the keys: close it
        # first, then Enter takes the name.
        for key in Return alt+o; do
            if [ -n "$(xdotool search --onlyvisible --name '^tolvane$' 2>/dev/null)" ]; then
                xdotool key Escape
                sleep 0.4
            fi
            has_dialog && xdotool key "$key"
            wait_for 5 picture_shown && return 0
        done
        has_dialog || break
    done
    fail "no run after choosing $1 (title: $(title), picture: $(picture_colour))"
    return 1
}

check_run() {  # label
    local label=$1
    title_is_running || fail "$label: title '$(title)' does not have the run form"
    wait_for 10 picture_near 224 0 0 40 || fail "$label: the picture is not red: $(picture_colour)"
    focus_main
    xdotool keydown s
    wait_for 5 picture_near 0 0 224 40 || fail "$label: holding S (pad B) did not turn it blue: $(picture_colour)"
    xdotool keyup s
    wait_for 5 picture_near 224 0 0 40 || fail "$label: releasing S did not bring red back: $(picture_colour)"
    xdotool key F2
    grey() {
        local c
        c=$(picture_colour) || return 1
        set -- $c
        [ $# -eq 3 ] && [ "$1" -gt 20 ] && near "$1" "$1" "$1" 12 "$1" "$2" "$3"
    }
    wait_for 5 grey || fail "$label: F2 did not turn the picture grey: $(picture_colour)"
    xdotool key F2
    wait_for 5 picture_near 224 0 0 40 || fail "$label: a second F2 did not restore the colours"
    sleep 2.2
    echo "$label: title after 2 s: $(title)"
    title_is_running || fail "$label: title $(title) does not have the run form"
    # Paced to the console's 60 frames a second (an unpaced loop shows hundreds).
    local fps
    fps=$(title | sed -E 's/^Tolvane \.52 0*([0-9]+) FPS.*/\1/')
    [ "$fps" -ge 20 ] && [ "$fps" -le 65 ] || fail "$label: $fps frames a second, not about 60"
    xdotool key Escape
    wait_for 5 picture_near 0 0 0 8 || fail "$label: Esc did not end the run: $(picture_colour)"
}

# Start the program from the work folder (a zip is extracted there).
cp "$rom" "$work/FeColour.BIN"
(cd "$work" && zip -q -j Pack.ZIP FeColour.BIN && mv FeColour.BIN Direct.BIN)
(cd "$work" && exec "$program" >"$work/program.log" 2>&1) &
program_pid=$!

# The splash: the middle half of the screen shows the splash picture (a blue
# field framed in gold), before the main window is left alone.
splash_seen=0
for _ in $(seq 30); do
    shot "$work/splash.png"
    if near 24 40 104 12 $(pixel "$work/splash.png" 300 240) &&
        near 255 200 40 40 $(pixel "$work/splash.png" 264 202); then
        splash_seen=1
        break
    fi
    sleep 0.1
done
[ $splash_seen -eq 1 ] || fail "the splash did not show: $(pixel "$work/splash.png" 300 240)"
# The splash goes after two seconds; the 330 x 267 window stays.
gone() { shot "$work/after.png"; near 0 0 0 8 $(pixel "$work/after.png" 600 400); }
wait_for 10 gone || fail "the splash did not go away"
[ "$(title)" = "Tolvane .52" ] || fail "main window title is '$(title)'"
# The idle program waits for messages instead of polling: little processor time.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
before=$(cpu_ticks)
sleep 2
after=$(cpu_ticks)
idle_ticks=$((after - before))
echo "idle: $idle_ticks clock ticks in 2 s"
[ "$idle_ticks" -le $(( $(getconf CLK_TCK) * 2 / 5 )) ] || fail "the idle program used $idle_ticks ticks in 2 s"

# Alt+Enter: the picture fills the screen (a 320 x 240 display scaled with
# its aspect kept: the picture's 224 lines from the top), then back to a
# 330 x 267 window that goes on showing it.
check_fullscreen() {
    focus_main
    xdotool keydown alt key Return keyup alt
    full() {
        local X Y WIDTH HEIGHT
        geometry_of "$(main_window)" || return 1
        [ "$WIDTH" -eq 1024 ] && [ "$HEIGHT" -eq 768 ] || return 1
        shot "$work/full.png"
        near 224 0 0 40 $(pixel "$work/full.png" 512 100) && near 224 0 0 40 $(pixel "$work/full.png" 20 700) &&
            near 0 0 0 8 $(pixel "$work/full.png" 512 760)
    }
    wait_for 10 full || fail "Alt+Enter did not show the picture full screen"
    focus_main
    xdotool keydown alt key Return keyup alt
    windowed() {
        local X Y WIDTH HEIGHT
        geometry_of "$(main_window)" || return 1
        [ "$WIDTH" -eq 330 ] && [ "$HEIGHT" -eq 267 ] && picture_near 224 0 0 40
    }
    wait_for 10 windowed || fail "a second Alt+Enter did not bring the window back"
}

load_through_dialog "$work/Direct.BIN" && check_fullscreen && check_run "cartridge"

load_through_dialog "$work/Pack.ZIP" && {
    [ -f "$work/FeColour.BIN" ] || fail "the zip entry was not extracted into the current folder"
    check_run "zipped cartridge"
    wait_for 5 test ! -e "$work/FeColour.BIN" || fail "the extracted file was not deleted after the run"
}

# File > Exit ends the program with status 0.
for attempt in 1 2 3; do
    focus_main
    xdotool key alt+f
    sleep 0.4
    xdotool key x
    wait_for 5 bash -c "! kill -0 $program_pid 2>/dev/null" && break
done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "File > Exit did not end the program"
else
    wait "$program_pid"
    status=$?
    program_pid=""
    [ $status -eq 0 ] || fail "the program ended with status $status"
fi

if [ $failures -ne 0 ]; then
    echo "--- program output"
    grep -v '^ALSA' "$work/program.log" | tail -20
    echo "window_run: $failures check(s) failed"
    exit 1
fi
echo "window_run: all checks passed"
