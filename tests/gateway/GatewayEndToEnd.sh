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
# Then the well-behaved router once more, and the player presses Ctrl+C while
# the game waits for a player: the mapping is removed all the same, the
# console ends with the usual texts, the profile is written, and the program
# ends by the signal.
#
# Last a router on a link of its own, the default gateway for PCP and NAT-PMP,
# with nothing beyond it:
# - it answers every step late or never: the router steps share a deadline, so
#   the game listens within 25 s of the search, where the steps' own limits
#   would add up to more;
# - Ctrl+C while the game fetches the router's description: the step ends
#   there, and nothing more is asked of the router or printed;
# - Ctrl+C while the game asks for the internet address, after UPnP refused
#   and PCP granted the mapping: both the UPnP and the PCP mapping are
#   removed, and no address is printed;
# - a NAT-PMP router whose internet address is 0.0.0.0 maps the port, and the
#   console says that the internet address is unknown.
# Run it inside a private network namespace (scripts/in-private-network.sh).
#   GatewayEndToEnd.sh <gateway_stand_in> <work dir> <program> [args...]
set -euo pipefail

stand_in=$1
work=$2
shift 2

# Its Ctrl+C status and Wine prefix; the failure report is the stand-in tests'.
source "$(dirname "$0")/../support/EndToEndSupport.sh"
source "$(dirname "$0")/StandInGameSupport.sh"

fail() { report_failure "($phase gateway): $*"; }

rm -rf "$work"
mkdir -p "$work"
route_searches_over_loopback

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

# The router's link: this machine 10.9.0.1, the router 10.9.0.2 as the default
# gateway, where the stand-in answers PCP and NAT-PMP. Beyond the router lies
# nothing: every other address is unreachable at once, so that the probe's
# name lookup fails at once instead of waiting for a name server.
ip link add lan type veth peer name router
ip addr add 10.9.0.1/24 dev lan
ip addr add 10.9.0.2/24 dev router
ip link set lan up
ip link set router up
ip route add default via 10.9.0.2 dev lan metric 20
ip route add unreachable default metric 10

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_step <phase> [stand-in options]: in $work/<phase>, runs the router
# stand-in (with the internet address $external_address, when set) and the
# listening game, and returns at once.
start_step() {
    phase=$1
    shift
    mkdir -p "$work/$phase"
    cd "$work/$phase"
    "$stand_in" "$@" gateway.log ${external_address:-} > gateway-out.txt 2> gateway-err.txt &
    gateway=$!
    wait_for 100 grep -q 'Gateway stand-in on TCP port' gateway-out.txt ||
        fail "the gateway stand-in did not start"
    printf '2\nAnn\n1\n' | env --default-signal=INT "${program[@]}" > out.txt 2> err.txt &
    game=$!
}

# end_step <status> <what ended it>: waits for the game to end with that
# status, then stops the stand-in; leaves the console in transcript.txt.
end_step() {
    wait_for 600 eval '! running "$game"' || fail "the game did not end after $2"
    local status=0
    wait "$game" || status=$?
    game=
    [ "$status" -eq "$1" ] || fail "the game ended with exit code $status, not $1"
    kill "$gateway"
    wait_for 100 eval '! running "$gateway"' || fail "the gateway stand-in did not end on SIGTERM"
    wait "$gateway" || fail "the gateway stand-in failed"
    gateway=
    tr -d '\r' < out.txt > transcript.txt
}

# No address line and no listening: what Ctrl+C during the router steps leaves.
nothing_printed_after_interruption() {
    ! grep -q -e '^Internet IP: ' -e '^UPNP is not available' -e '^Local IP: ' -e '^Listening for connection' \
        transcript.txt || fail "addresses were printed after Ctrl+C"
    [ "$(tail -n 3 transcript.txt)" = $'Shutting down...\n\nDone.' ] ||
        fail "Ctrl+C did not end the program with the usual texts"
}

