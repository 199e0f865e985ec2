#!/usr/bin/env bash
# A match that loses its link and comes back, between two machines, each in a
# network namespace of its own, joined by a veth pair; a third machine, Eve,
# reaches Ann over a link of its own:
#
#   eve  10.66.1.3  ---  10.66.1.1  ann  10.66.0.1  ---  10.66.0.2  bob
#
# Ann hosts, Bob joins her by 10.66.0.1. Nobody presses a key: the ball scores
# by itself. In one match, in this order:
#   drop     the link goes down for 20 s and comes back: both games pause
#            (after 10 s of silence) and carry on with their score;
#   move     the link goes down for 8 s and Bob comes back from another
#            address (10.66.0.12), as after a provider's reconnect;
#   stranger while both wait, Eve greets Ann as a new player, and then tries
#            to take Bob's place with a made-up proof: Ann refuses both, and
#            Bob still comes back when the link does;
#   leave    Bob closes his window: Ann's game ends at once, saying that Bob
#            left.
# Every score line of the two consoles is the same, before and after each
# return. With "gone" as the first argument instead, the link goes down for
# good, and both games end 60 s into their pause, with the reason.
#
# Each game draws on an X display of this test's own (xvfb-run), so that no
# other test's windows are in the way and none of this test's are in theirs.
# Needs root (it makes namespaces); skipped without. The addresses are
# private ones; nothing here has a link to anything outside.
#   ResumeEndToEnd.sh <all|gone> <window_probe> <work dir> <Ann's program...> -- <Bob's program...>
set -euo pipefail

mode=$1
probe=$(readlink -f "$2")
work=$(readlink -f "$3")
shift 3
ann_program=()
while [ "$1" != -- ]; do
    ann_program+=("$1")
    shift
done
shift
bob_program=("$@")

# Names of this run's own, so that parallel runs do not meet.
ann_net=lumivolley-ra-$$
bob_net=lumivolley-rb-$$
eve_net=lumivolley-re-$$

source "$(dirname "$0")/../support/EndToEndSupport.sh"

ann=
bob=
phase=set-up

tear_down() {
    end_processes $ann $bob
    for net in "$ann_net" "$bob_net" "$eve_net"; do
        ip netns del "$net" 2>/dev/null || true
    done
}
trap tear_down EXIT

fail() {
    echo "FAIL ($phase): $*" >&2
    local file
    for file in ann/out.txt ann/err.txt bob/out.txt bob/err.txt; do
        [ -f "$work/$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$work/$file" >&2; }
    done
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making network namespaces needs root"
    exit 77
fi
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"

rm -rf "$work"
mkdir -p "$work/ann" "$work/bob"
cd "$work"

ip netns add "$ann_net" || fail "cannot make network namespaces"
ip netns add "$bob_net"
ip netns add "$eve_net"
ip link add vra netns "$ann_net" type veth peer name vrb netns "$bob_net"
ip link add vrae netns "$ann_net" type veth peer name vre netns "$eve_net"
ip -n "$ann_net" addr add 10.66.0.1/24 dev vra
ip -n "$bob_net" addr add 10.66.0.2/24 dev vrb
ip -n "$ann_net" addr add 10.66.1.1/24 dev vrae
ip -n "$eve_net" addr add 10.66.1.3/24 dev vre
for net in "$ann_net" "$bob_net" "$eve_net"; do
    ip -n "$net" link set lo up
done
ip -n "$ann_net" link set vra up
ip -n "$ann_net" link set vrae up
ip -n "$bob_net" link set vrb up
ip -n "$eve_net" link set vre up

# A Windows program gets a Wine prefix of its own in each namespace: a Wine
# server makes its programs' sockets in the namespace it was started in. The
# game takes the place of the shell that starts it, so that its process is
# the one the test knows (for its window, and for Ctrl+C).
in_namespace() {
    local net=$1 player=$2
    shift 2
    exec ip netns exec "$net" env --default-signal=INT WINEPREFIX="$work/$player-wine-prefix" "$@"
}

in_namespace "$ann_net" ann "${ann_program[@]}" --host Ann < /dev/null > ann/out.txt 2> ann/err.txt &
ann=$!
wait_for 1800 grep -q 'Listening for connection on port 4523' ann/out.txt || fail "Ann does not listen"
in_namespace "$bob_net" bob "${bob_program[@]}" --join 10.66.0.1 Bob < /dev/null > bob/out.txt 2> bob/err.txt &
bob=$!
wait_for 1800 grep -q 'Done exchanging initial information.' bob/out.txt || fail "Bob did not get through to Ann"

console() { tr -d '\r' < "$1/out.txt"; }
console_has() { console "$1" | grep -qxF -- "$2"; }
count_lines() { console "$1" | grep -cxF -- "$2" || true; }
# The points a console has counted since its n-th line of the given text.
points_since() { console "$1" | awk -v text="$2" -v n="$3" '$0 == text { seen++ } seen >= n && $0 == "Score!" { points++ } END { print points + 0 }'; }

both_counted_one() { [ "$(points_counted ann/out.txt)" -ge 1 ] && [ "$(points_counted bob/out.txt)" -ge 1 ]; }
wait_for 1800 both_counted_one || fail "not a point on both consoles"

link_down() { ip -n "$bob_net" link set vrb down; }
link_up() { ip -n "$bob_net" link set vrb up; }
both_paused() {
    [ "$(count_lines ann "The match is paused: waiting up to 60 seconds for Bob to come back.")" -ge "$1" ] &&
        [ "$(count_lines bob "The match is paused: waiting up to 60 seconds for Ann to come back.")" -ge "$1" ]
}
both_back() {
    [ "$(count_lines ann "Bob is back: the match goes on.")" -ge "$1" ] &&
        [ "$(count_lines bob "Ann is back: the match goes on.")" -ge "$1" ]
}
# The title of a player's window, found by its program.
title_of() {
    local window
    window=$(xdotool search --all --onlyvisible --pid "$1" --name '^Lumivolley( |$)' 2>/dev/null | head -n 1) || true
    [ -z "$window" ] || window_title "$window"
}
# Both play on after the n-th return: each console counts a point after it.
played_on() { [ "$(points_since ann "Bob is back: the match goes on." "$1")" -ge 1 ] &&
    [ "$(points_since bob "Ann is back: the match goes on." "$1")" -ge 1 ]; }

# wait_for_return <n>: both back for the n-th time, and a point each after it.
wait_for_return() {
    local since=$SECONDS
    wait_for 600 both_back "$1" || fail "the two games did not come back together"
    echo "$phase: back $((SECONDS - since)) s after the link"
    wait_for 1800 played_on "$1" || fail "the match did not go on after the return"
}

if [ "$mode" = gone ]; then
    phase=gone
    link_down
    wait_for 300 both_paused 1 || fail "the games did not pause within 30 s of the link going down"
    paused_at=$SECONDS
    wait_for 900 ended "$ann" || fail "Ann's game did not end 90 s into the pause"
    ann_ended=$((SECONDS - paused_at))
    wait_for_game_end "$ann" Ann
    wait_for_game_end "$bob" Bob
    ann= bob=
    for player in ann:Bob bob:Ann; do
        name=${player#*:}
        player=${player%%:*}
        console_has "$player" "$name did not come back within 60 seconds." || fail "$player's game gave no reason"
        [ "$(console "$player" | grep -A1 -xF "$name did not come back within 60 seconds." | tail -n 1)" = \
            'Lost connection to other player.' ] || fail "$player's game did not end as a lost match"
    done
    [ "$ann_ended" -ge 55 ] || fail "Ann's game ended $ann_ended s into the pause, before its 60 s"
    points_counted_alike <(console ann) <(console bob) > /dev/null || fail "the consoles disagree"
    echo "ok: both ended about $ann_ended s into the pause"
    exit 0
fi

phase=drop
link_down
down_at=$SECONDS
wait_for 300 both_paused 1 || fail "the games did not pause within 30 s of the link going down"
title=$(title_of "$ann")
case "$title" in
    "Lumivolley — waiting for Bob… "[0-9]*" s") ;;
    "") echo "$phase: Ann's window is not found by her program; its title is not checked" ;;
    *) fail "Ann's title while she waits is \"$title\"" ;;
