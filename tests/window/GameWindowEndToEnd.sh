#!/usr/bin/env bash
# The game as a player meets it, on the current X display: choose single
# player, see the window with the traced scene and the game's icon, close it,
# read the exit texts.
#   GameWindowEndToEnd.sh <window_probe> <work dir> <icon dir> <program> [args...]
# The icon dir holds the built icons (<size>x<size>.png). The program may be
# an emulator followed by the program it runs. With
# LUMIVOLLEY_SIMD set, the game must trace with that tracer, or, when the
# processor has no such one, the test is skipped (exit code 77). With
# DESKTOP_ENTRY set to the desktop entry's file (a native Linux program), the
# window's X11 class must be the one the entry's StartupWMClass names.
set -euo pipefail

probe=$1
work=$2
icons=$3
shift 3
source "$(dirname "$0")/../support/EndToEndSupport.sh"

start_game $' 1 x\n' "$@"

# The window may show before its client area has been given its size.
sized=
for _ in $(seq 1 100); do
    xwininfo -id "$window" > geometry.txt
    if grep -q 'Width: 400' geometry.txt && grep -q 'Height: 400' geometry.txt; then
        sized=yes
        break
    fi
    sleep 0.05
done
[ -n "$sized" ] || fail "the window is not 400 x 400: $(grep -E 'Width|Height' geometry.txt | tr '\n' ' ')"

# During its first second the game shows the table standing still: one of the
# screenshots taken then must be exactly the scene traced here.
shown=
for attempt in $(seq 1 10); do
    import -window "$window" -depth 8 "screenshot$attempt.ppm" || fail "no screenshot"
    if "$probe" compare "screenshot$attempt.ppm" 400 400 > "compare$attempt.txt"; then
        shown=yes
        break
    fi
    sleep 0.1
done
[ -n "$shown" ] || fail "no screenshot shows the traced scene (see $work/screenshot*.ppm)"

# The window's icon is the game's own: every picture of it is the built icon
# of its size, the title bar's 16 and the task switcher's 32 pixels among
# them. A Windows program's window takes them from the program's .ico, whose
# pictures are those PNGs.
wait_for 50 "$probe" icon "$window" window-icon- > icon-sizes.txt || fail "the window has no icon"
for size in 16x16 32x32; do
    grep -qx "$size" icon-sizes.txt || fail "the window's icon has no $size picture: $(tr '\n' ' ' < icon-sizes.txt)"
done
while read -r size; do
    [ -f "$icons/$size.png" ] || fail "the window's icon has a $size picture, and the game no icon of that size"
    convert "$icons/$size.png" -alpha on -depth 8 "rgba:built-icon-$size.rgba"
    cmp -s "window-icon-$size.rgba" "built-icon-$size.rgba" || fail "the window's $size picture is not the game's icon"
done < icon-sizes.txt

# A desktop shows the window under the menu entry's name and icon only when
# the class matches (under Wine the window has Wine's class instead).
if [ -n "${DESKTOP_ENTRY:-}" ]; then
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$DESKTOP_ENTRY")
    [ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
    shown_class=$(xprop -id "$window" WM_CLASS)
    [ "$shown_class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
        fail "the window's class is not the desktop entry's $wm_class: $shown_class"
fi

close_and_wait
expected_start=$'Setting up...\n\nGame mode:\n 1. Single player.\n 2. Multiplayer.\nStarting game in 1s!\nRunning...'
[ "$(head -n 7 transcript.txt)" = "$expected_start" ] || fail "unexpected start of the transcript"
check_exit_texts
grep -q '^Frame Update - .\\main' _profile.txt || fail "_profile.txt has no frame statistics"
if [ -n "${LUMIVOLLEY_SIMD:-}" ]; then
    if grep -q 'names no tracer this processor runs' transcript.txt; then
        echo "skipped: this processor has no $LUMIVOLLEY_SIMD tracer"
        exit 77
    fi
    case $LUMIVOLLEY_SIMD in
        avx512) description=AVX-512 ;;
        avx2) description=AVX2 ;;
        sse2) description=SSE2 ;;
        *) description=$LUMIVOLLEY_SIMD ;;
    esac
    grep -q "^Pixel tracer: $description," _profile.txt || fail "_profile.txt does not name the $description tracer"
fi
echo "ok"