# The description (two devices, each 4.5 s), the mapping, NAT-PMP and the
# internet address late or never, and PCP with its hand-over to NAT-PMP
# late: their own limits, 10 + 6 + 2 + 2 + 6 s after the search, would keep
# the player waiting 25 s and more.
start_step late --nat 10.9.0.2 --nat-pmp-only --late description=4.5 --late AddPortMapping=60 \
    --late GetExternalIPAddress=60 --late PCP=1.5 --late NAT-PMP=60
wait_for 1800 grep -qs '^M-SEARCH$' gateway.log || fail "the game did not search"
searched=$(now_ms)
wait_for 600 grep -q 'Listening for connection on port 4523' out.txt || fail "the game does not listen"
step_ms=$(($(now_ms) - searched))
echo "Listening step against a router that answers late or never: $step_ms ms"
[ "$step_ms" -lt 25000 ] || fail "the listening step took $step_ms ms, not under 25 s"
kill -INT "$game"
end_step "$(interrupted_status "${program[-1]}")" "Ctrl+C"

# Ctrl+C while the first description is still on its way: without it, the
# game would find the router 9 s later and ask for the mapping.
start_step interrupted-search --late description=4.5
wait_for 1800 grep -qs '^GET /printer.xml$' gateway.log || fail "the game did not fetch a description"
sleep 0.5
kill -INT "$game"
pressed=$(now_ms)
end_step "$(interrupted_status "${program[-1]}")" "Ctrl+C during the search"
echo "Ctrl+C during the search to the end of the program: $(($(now_ms) - pressed)) ms (the stand-in's stop included)"
! grep -q -e '^AddPortMapping' -e '^GET /rootDesc.xml$' gateway.log ||
    fail "the search went on after Ctrl+C: $(tr '\n' '|' < gateway.log)"
nothing_printed_after_interruption

# Ctrl+C while the game waits for the internet address: UPnP refused the
# mapping and PCP granted it, and both are taken back.
start_step interrupted-mapped --refuse-mapping --nat 10.9.0.2 --late GetExternalIPAddress=60
wait_for 1800 grep -qs '^GetExternalIPAddress$' gateway.log || fail "the game did not ask for the internet address"
sleep 0.5
kill -INT "$game"
pressed=$(now_ms)
end_step "$(interrupted_status "${program[-1]}")" "Ctrl+C while asking for the internet address"
echo "Ctrl+C while asking for the internet address to the end of the program: $(($(now_ms) - pressed)) ms"
granted=$(grep -n -m 1 -x 'PCP MAP 4523 7200' gateway.log | cut -d: -f1)
removed=$(grep -n -m 1 -x 'PCP MAP 4523 0' gateway.log | cut -d: -f1)
[ -n "$granted" ] && [ -n "$removed" ] && [ "$granted" -lt "$removed" ] ||
    fail "the PCP mapping was not removed after Ctrl+C: $(tr '\n' '|' < gateway.log)"
grep -q -x 'DeletePortMapping 4523' gateway.log || fail "no DeletePortMapping after Ctrl+C"
nothing_printed_after_interruption

# A NAT-PMP router without an internet address of its own: it maps, and the
# console says the address is unknown rather than "Internet IP: 0.0.0.0".
external_address=0.0.0.0 start_step no-address --no-upnp --nat 10.9.0.2 --nat-pmp-only
wait_for 1800 grep -q 'Listening for connection on port 4523' out.txt || fail "the game does not listen"
exec 3<>/dev/tcp/127.0.0.1/4523 || fail "cannot connect to port 4523"
exec 3>&-
end_step 0 "the player left"
grep -qx 'UPNP is not available, so unable to determine internet IP.' transcript.txt ||
    fail "the console does not say that the internet address is unknown"
! grep -q '^Internet IP: ' transcript.txt || fail "the console shows an internet address"
grep -qx 'NAT-PMP MAP 4523 7200' gateway.log || fail "no NAT-PMP mapping"
grep -qx 'NAT-PMP MAP 4523 0' gateway.log || fail "the NAT-PMP mapping was not removed"
echo "ok"
