# Shared steps of the end-to-end tests on an X display; sourced, not run.
# The caller sets `work` (its folder) and `probe` (the window_probe program).

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && { echo "--- program output:" >&2; cat "$work/out.txt" >&2; }
    [ -n "${game:-}" ] && kill "$game" 2>/dev/null
    xdotool keyup w 2>/dev/null || true
    exit 1
}

# A program that a script starts in the background ignores Ctrl+C (SIGINT),
# and keeps ignoring it. The programs here are started through
#   env --default-signal=INT <program>
# (not through a shell function, which would run in a shell of its own that
# gets the signal instead), so they take Ctrl+C as a player's terminal gives it.

# start_game <answers> <program> [args...]: runs the game in a fresh $work
# with the answers as its standard input; sets `game` and `window`.
start_game() {
    local answers=$1
    shift
    [ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    printf '%s' "$answers" | env --default-signal=INT "$@" > out.txt 2> err.txt &
    game=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley( |$)' | head -n 1) ||
        fail "the window did not appear"
}

# wait_until_ended <what should end it>: waits for the program to end by
# itself, with exit code 0, and keeps its output as transcript.txt.
wait_until_ended() {
    for _ in $(seq 1 300); do
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$game" 2>/dev/null && fail "the program did not end after $1"
    wait "$game" || fail "the program ended with exit code $?"
    game=
    tr -d '\r' < out.txt > transcript.txt
}

# Closes the window as a window manager's close button does and waits for the
# program to end by itself, with exit code 0.
close_and_wait() {
    "$probe" close "$window"
    wait_until_ended "its window was closed"
}

# The exit status of a program that Ctrl+C ended: a native program ends by the
# signal itself (128 + 2 to the shell); a Windows program with the status of
# a console program stopped by Ctrl+C, of which Wine keeps the low byte.
interrupted_status() {
    case "$1" in
        *.exe) echo $((0xC000013A & 0xFF)) ;;
        *) echo 130 ;;
    esac
}

# interrupt_and_wait <status>: presses Ctrl+C for the program (SIGINT) and
# waits for it to end by itself, with the given exit status.
interrupt_and_wait() {
    kill -INT "$game"
    for _ in $(seq 1 300); do
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$game" 2>/dev/null && fail "the program did not end after Ctrl+C"
    local status=0
    wait "$game" || status=$?
    game=
    [ "$status" -eq "$1" ] || fail "the program ended with exit code $status, not $1"
    tr -d '\r' < out.txt > transcript.txt
}

# The transcript ends with the single-player final score (any numbers) and
# the shutdown texts.
check_exit_texts() {
    local ending
    ending=$(tail -n 6 transcript.txt | sed -E 's/: [0-9]+$/: N/')
    [ "$ending" = $'Final score:\n -Off the right side: N\n -Off the left side: N\nShutting down...\n\nDone.' ] ||
        fail "the program did not end with the final score and the shutdown texts"
}

# Gives a Wine program a prefix of this test's own: its sockets are made by its
# wineserver, and a server of the test's own runs here, inside the private
# network. Native programs ignore it.
# A prefix's server outlives its last program by a moment while Wine's own
# services shut down, and the server of an earlier run of the test lives in
# that run's network: a program started meanwhile is served by it, makes its
# sockets there, and cannot be reached here (a run started right after
# another was refused so). So the test waits until that server has ended; a
# server that a program left over from a failed run keeps alive is ended.
use_own_wine_prefix() {
    export WINEPREFIX="$work-wine-prefix"
    [ -d "$WINEPREFIX" ] && command -v wineserver > /dev/null || return 0
    timeout 30 wineserver --wait 2>/dev/null && return 0
    echo "ending the Wine programs left over in $WINEPREFIX" >&2
    wineserver --kill 2>/dev/null || true
    timeout 30 wineserver --wait 2>/dev/null || fail "the Wine server of $WINEPREFIX does not end"
}

# wait_for <tenths of a second> <command...>: true once the command succeeds.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# score_lines <transcript>: the line after each "Score!", the score as that
# console counts it.
score_lines() { grep -A1 -x 'Score!' "$1" | grep -v -x -e 'Score!' -e '--' || true; }