esac
remaining=$((20 - (SECONDS - down_at)))
[ "$remaining" -gt 0 ] && sleep "$remaining"
link_up
wait_for_return 1

phase=move
link_down
ip -n "$bob_net" addr del 10.66.0.2/24 dev vrb
ip -n "$bob_net" addr add 10.66.0.12/24 dev vrb
sleep 8
link_up
wait_for 300 both_paused 2 || fail "the games did not pause"
wait_for_return 2

phase=stranger
link_down
wait_for 300 both_paused 3 || fail "the games did not pause"
ip netns exec "$eve_net" bash -c 'exec 3<>/dev/tcp/10.66.1.1/4523; printf "\x01\x00\x03Eve" >&3; cat <&3 > /dev/null' ||
    fail "Eve could not connect to Ann"
# Ann logs one refusal a second at most.
sleep 1.5
# A return with a nonce of zeros, then an answer with a proof of zeros.
ip netns exec "$eve_net" bash -c '
    exec 3<>/dev/tcp/10.66.1.1/4523
    printf "LVRS\x03" >&3; head -c 16 /dev/zero >&3
    head -c 53 <&3 > /dev/null
    printf "LVRS\x05" >&3; head -c 32 /dev/zero >&3
    cat <&3 > /dev/null' || fail "Eve could not connect to Ann a second time"
sleep 0.5
console ann | grep -qE '^Refused a connection from 10\.66\.1\.3:[0-9]+: a match is under way\.' ||
    fail "Ann did not refuse Eve's greeting"
console ann | grep -qE '^Refused a connection from 10\.66\.1\.3:[0-9]+: it could not prove it is the other player' ||
    fail "Ann did not refuse Eve's made-up proof"
link_up
wait_for_return 3

phase=leave
window=$(xdotool search --all --onlyvisible --pid "$bob" --name '^Lumivolley( |$)' 2>/dev/null | head -n 1) || true
if [ -n "$window" ]; then
    "$probe" close "$window"
else
    echo "$phase: Bob's window is not found by his program; he leaves by Ctrl+C"
    kill -INT "$bob"
fi
left_at=$SECONDS
wait_for_game_end "$ann" Ann
ann_took=$((SECONDS - left_at))
ann=
status=0
wait "$bob" || status=$?
bob=
console_has ann "Bob left the match." || fail "Ann's game does not say that Bob left"
[ "$(console ann | grep -A1 -xF 'Bob left the match.' | tail -n 1)" = 'Lost connection to other player.' ] ||
    fail "Ann's match did not end as a lost one"
[ "$ann_took" -le 5 ] || fail "Ann's game took $ann_took s to end after Bob left"

points=$(points_counted_alike <(console ann) <(console bob)) || fail "the consoles disagree"
for player in ann bob; do
    ending=$(console "$player" | grep -v '^Press Enter' | tail -n 6 | sed -E 's/: [0-9]+$/: N/')
    [ "$ending" = $'Final score:\n -Ann: N\n -Bob: N\nShutting down...\n\nDone.' ] ||
        fail "$player: the final score does not name both players"
done
echo "ok: $points points counted alike through three returns; Ann ended $ann_took s after Bob left (his exit status $status)"
