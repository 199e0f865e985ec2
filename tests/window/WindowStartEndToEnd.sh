#!/usr/bin/env bash
# The game played from its window alone: keys pressed in the window, nothing
# asked on the console.
#   single:     Enter alone starts a single-player match (the title shows the
#               score); Esc leaves it for the final score on the screen, where
#               Esc quits.
#   network:    two games; one hosts as Ann, the other joins as Bob by
#               127.0.0.1, each by keys alone; both titles show both names and
#               the score; Ann closes her window, and Bob's screen shows the
#               end, from which Enter goes back to the start screen. Run it
#               inside a private network namespace (scripts/in-private-network.sh).
#   screenshot: the start screen's text against a reference picture.
#   WindowStartEndToEnd.sh <case> <window_probe> <work dir> <reference picture> <program> [args...]
set -euo pipefail

case_name=$1
probe=$2
work=$3
reference=$4
shift 4
source "$(dirname "$0")/../support/EndToEndSupport.sh"

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
use_own_wine_prefix
rm -rf "$work"
mkdir -p "$work"

# start_in_window <folder> <program> [args...]: starts a game in the folder,
# with no console input (a game that asked would end at once), and no login
# name for its name field; sets `game` and prints nothing.
start_in_window() {
    local folder=$1
    shift
    mkdir -p "$folder"
    # The Windows window program plays from its window without being told.
    local window_option=(--window)
    [[ "${*: -1}" == *lumivolleyw.exe ]] && window_option=()
    (cd "$folder" && exec env -u USER -u LOGNAME -u USERNAME --default-signal=INT "$@" "${window_option[@]}" \
        < /dev/null > out.txt 2> err.txt) &
    game=$!
}

# new_window <windows already there>: waits for a game window that is not
# among them and prints its id.
new_window() {
    local known=" $* " id
    for _ in $(seq 1 600); do
        for id in $(xdotool search --onlyvisible --name '^Lumivolley( |$)' 2>/dev/null || true); do
            [[ "$known" == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# press <window> <key>...: gives the window the keyboard, as a player's click
# would, and presses the keys one after the other.
press() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    local key
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
}

# type_into <window> <text>: types the text into the window's field, in
# place of what it held (Wine gives a program a login name of its own,
# whatever the environment says).
type_into() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    # shellcheck disable=SC2046
    xdotool key --delay 20 $(printf 'BackSpace %.0s' $(seq 1 32))
    xdotool type --delay 60 "$2"
    sleep 0.15
}

# title_is <window> <extended regular expression>
title_is() { window_title "$1" | grep -q -E "$2"; }

# Nothing may be asked on the console: no dialogue text in the output.
nothing_asked() {
    ! grep -q -e 'Game mode:' -e 'Enter your name:' -e 'Network Setup:' -e 'Enter remote host IP:' "$1/out.txt"
}

case "$case_name" in
single)
    start_in_window "$work" "$@"
    window=$(new_window) || fail "the window did not appear"
    # Pressed until the match starts: a program under Wine may take the
    # keyboard only some time after its window shows.
    started() { title_is "$window" '^Lumivolley — Left [0-9]+ : [0-9]+ Right$'; }
    for _ in $(seq 1 20); do
        press "$window" Return
        wait_for 30 started && break
    done
    started || fail "Enter did not start a single-player match: title \"$(window_title "$window")\""
    grep -q -x 'Running...' <(tr -d '\r' < "$work/out.txt") || fail "the match did not run"
    press "$window" Escape
    wait_for 50 title_is "$window" '^Lumivolley$' || fail "Esc did not leave the match"
    wait_for 50 grep -q 'Final score:' "$work/out.txt" || fail "no final score after the match"
    press "$window" Escape
    wait_for_game_end "$game" "the player"
    nothing_asked "$work" || fail "the console asked: $(cat "$work/out.txt")"
    ;;
network)
    require_namespaces_and_display
    # A game under Wine may take the keyboard only some time after its window
    # shows, and lose the keys pressed before: a game whose keys did not all
    # arrive is ended and started again.
    # play_by_keys <player> <windows already there> <what shows it worked> <keys...>:
    # sets `game` and `new`, the player's window.
    play_by_keys() {
        local player=$1 known=$2 worked=$3
        shift 3
        for _ in $(seq 1 5); do
            start_in_window "$work/$player" "${program[@]}"
            new=$(new_window $known) || fail "$player's window did not appear"
            sleep 1
            local step
            for step in "$@"; do
                case "$step" in
                    type:*) type_into "$new" "${step#type:}" ;;
                    *) press "$new" "$step" ;;
                esac
            done
            wait_for 100 "$worked" && return 0
            end_processes "$game"
        done
        fail "$player's keys did not set up the match: $(cat "$work/$player/out.txt")"
    }
    program=("$@")
    hosting() { grep -q 'Listening for connection on port 4523' "$work/ann/out.txt"; }
    play_by_keys ann "" hosting Down Return type:Ann Return
    ann=$game
    ann_window=$new

    joining() { grep -q 'Attempting to connect to remote: 127.0.0.1:4523' "$work/bob/out.txt"; }
    play_by_keys bob "$ann_window" joining Down Down Return type:Bob Return type:127.0.0.1 Return
    bob=$game
    bob_window=$new

    both_named() {
        title_is "$ann_window" '^Lumivolley — Ann [0-9]+ : [0-9]+ Bob$' &&
            title_is "$bob_window" '^Lumivolley — Ann [0-9]+ : [0-9]+ Bob$'
    }
    wait_for 300 both_named || {
        end_processes "$ann" "$bob"
        fail "the titles do not show both names: Ann \"$(window_title "$ann_window")\"," \
            "Bob \"$(window_title "$bob_window")\"; Ann: $(cat "$work/ann/out.txt"); Bob: $(cat "$work/bob/out.txt")"
    }
    nothing_asked "$work/ann" && nothing_asked "$work/bob" || fail "a console asked"

    # Ann ends her game; Bob's screen shows the end of the match, and Enter
    # takes him back to the start screen, where Esc quits.
    "$probe" close "$ann_window"
    wait_for_game_end "$ann" "Ann's"
    wait_for 100 grep -q 'Ann left the match.' "$work/bob/out.txt" || fail "Bob was not told that Ann left"
    wait_for 50 title_is "$bob_window" '^Lumivolley$' || fail "Bob's window still shows a match"
    running "$bob" || fail "Bob's game ended with the match"
    press "$bob_window" Return Escape
    wait_for_game_end "$bob" "Bob's"
    grep -q -x 'Final score:' <(tr -d '\r' < "$work/bob/out.txt") || fail "Bob's console has no final score"
    ;;
screenshot)
    start_in_window "$work" "$@"
    window=$(new_window) || fail "the window did not appear"
    convert "$reference" -depth 8 "$work/reference.ppm" || fail "the reference picture cannot be read"
    # Inside the first page's panel of the 400 x 400 window: its title, the
    # four choices and the hint. The first frames may come before the window
    # is shown whole, a program under Wine's the later: screenshots are taken
    # until one shows the screen, and the bound only keeps a screen that never
    # matches from hanging the test.
    shows_start_screen() {
        import -window "$window" -depth 8 "$work/screenshot.ppm" &&
            "$probe" text-matches "$work/screenshot.ppm" "$work/reference.ppm" 20 100 360 190
    }
    wait_for 100 shows_start_screen || fail "the start screen's text differs from the reference"
    "$probe" close "$window"
    wait_for_game_end "$game" "the player"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "ok"
