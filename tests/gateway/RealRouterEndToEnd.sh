#!/usr/bin/env bash
# A match across a real home router: Debian's miniupnpd (nftables back end)
# does NAT and port forwarding between a LAN and an "internet" side, each in a
# network namespace of its own, joined by veth pairs:
#
#   host (LAN)              router                      internet
#   lan0 192.0.2.10  ---  rlan 192.0.2.1 | rwan 5.5.5.1  ---  wan0 5.5.5.2
#
# The LAN uses a documentation range. The daemon will not serve with a private
# or documentation address on its WAN side, so the WAN side uses a public
# address (5.5.5.0/24); no namespace here has a link to anything outside them,
# so that address reaches nobody. The host routes everything through the
# router (a NAT-PMP or PCP client asks the default gateway); the internet side
# knows only its own subnet, so it can reach nothing but the router's WAN
# address. The router has no default route: what the host sends anywhere else
# (a name lookup, a port-opening probe) ends there.
#
# Each case starts the daemon afresh with the router protocols it names:
#   upnp        UPnP IGD only
#   pcp-natpmp  NAT-PMP and PCP only (one switch turns on both)
#   both        all three
# and then: Ann listens on the LAN and shows the WAN address as her internet
# address; while she listens, the router forwards TCP port 4523 to her; Bob,
# on the internet side, joins by the WAN address; nobody touches a key, the
# ball scores by itself, and both consoles count the same points; Ann closes
# her window (or, behind the PCP and NAT-PMP router, presses Ctrl+C), both
# games end, and the forwarding is gone.
#
# Needs root (it makes namespaces) and an X display whose socket is a file in
# /tmp/.X11-unix (abstract sockets stay in the namespace they were made in).
#   RealRouterEndToEnd.sh <window_probe> <work dir> <program> [case...]
set -euo pipefail

# The steps below change folders.
probe=$(readlink -f "$1")
work=$(readlink -f "$2")
program=$(readlink -f "$3")
shift 3
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(upnp pcp-natpmp both)

lan_address=192.0.2.10
router_lan_address=192.0.2.1
router_wan_address=5.5.5.1
internet_address=5.5.5.2
game_port=4523

# Names of this run's own, so that parallel runs do not meet.
lan=lumivolley-lan-$$
router=lumivolley-router-$$
internet=lumivolley-internet-$$

case_name=
daemon=
# wait_for, score_lines and points_counted; this script reports its failures
# its own way.
source "$(dirname "$0")/../support/EndToEndSupport.sh"
source "$(dirname "$0")/HomeRouterRules.sh"

ann=
bob=

in_router() { ip netns exec "$router" "$@"; }

# Asks each process still running to end, and makes it after five seconds.
stop_processes() {
    end_processes $ann $bob $daemon
    ann=
    bob=
    daemon=
}

# Also on failure: nothing of this run outlives it.
tear_down() {
    stop_processes
    local namespace
    for namespace in "$lan" "$router" "$internet"; do
        ip netns del "$namespace" 2>/dev/null || true
    done
}
trap tear_down EXIT

fail() {
    echo "FAIL (${case_name:-set-up}): $*" >&2
    local file
    for file in ann/out.txt ann/err.txt bob/out.txt bob/err.txt miniupnpd.log leases ruleset.txt; do
        [ -f "$work/$case_name/$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$work/$case_name/$file" >&2; }
    done
    exit 1
}

require_namespaces_and_display
command -v miniupnpd > /dev/null || fail "miniupnpd is not installed (scripts/install-deps.sh test)"

rm -rf "$work"
mkdir -p "$work"

