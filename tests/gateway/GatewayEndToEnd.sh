#!/usr/bin/env bash
# The listening game and a UPnP router, twice.
#
# First a well-behaved router: a stand-in on the loopback interface answers the
# SSDP search with a description at a mixed-case path (fetched as announced),
# reports 203.0.113.7 as the external address, and logs the port mapping the
# game asks for when it listens (with the address the router sees, 127.0.0.1)
# and the removal when it has accepted a player.
#
# Then a hostile one: escape sequences in its noise answers, its control URL,
# its external address and its refusal of the mapping. The game still listens,
# and its console shows the router's text escaped, never a raw control byte.
#
# Each time a player connects and leaves at once, so the handshake fails and
# the program ends without opening a window.
#
# Last the well-behaved router once more, and the player presses Ctrl+C while
# the game waits for a player: the mapping is removed all the same, the
# console ends with the usual texts, the profile is written, and the program
# ends by the signal.
# Run it inside a private network namespace (scripts/in-private-network.sh).
#   GatewayEndToEnd.sh <gateway_stand_in> <work dir> <program> [args...]
set -euo pipefail

stand_in=$1
work=$2
shift 2

# Its Ctrl+C status and Wine prefix; the failure report below is this test's own.
source "$(dirname "$0")/../support/EndToEndSupport.sh"

gateway=
game=
phase=

stop_leftovers() {
    [ -n "$game" ] && kill "$game" 2>/dev/null
    [ -n "$gateway" ] && kill "$gateway" 2>/dev/null
    game=
    gateway=
    return 0
}

fail() {
    echo "FAIL ($phase gateway): $*" >&2
    for file in out.txt err.txt gateway.log gateway-err.txt; do
        [ -f "$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$file" >&2; }
    done
    stop_leftovers
    exit 1
}
trap stop_leftovers EXIT

running() {
    kill -0 "$1" 2>/dev/null
}

rm -rf "$work"
mkdir -p "$work"

# Searches go to the SSDP multicast group; here it is reached over lo.
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

use_own_wine_prefix

# How the listening game is ended: a player who connects and leaves, or Ctrl+C.
ending=leave

# listen_and_leave <phase> [stand-in options]: in $work/<phase>, runs the
# router stand-in and the listening game, connects and leaves (or presses
# Ctrl+C, as `ending` says), and waits for both to end. Leaves the game's
# console in transcript.txt (without CRs).
listen_and_leave() {
    phase=$1
    shift
    mkdir -p "$work/$phase"
    cd "$work/$phase"

    "$stand_in" "$@" gateway.log > gateway-out.txt 2> gateway-err.txt &
    gateway=$!
    wait_for 100 grep -q 'Gateway stand-in on TCP port' gateway-out.txt ||
        fail "the gateway stand-in did not start"

    # As from a terminal: a program started in the background ignores Ctrl+C.
    printf '2\nAnn\n1\n' | env --default-signal=INT "${program[@]}" > out.txt 2> err.txt &
    game=$!
    # A Wine program starts slowly, the first time with a new prefix most of all.
    wait_for 1800 grep -q 'Listening for connection on port 4523' out.txt ||
        fail "the game does not listen"
    grep -q '^AddPortMapping 4523 127.0.0.1$' gateway.log 2>/dev/null ||
        fail "no AddPortMapping for port 4523 to 127.0.0.1 before listening"

    local expected_status=0
    if [ "$ending" = interrupt ]; then
        kill -INT "$game"
        expected_status=$(interrupted_status "${program[-1]}")
    else
        # A player connects and leaves before the handshake.
        exec 3<>/dev/tcp/127.0.0.1/4523 || fail "cannot connect to port 4523"
        exec 3>&-
    fi

    wait_for 600 eval '! running "$game"' || fail "the game did not end after the player left or Ctrl+C"
    local status=0
    wait "$game" || status=$?
    game=
    [ "$status" -eq "$expected_status" ] || fail "the game ended with exit code $status, not $expected_status"

    wait_for 100 grep -q 'DeletePortMapping 4523' gateway.log || fail "no DeletePortMapping for port 4523"
    kill "$gateway"
    wait_for 100 eval '! running "$gateway"' || fail "the gateway stand-in did not end on SIGTERM"
    status=0
    wait "$gateway" || status=$?
    gateway=
    [ "$status" -eq 0 ] || fail "the gateway stand-in ended with exit code $status"

    tr -d '\r' < out.txt > transcript.txt
    grep -qx 'Listening for connection on port 4523' transcript.txt || fail "the game did not listen"
    if [ "$ending" = interrupt ]; then
        # No match was played: no score, and no complaint about the set-up.
        [ "$(tail -n 4 transcript.txt)" = $'Listening for connection on port 4523\nShutting down...\n\nDone.' ] ||
            fail "Ctrl+C did not end the program with the usual texts"
        grep -q '^Total program execution time: ' _profile.txt || fail "no profile report after Ctrl+C"
    else
        grep -qx 'Lost connection exchanging protocol version.' transcript.txt || fail "the handshake did not fail"
    fi
    [ "$(tail -n 1 transcript.txt)" = 'Done.' ] || fail "the program did not end with \"Done.\""

    local added deleted
    added=$(grep -n -m 1 -x 'AddPortMapping 4523 127.0.0.1' gateway.log | cut -d: -f1)
    deleted=$(grep -n -m 1 -x 'DeletePortMapping 4523' gateway.log | cut -d: -f1)
    [ "$added" -lt "$deleted" ] || fail "the mapping was removed before it was added"
}