# points_counted <console output>: how many points the console has counted so
# far, its score line printed; the output may still be growing, and a Windows
# program's lines end in CR LF.
points_counted() {
    tr -d '\r' 2>/dev/null < "$1" | grep -A1 -x 'Score!' | grep -c -E ': [0-9]+    -    .*: [0-9]+$' || true
}

# window_title <window>: the title as the window system shows it (UTF-8).
window_title() {
    LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# title_shows_console_score <window> <transcript> <left> <right> [<title left> <title right>]:
# true when the window's title carries the score of the console's last score
# line ("Ann: 3    -    Bob: 5" as "Lumivolley — Ann 3 : 5 Bob"; the title may
# name the sides otherwise). A point may fall between the two readings, so
# both are read a few times.
title_shows_console_score() {
    local window=$1 transcript=$2 left=$3 right=$4 title line expected
    local title_left=${5:-$3} title_right=${6:-$4}
    for _ in $(seq 1 20); do
        title=$(window_title "$window")
        line=$(tr -d '\r' < "$transcript" | grep -E "^$left: [0-9]+    -    $right: [0-9]+$" | tail -n 1)
        [ -n "$line" ] || line="$left: 0    -    $right: 0"
        expected=$(echo "$line" |
            sed -E "s/^$left: ([0-9]+)    -    $right: ([0-9]+)$/Lumivolley — $title_left \1 : \2 $title_right/")
        [ "$title" = "$expected" ] && return 0
        sleep 0.1
    done
    echo "title \"$title\" against the console's \"$line\"" >&2
    return 1
}

# wait_for_output <text>: true once out.txt in the current folder holds the
# text; false after three minutes. A Wine program starts slowly, the first time
# with a new prefix most of all.
wait_for_output() {
    for _ in $(seq 1 1800); do
        grep -q -- "$1" out.txt 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# listen_as_ann <program> [args...]: starts a game in the current folder that
# chooses a network match as "Ann" and listens; sets `game` and returns once
# the game says it is listening.
listen_as_ann() {
    printf '2\nAnn\n1\n' | env --default-signal=INT "$@" > out.txt 2> err.txt &
    game=$!
    wait_for_output 'Listening for connection on port 4523' || fail "Ann does not listen: $(cat out.txt)"
}

# Tests that make network namespaces need root; without it they are skipped
# (exit 77). Their games reach the X display through its socket file in
# /tmp/.X11-unix: an abstract socket stays in the namespace it was made in.
require_namespaces_and_display() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: making network namespaces needs root"
        exit 77
    fi
    [ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
    local display_number=${DISPLAY#*:}
    display_number=${display_number%%.*}
    [ -S "/tmp/.X11-unix/X$display_number" ] || fail "the X display $DISPLAY has no socket file"
}

# points_counted_alike <ann's transcript> <bob's transcript>: prints how many
# points both consoles counted, and fails, saying how, when they counted
# different points. A point made as the match ended may reach one console
# only.
points_counted_alike() {
    local ann_scores bob_scores ann_points bob_points common
    ann_scores=$(score_lines "$1")
    bob_scores=$(score_lines "$2")
    ann_points=$(grep -c . <<< "$ann_scores" || true)
    bob_points=$(grep -c . <<< "$bob_scores" || true)
    common=$((ann_points < bob_points ? ann_points : bob_points))
    if [ $((ann_points - bob_points)) -gt 1 ] || [ $((bob_points - ann_points)) -gt 1 ]; then
        echo "the consoles counted different numbers of points: Ann $ann_points, Bob $bob_points" >&2
        return 1
    fi
    if [ "$(head -n "$common" <<< "$ann_scores")" != "$(head -n "$common" <<< "$bob_scores")" ]; then
        echo "the consoles counted different points: $(paste <(echo "$ann_scores") <(echo "$bob_scores"))" >&2
        return 1
    fi
    echo "$common"
}

# running <pid>, ended <pid>: whether a process still runs.
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

# end_processes <pid...>: asks each process still running to end, makes it
# after five seconds, and collects it (when it is a child of this shell).
end_processes() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "$@"; do
        wait_for 50 ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# wait_for_game_end <pid> <player> [expected exit status, 0 unless told]:
# waits up to 30 s for the player's game to end, and fails unless it ended
# with that status. The game must be a child of this shell.
wait_for_game_end() {
    wait_for 300 ended "$1" || fail "$2's game did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq "${3:-0}" ] || fail "$2's game ended with exit code $status"
}