make_topology() {
    ip netns add "$lan" || fail "cannot make network namespaces"
    ip netns add "$router"
    ip netns add "$internet"
    ip link add lan0 netns "$lan" type veth peer name rlan netns "$router"
    ip link add rwan netns "$router" type veth peer name wan0 netns "$internet"
    ip -n "$lan" addr add "$lan_address/24" dev lan0
    ip -n "$router" addr add "$router_lan_address/24" dev rlan
    ip -n "$router" addr add "$router_wan_address/24" dev rwan
    ip -n "$internet" addr add "$internet_address/24" dev wan0
    ip -n "$lan" link set lo up
    ip -n "$lan" link set lan0 up
    ip -n "$router" link set lo up
    ip -n "$router" link set rlan up
    ip -n "$router" link set rwan up
    ip -n "$internet" link set lo up
    ip -n "$internet" link set wan0 up
    ip -n "$lan" route add default via "$router_lan_address"
    # The UPnP search goes to the SSDP multicast group, out of the LAN side.
    ip -n "$lan" route add 224.0.0.0/4 dev lan0
    in_router sysctl -qw net.ipv4.ip_forward=1
}

# start_router <upnp yes|no> <natpmp yes|no>: a fresh daemon in the current
# case's folder; returns once it listens for what it was told to speak.
start_router() {
    local upnp=$1 natpmp=$2
    write_daemon_config "$upnp" "$natpmp" 192.0.2.0/24
    # Started by ip itself, not through a shell function, so that $! is the
    # daemon.
    ip netns exec "$router" miniupnpd -d -f "$PWD/miniupnpd.conf" -P "$PWD/miniupnpd.pid" > miniupnpd.log 2>&1 &
    daemon=$!
    if [ "$upnp" = yes ]; then
        wait_for 100 router_listens udp 1900 || fail "the router does not answer UPnP searches"
    fi
    if [ "$natpmp" = yes ]; then
        wait_for 100 router_listens udp 5351 || fail "the router does not listen for NAT-PMP and PCP"
    fi
    running "$daemon" || fail "miniupnpd ended at start"
}

# router_listens udp <port>
router_listens() {
    [ -n "$(in_router ss -Hlun "sport = :$2")" ]
}

# True while the router sends TCP to the game port on its WAN side on to Ann.
router_forwards_game_port() {
    in_router nft list chain inet nat PREROUTING_MINIUPNPD > ruleset.txt ||
        fail "cannot read the router's forwarding rules"
    grep -q "dport $game_port dnat ip to $lan_address:$game_port" ruleset.txt
}

leased_game_port() {
    grep -q "^TCP:$game_port:$lan_address:$game_port:" leases 2>/dev/null
}

both_counted_one() { [ "$(points_counted ann/out.txt)" -ge 1 ] && [ "$(points_counted bob/out.txt)" -ge 1 ]; }

ann_listens_or_ended() {
    grep -q "Listening for connection on port $game_port" ann/out.txt || ended "$ann"
}

# Starts Ann's game on the LAN and waits until she listens.
ann_listens_on_the_lan() {
    # As from a terminal: a program started in the background ignores Ctrl+C.
    # Started by ip itself, not in a subshell, so that $! is the game.
    cd ann
    ip netns exec "$lan" env --default-signal=INT "$program" --host Ann < /dev/null > out.txt 2> err.txt &
    ann=$!
    cd ..
    wait_for 600 ann_listens_or_ended || true
    grep -q "Listening for connection on port $game_port" ann/out.txt || fail "Ann does not listen"
}

