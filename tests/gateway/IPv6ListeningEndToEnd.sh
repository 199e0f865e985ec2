#!/usr/bin/env bash
# The listening game's console with and without a global IPv6 address.
#
# - Only the loopback interface, no router: the lines are those of a machine
#   without IPv6, and nothing else.
# - The IPv6 links (tests/support/IPv6Links.sh), no router: the global address
#   2001:db8:1::10 follows the local address, and as no router forwards the
#   port, the game tells the player to give that address to players on the
#   internet. A player connects to it.
# - The same links and a UPnP router that maps the port: the IPv6 address is
#   shown, and no more is said.
# - A UPnP router that refuses the mapping: the router's internet address, the
#   IPv6 address, and the advice to join by the IPv6 address.
# Each time a player connects and leaves at once, so the handshake fails and
# the program ends without opening a window.
# Run it inside a private network namespace (scripts/in-private-network.sh).
#   IPv6ListeningEndToEnd.sh <gateway_stand_in> <work dir> <program> [args...]
set -euo pipefail

stand_in=$1
work=$2
shift 2
program=("$@")

source "$(dirname "$0")/../support/EndToEndSupport.sh"
source "$(dirname "$0")/../support/IPv6Links.sh"
source "$(dirname "$0")/StandInGameSupport.sh"

fail() { report_failure "($phase): $*"; }

rm -rf "$work"
mkdir -p "$work"
route_searches_over_loopback

use_own_wine_prefix

# listen_and_leave <phase> <address to connect to> [stand-in options | none]:
# in $work/<phase>, runs the router stand-in (unless "none") and the
# listening game, connects to the address and leaves, and waits for both to
# end. Leaves the game's console in transcript.txt (without CRs).
listen_and_leave() {
    phase=$1
    local connect_to=$2
    shift 2
    mkdir -p "$work/$phase"
    cd "$work/$phase"

    if [ "${1:-}" != none ]; then
        "$stand_in" "$@" gateway.log > gateway-out.txt 2> gateway-err.txt &
        gateway=$!
        wait_for 100 grep -q 'Gateway stand-in on TCP port' gateway-out.txt ||
            fail "the gateway stand-in did not start"
    fi

    printf '2\nAnn\n1\n' | env --default-signal=INT "${program[@]}" > out.txt 2> err.txt &
    game=$!
    # A Wine program starts slowly, the first time with a new prefix most of all.
    wait_for 1800 grep -q 'Listening for connection on port 4523' out.txt ||
        fail "the game does not listen"
    # A player connects and leaves before the handshake.
    exec 3<>"/dev/tcp/$connect_to/4523" || fail "cannot connect to $connect_to port 4523"
    exec 3>&-
    wait_for 600 eval '! running "$game"' || fail "the game did not end after the player left"
    local status=0
    wait "$game" || status=$?
    game=
    [ "$status" -eq 0 ] || fail "the game ended with exit code $status"

    if [ -n "$gateway" ]; then
        kill "$gateway"
        wait_for 100 eval '! running "$gateway"' || fail "the gateway stand-in did not end on SIGTERM"
        wait "$gateway" || true
        gateway=
    fi

    tr -d '\r' < out.txt > transcript.txt
    grep -qx 'Lost connection exchanging protocol version.' transcript.txt || fail "the handshake did not fail"
}

# shown <line>...: the lines stand whole and in this order, one after the
# other, in transcript.txt, the first of them where the addresses begin.
shown() {
    local first
    first=$(grep -n -m 1 -x -F -e "$1" transcript.txt | cut -d: -f1) || fail "no line \"$1\""
    local at=$first
    for line in "$@"; do
        [ "$(sed -n "${at}p" transcript.txt)" = "$line" ] ||
            fail "line $at is not \"$line\" but \"$(sed -n "${at}p" transcript.txt)\""
        at=$((at + 1))
    done
    # What follows the addresses and the advice is the handshake's.
    [ "$(sed -n "${at}p" transcript.txt)" = 'Exchanging protocol...' ] ||
        fail "more than the expected lines after the addresses: \"$(sed -n "${at}p" transcript.txt)\""
}

not_shown() {
    ! grep -q -e "$1" transcript.txt || fail "the console shows \"$1\""
}

no_upnp='UPNP is not available, so unable to determine internet IP.'
listening='Listening for connection on port 4523'
join_by_ipv6='Players on the internet cannot reach this game over IPv4: they join by the IPv6 address 2001:db8:1::10, if they have IPv6 too.'

listen_and_leave loopback-only 127.0.0.1 none
shown "$no_upnp" 'Local IP: 127.0.0.1' "$listening"
not_shown 'IPv6'

# Wine tells neither a deprecated address nor a link that is not there: a
# Windows program gets the links without those.
case "${program[-1]}" in
    *.exe) make_ipv6_links plain ;;
    *) make_ipv6_links ;;
esac

listen_and_leave no-router 2001:db8:1::10 none
shown "$no_upnp" 'Local IP: 10.9.0.1' 'IPv6 address: 2001:db8:1::10' "$listening" "$join_by_ipv6"

listen_and_leave upnp-router 2001:db8:1::10
grep -q '^AddPortMapping 4523 ' gateway.log || fail "no AddPortMapping for port 4523"
shown 'Internet IP: 203.0.113.7' 'Local IP: 10.9.0.1' 'IPv6 address: 2001:db8:1::10' "$listening"

listen_and_leave refusing-router 10.9.0.1 --refuse-mapping
shown 'Internet IP: 203.0.113.7' 'Local IP: 10.9.0.1' 'IPv6 address: 2001:db8:1::10' "$listening" "$join_by_ipv6"
