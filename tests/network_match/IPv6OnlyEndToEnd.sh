#!/usr/bin/env bash
# A match between two machines whose link has IPv6 only, each in a network
# namespace of its own, joined by a veth pair:
#
#   ann  v6a 2001:db8:5::1  ---  v6b 2001:db8:5::2  bob
#
# Neither has an IPv4 address beyond its loopback. Bob joins Ann three times:
# by a name that only Bob's hosts file knows, with an AAAA record and no A
# record ("ann.example"; `ip netns exec` puts /etc/netns/<name>/hosts in place
# of /etc/hosts), by her plain address, and by her address in brackets with
# the port. Each time, both consoles count the same points, and closing Ann's
# window ends both games. The addresses are from the documentation prefix;
# nothing here has a link to anything outside.
#
# Needs root (it makes namespaces) and an X display whose socket is a file in
# /tmp/.X11-unix (abstract sockets stay in the namespace they were made in).
#   IPv6OnlyEndToEnd.sh <window_probe> <work dir> <program>
set -euo pipefail

probe=$(readlink -f "$1")
work=$(readlink -f "$2")
program=$(readlink -f "$3")

ann_address=2001:db8:5::1
bob_address=2001:db8:5::2
ann_name=ann.example

# Names of this run's own, so that parallel runs do not meet.
ann_net=lumivolley-ann6-$$
bob_net=lumivolley-bob6-$$

source "$(dirname "$0")/../support/EndToEndSupport.sh"

ann=
bob=
case_name=

tear_down() {
    end_processes $ann $bob
    ip netns del "$ann_net" 2>/dev/null || true
    ip netns del "$bob_net" 2>/dev/null || true
    rm -rf "/etc/netns/$bob_net"
}
trap tear_down EXIT

fail() {
    echo "FAIL (${case_name:-set-up}): $*" >&2
    local file
    for file in ann/out.txt ann/err.txt bob/out.txt bob/err.txt; do
        [ -f "$work/$case_name/$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$work/$case_name/$file" >&2; }
    done
    exit 1
}

require_namespaces_and_display

rm -rf "$work"
mkdir -p "$work"

ip netns add "$ann_net" || fail "cannot make network namespaces"
ip netns add "$bob_net"
ip link add v6a netns "$ann_net" type veth peer name v6b netns "$bob_net"
# nodad: usable at once, without the wait for duplicate address detection.
ip -n "$ann_net" addr add "$ann_address/64" dev v6a nodad
ip -n "$bob_net" addr add "$bob_address/64" dev v6b nodad
for net in "$ann_net" "$bob_net"; do
    ip -n "$net" link set lo up
done
ip -n "$ann_net" link set v6a up
ip -n "$bob_net" link set v6b up
mkdir -p "/etc/netns/$bob_net"
printf '127.0.0.1 localhost\n::1 localhost\n%s %s\n' "$ann_address" "$ann_name" > "/etc/netns/$bob_net/hosts"
ip netns exec "$bob_net" getent ahostsv4 "$ann_name" > /dev/null &&
    fail "$ann_name has an IPv4 address on Bob's side"
[ "$(ip netns exec "$bob_net" getent ahosts "$ann_name" | awk 'NR == 1 { print $1 }')" = "$ann_address" ] ||
    fail "$ann_name does not resolve to $ann_address on Bob's side"

both_counted_one() { [ "$(points_counted ann/out.txt)" -ge 1 ] && [ "$(points_counted bob/out.txt)" -ge 1 ]; }

# play_case <name> <what Bob types as Ann's address> <what Bob's console shows>
play_case() {
    case_name=$1
    local started=$SECONDS
    mkdir -p "$work/$case_name/ann" "$work/$case_name/bob"
    cd "$work/$case_name"

    cd ann
    ip netns exec "$ann_net" env --default-signal=INT "$program" --host Ann < /dev/null > out.txt 2> err.txt &
    ann=$!
    cd ..
    wait_for 600 grep -q 'Listening for connection on port 4523' ann/out.txt || fail "Ann does not listen"
    grep -qx "IPv6 address: $ann_address" ann/out.txt || fail "Ann's console does not show her IPv6 address"

    cd bob
    ip netns exec "$bob_net" env --default-signal=INT "$program" --join "$2" Bob < /dev/null > out.txt 2> err.txt &
    bob=$!
    cd ..
    wait_for 300 grep -qx 'Done exchanging initial information.' bob/out.txt || fail "Bob did not get through to Ann"
    grep -qxF "Attempting to connect to remote: $3..." bob/out.txt || fail "Bob did not try $3"

    # Nobody presses a key: the ball scores by itself, mostly within seconds;
    # the bound only keeps a game that never scores from hanging the test.
    wait_for 1800 both_counted_one || fail "not a point on both consoles"
    local window
    window=$(xdotool search --all --onlyvisible --pid "$ann" --name '^Lumivolley( |$)' | head -n 1) || true
    [ -n "$window" ] || fail "Ann's window is not to be found"
    "$probe" close "$window"
    wait_for_game_end "$ann" Ann
    ann=
    wait_for_game_end "$bob" Bob
    bob=
    grep -qx 'Lost connection to other player.' bob/out.txt || fail "Bob's game did not see Ann leave"

    local player
    for player in ann bob; do
        tr -d '\r' < $player/out.txt > $player/transcript.txt
    done
    local common
    common=$(points_counted_alike ann/transcript.txt bob/transcript.txt) || fail "the consoles disagree"
    echo "$case_name: ok, points counted alike: $common, $((SECONDS - started)) s"
}

play_case by-name "$ann_name" "[$ann_address]:4523"
play_case by-address "$ann_address" "[$ann_address]:4523"
play_case by-bracketed-address "[$ann_address]:4523" "[$ann_address]:4523"
echo "ok"