# addresses_shown <internet line>: the three address lines stand whole and
# together in transcript.txt. With lo as its only interface the game logs that
# it found no local network; that line is printed whole before them.
addresses_shown() {
    local listening
    listening=$(grep -n -m 1 -x 'Listening for connection on port 4523' transcript.txt | cut -d: -f1)
    [ "$(sed -n "$((listening - 1))p" transcript.txt)" = 'Local IP: 127.0.0.1' ] ||
        fail "no \"Local IP: 127.0.0.1\" line right before the listening line"
    [ "$(sed -n "$((listening - 2))p" transcript.txt)" = "$1" ] ||
        fail "no \"$1\" line right before the local address"
    local logged
    logged=$(grep -n -m 1 -x 'Internal_GetSubnet: Not appropriate interfaces found.' transcript.txt | cut -d: -f1)
    [ -n "$logged" ] && [ "$logged" -lt "$((listening - 2))" ] ||
        fail "the missing local network was not logged on a line of its own before the addresses"
}

program=("$@")

listen_and_leave friendly
addresses_shown 'Internet IP: 203.0.113.7'

listen_and_leave hostile --hostile
addresses_shown 'Internet IP: 127.0.0.1'
# Nothing but printable ASCII and line ends reaches the console.
raw=$(LC_ALL=C tr -d '\r\n\040-\176' < out.txt | wc -c)
[ "$raw" -eq 0 ] || fail "$raw raw control or non-ASCII bytes reached the console"
for shown in 'Failed to map port with UPNP device.  Response:' 'HTTP/1.1 500 \x1B[2J\x1B[H\x1B]0;owned\x07\x9B6n' \
    'more bytes left out)' 'Got unexpected response from UPNP device in request for external IP.We sent:' \
    'POST /ctl/\x1B[2J\x1B[H\x1B]0;owned\x07\x9B6n\x1BP+q\x1B\\\x7F\x08 HTTP/1.1' \
    '<NewExternalIPAddress>\x1B[2J'; do
    grep -qF -- "$shown" transcript.txt || fail "the console does not show: $shown"
done

ending=interrupt
listen_and_leave interrupted
addresses_shown 'Internet IP: 203.0.113.7'
echo "ok"