# play_case <name> <upnp yes|no> <natpmp yes|no> <how Ann ends: close|interrupt>
play_case() {
    case_name=$1
    local started=$SECONDS
    mkdir -p "$work/$case_name/ann" "$work/$case_name/bob"
    cd "$work/$case_name"
    reset_home_router_rules
    start_router "$2" "$3"

    if [ "$4" = interrupt ]; then
        # Ctrl+C while nobody has joined yet removes the forwarding too.
        ann_listens_on_the_lan
        kill -INT "$ann"
        wait_for_game_end "$ann" Ann 130
        ann=
        ! router_forwards_game_port || fail "the router still forwards port $game_port after Ctrl+C in Ann's wait"
        ! leased_game_port || fail "the router's lease file still holds port $game_port after Ctrl+C in Ann's wait"
    fi
    ann_listens_on_the_lan
    grep -qx "Internet IP: $router_wan_address" ann/out.txt ||
        fail "Ann's console does not show the router's WAN address as her internet address"
    grep -qx "Local IP: $lan_address" ann/out.txt || fail "Ann's console does not show her LAN address"
    router_forwards_game_port || fail "the router does not forward port $game_port to Ann while she listens"
    leased_game_port || fail "the router's lease file has no forwarding of port $game_port to Ann"

    cd bob
    ip netns exec "$internet" env --default-signal=INT "$program" --join "$router_wan_address" Bob \
        < /dev/null > out.txt 2> err.txt &
    bob=$!
    cd ..
    wait_for 300 grep -qx 'Done exchanging initial information.' bob/out.txt ||
        fail "Bob did not get through to Ann by the router's WAN address"

    # Nobody presses a key: the ball scores by itself, mostly within seconds,
    # though a rally now and then lasts more than half a minute, and about one
    # in fifty thousand more than a minute and a half. The bound only keeps a
    # game that never scores from hanging the test.
    local play_started=$SECONDS
    wait_for 1800 both_counted_one ||
        fail "not a point on both consoles after $((SECONDS - play_started)) s of play;" \
            "Ann: $(points_counted ann/out.txt), Bob: $(points_counted bob/out.txt)"
    # The forwarding stays for the whole match: Bob may need it to come back.
    router_forwards_game_port || fail "the router stopped forwarding port $game_port during the match"
    local ann_status=0
    if [ "$4" = interrupt ]; then
        # Ctrl+C in Ann's terminal: the forwarding goes all the same.
        kill -INT "$ann"
        ann_status=130
    else
        local window
        window=$(xdotool search --all --onlyvisible --pid "$ann" --name '^Lumivolley( |$)' | head -n 1) ||
            fail "Ann's window is not to be found"
        [ -n "$window" ] || fail "Ann's window is not to be found"
        "$probe" close "$window"
    fi
    wait_for_game_end "$ann" Ann "$ann_status"
    ann=
    wait_for_game_end "$bob" Bob
    bob=
    grep -qx 'Lost connection to other player.' bob/out.txt || fail "Bob's game did not see Ann leave"
    grep -qx 'Ann left the match.' bob/out.txt || fail "Bob's game was not told that Ann left"
    ! grep -q 'Lost connection' ann/out.txt || fail "Ann's game lost Bob instead of ending as asked"

    for player in ann bob; do
        tr -d '\r' < $player/out.txt > $player/transcript.txt
        local ending
        # The host's port is kept for the whole match: the router says that
        # it removed the mapping as the game shuts down.
        ending=$(grep -v -e '^PCP: ' -e '^NAT-PMP: ' $player/transcript.txt | tail -n 6 | sed -E 's/: [0-9]+$/: N/')
        [ "$ending" = $'Final score:\n -Ann: N\n -Bob: N\nShutting down...\n\nDone.' ] ||
            fail "$player: the final score does not name both players"
    done
    local common
    common=$(points_counted_alike ann/transcript.txt bob/transcript.txt) || fail "the consoles disagree"

    ! router_forwards_game_port || fail "the router still forwards port $game_port after Ann's game ended"
    ! leased_game_port || fail "the router's lease file still holds port $game_port after Ann's game ended"

    kill "$daemon"
    wait_for 100 ended "$daemon" || fail "miniupnpd did not end on SIGTERM"
    wait "$daemon" || true
    daemon=
    echo "$case_name: ok, points counted alike: $common, $((SECONDS - started)) s"
}

# router_protocols <case>: whether the router speaks UPnP, and NAT-PMP and
# PCP, and how Ann ends her game.
router_protocols() {
    case "$1" in
        upnp) echo yes no close ;;
        pcp-natpmp) echo no yes interrupt ;;
        both) echo yes yes close ;;
        *) return 1 ;;
    esac
}

for name in "${cases[@]}"; do
    router_protocols "$name" > /dev/null || fail "unknown case \"$name\" (upnp, pcp-natpmp or both)"
done
make_topology
for name in "${cases[@]}"; do
    play_case "$name" $(router_protocols "$name")
done
echo "ok"
