#!/usr/bin/env bash
# A match across a real home router whose IPv4 side is carrier-grade NAT, so
# that no IPv4 port can be forwarded, while the LAN has global IPv6 addresses
# behind the router's firewall (RouterTopologyIPv6.sh draws the namespaces).
# Ann listens on the LAN and asks the router, Debian's miniupnpd, for a
# pinhole for the game port; Bob, on the internet side with IPv6 only, joins
# by the IPv6 address that Ann's console shows (and, in one case, by a name
# with only that address). Both consoles count the same points; when Ann ends
# her game (closing her window, or Ctrl+C), the pinhole is gone.
#
# Each case starts the daemon afresh with the router protocols it names:
#   pcp    PCP only (over IPv6, to the router's link-local address)
#   upnp   UPnP IGD 2 only (WANIPv6FirewallControl, over IPv6)
#
# Needs root (it makes namespaces) and an X display whose socket is a file in
# /tmp/.X11-unix (abstract sockets stay in the namespace they were made in).
#   RealRouterIPv6EndToEnd.sh <window_probe> <work dir> <program> [case...]
set -euo pipefail

probe=$(readlink -f "$1")
work=$(readlink -f "$2")
program=$(readlink -f "$3")
shift 3
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(pcp upnp)

case_name=
ann=
bob=

source "$(dirname "$0")/../support/EndToEndSupport.sh"

fail() {
    echo "FAIL (${case_name:-set-up}): $*" >&2
    local file
    for file in ann/out.txt ann/err.txt bob/out.txt bob/err.txt miniupnpd.log leases6 ruleset.txt; do
        [ -f "$work/$case_name/$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$work/$case_name/$file" >&2; }
    done
    exit 1
}

source "$(dirname "$0")/RouterTopologyIPv6.sh"

tear_down() {
    end_processes $ann $bob
    tear_down_topology_ipv6
}
trap tear_down EXIT

require_namespaces_and_display
command -v miniupnpd > /dev/null || fail "miniupnpd is not installed (scripts/install-deps.sh test)"

rm -rf "$work"
mkdir -p "$work"

both_counted_one() { [ "$(points_counted ann/out.txt)" -ge 1 ] && [ "$(points_counted bob/out.txt)" -ge 1 ]; }
ann_listens_or_ended() { grep -q "Listening for connection on port $game_port" ann/out.txt || ended "$ann"; }

# Starts Ann's game on the LAN; returns once she listens, with the seconds
# the listening step took in `listening_seconds`.
ann_listens_on_the_lan() {
    local started=$SECONDS
    cd ann
    ip netns exec "$lan" env --default-signal=INT "$program" --host Ann < /dev/null > out.txt 2> err.txt &
    ann=$!
    cd ..
    wait_for 600 ann_listens_or_ended || true
    grep -q "Listening for connection on port $game_port" ann/out.txt || fail "Ann does not listen"
    listening_seconds=$((SECONDS - started))
}

# play_case <name> <upnp yes|no> <pcp yes|no> <how Ann ends: close|interrupt> <what Bob joins by>
play_case() {
    case_name=$1
    local started=$SECONDS
    mkdir -p "$work/$case_name/ann" "$work/$case_name/bob"
    cd "$work/$case_name"
    reset_router_rules_ipv6
    start_router_ipv6 "$2" "$3"
    ! pinhole_present || fail "the router has a pinhole for the game before Ann asked"

    ann_listens_on_the_lan
    wait_for 50 router_refuses_ipv4_forwarding || fail "the router did not refuse IPv4 forwarding"
    grep -qx "IPv6 address: $lan_address6" ann/out.txt || fail "Ann's console does not show her IPv6 address"
    grep -q "join by the IPv6 address $lan_address6" ann/out.txt ||
        fail "Ann's console does not say that players on the internet join by her IPv6 address"
    pinhole_present || fail "the router has no pinhole for the game while Ann listens"
    pinhole_leased || fail "the router's lease file has no pinhole for the game"

    cd bob
    ip netns exec "$internet" env --default-signal=INT "$program" --join "$5" Bob < /dev/null > out.txt 2> err.txt &
    bob=$!
    cd ..
    wait_for 300 grep -qx 'Done exchanging initial information.' bob/out.txt ||
        fail "Bob did not get through to Ann by $5"

    # Nobody presses a key: the ball scores by itself, mostly within seconds;
    # the bound only keeps a game that never scores from hanging the test.
    wait_for 1800 both_counted_one || fail "not a point on both consoles"
    # The pinhole stays for the whole match: Bob may need it to come back.
    pinhole_present || fail "the router has no pinhole for the game during the match"
    local ann_status=0
    if [ "$4" = interrupt ]; then
        kill -INT "$ann"
        ann_status=130
    else
        local window
        window=$(xdotool search --all --onlyvisible --pid "$ann" --name '^Lumivolley( |$)' | head -n 1) || true
        [ -n "$window" ] || fail "Ann's window is not to be found"
        "$probe" close "$window"
    fi
    wait_for_game_end "$ann" Ann "$ann_status"
    ann=
    wait_for_game_end "$bob" Bob
    bob=
    grep -qx 'Lost connection to other player.' bob/out.txt || fail "Bob's game did not see Ann leave"
    grep -qx 'Ann left the match.' bob/out.txt || fail "Bob's game was not told that Ann left"

    local player
    for player in ann bob; do
        tr -d '\r' < $player/out.txt > $player/transcript.txt
    done
    local common
    common=$(points_counted_alike ann/transcript.txt bob/transcript.txt) || fail "the consoles disagree"

    ! pinhole_present || fail "the router still has the pinhole after Ann's game ended"
    ! pinhole_leased || fail "the router's lease file still holds the pinhole after Ann's game ended"
    stop_router_ipv6
    echo "$case_name: ok, points counted alike: $common, listening step $listening_seconds s," \
        "$((SECONDS - started)) s in all"
}

# case_settings <case>: whether the router speaks UPnP, and PCP, how Ann ends
# her game, and what Bob joins by.
case_settings() {
    case "$1" in
        pcp) echo no yes interrupt "$lan_address6" ;;
        upnp) echo yes no close "ann.example" ;;
        *) return 1 ;;
    esac
}

for name in "${cases[@]}"; do
    case_settings "$name" > /dev/null || fail "unknown case \"$name\" (pcp or upnp)"
done
make_dual_stack_topology
name_on_internet_side ann.example "$lan_address6"
for name in "${cases[@]}"; do
    play_case "$name" $(case_settings "$name")
done
echo "ok"
