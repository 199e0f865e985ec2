#!/usr/bin/env bash
# Players whose home routers open nothing meet by an invite code through the
# meeting point (lumivolley-meet, docs/meeting-wire.md), across NAT routers
# made of nftables, each machine in a network namespace of the test's own:
#
#                      internet: bridge "wan", 10.90.0.0/24
#        meeting point 10.90.0.100:4524            Mal 10.90.0.66
#               |                                       |
#     router A  10.90.0.1 (WAN)               router B  10.90.0.2 (WAN)
#               192.168.1.1 (LAN)                       192.168.1.1 (LAN)
#          |                |                           |
#   Ann 192.168.1.100  Cid 192.168.1.101         Bob 192.168.1.100
#
# Both homes use one private range, and Ann and Bob even have one address in
# it, as homes whose routers hand out the same first lease do: a local address
# that one game learns of the other's may be one of its own network.
# Each router sends out what its LAN starts under its WAN address, keeping the
# port where it can (`masquerade`) or with a new port for every connection
# (`masquerade random`), as the case says; lets in from the WAN only the
# answers to that; drops everything else without a word (no reset, no ICMP);
# and opens no port for anyone (no UPnP, PCP or NAT-PMP). The internet side
# has no route to either LAN.
#
# Ann hosts with --meet and shows an invite code; nobody presses a key, the
# ball scores by itself. Cases:
#   direct       both routers keep ports (the meeting point sees Ann's own
#                port): Bob joins by the code, both games connect directly (a
#                simultaneous open through both NATs), no game byte passes the
#                meeting point, both consoles count the same points; an
#                unasked connection from the internet to Ann's router goes
#                unanswered.
#   relay        both routers change ports: the meeting point relays the
#                match, and both consoles count the same points.
#   same-router  Cid, behind Ann's router, joins by the code: the games
#                connect directly, by their LAN addresses.
#   unreachable  nothing listens at the meeting point's address, and then
#                its address drops everything: Ann says she has no invite
#                code within 10 s, and Cid still joins her by her LAN address.
#   codes        Bob's mistyped code is refused; a dozen guesses from Cid's
#                home at full speed are refused, from the 11th on as too many;
#                Cid's game is then refused even with the right code, and Bob
#                joins by it.
#   return       a direct match as in "direct"; then Bob's router loses its
#                internet link for 15 s: both games pause, and once the link
#                is back they find each other again through the meeting
#                point's relay (Ann's router lets nothing in), and go on with
#                the same points on both consoles.
#   abuse        while a match runs through the relay, Mal pours bytes at the
#                meeting point without end and trickles a byte every few
#                seconds on another connection: the match goes on, both
#                consoles counting the same points.
# Where a match runs, the log shows the seconds from the invite code's
# appearance to each side's "Done exchanging initial information.".
#
# Each case draws on an X display of its own (xvfb-run around this script)
# and names its namespaces after its process, so that cases run side by side.
# Needs root (it makes namespaces); skipped without. The addresses are
# private ones of the test's own; nothing here has a link to anything outside.
#   MeetingPointEndToEnd.sh <case> <window_probe> <work dir> <lumivolley> <lumivolley-meet>
set -euo pipefail

case_name=$1
probe=$(readlink -f "$2")
work=$(readlink -f "$3")
program=$(readlink -f "$4")
meet_program=$(readlink -f "$5")

meet_address=10.90.0.100
meet_port=4524
router_a_wan=10.90.0.1
router_b_wan=10.90.0.2
mal_address=10.90.0.66
ann_address=192.168.1.100
bob_address=192.168.1.100
cid_address=192.168.1.101
game_port=4523
# How long the ball runs by itself in a match between two homes.
play_seconds=15

# Names of this run's own, so that parallel runs do not meet.
internet=lumivolley-meet-net-$$
router_a=lumivolley-meet-ra-$$
router_b=lumivolley-meet-rb-$$
ann_net=lumivolley-meet-ann-$$
bob_net=lumivolley-meet-bob-$$
cid_net=lumivolley-meet-cid-$$
mal_net=lumivolley-meet-mal-$$

source "$(dirname "$0")/../support/EndToEndSupport.sh"

ann=
bob=
cid=
meet=
nuisances=()
phase=set-up

tear_down() {
    end_processes $ann $bob $cid $meet "${nuisances[@]}"
    local net
    for net in "$ann_net" "$bob_net" "$cid_net" "$mal_net" "$router_a" "$router_b" "$internet"; do
        ip netns del "$net" 2>/dev/null || true
    done
}
trap tear_down EXIT

fail() {
    echo "FAIL ($case_name, $phase): $*" >&2
    local file
    for file in meet.log ann/out.txt ann/err.txt bob/out.txt bob/err.txt cid/out.txt cid/err.txt; do
        [ -s "$work/$file" ] && { echo "--- $file:" >&2; LC_ALL=C cat -v "$work/$file" >&2; }
    done
    exit 1
}

case "$case_name" in
    direct | same-router | unreachable | codes | return) nat=masquerade ;;
    relay | abuse) nat="masquerade random" ;;
    *) fail "unknown case (direct, relay, same-router, unreachable, codes, return or abuse)" ;;
esac

require_namespaces_and_display
command -v nft > /dev/null || fail "nft is not installed (scripts/install-deps.sh test)"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# --- The network -------------------------------------------------------------

# plug <namespace> <its interface> <bridge's namespace> <bridge> <port name>:
# a veth pair from the namespace into the bridge.
plug() {
    ip link add "$2" netns "$1" type veth peer name "$5" netns "$3"
    ip -n "$3" link set "$5" master "$4" up
    ip -n "$1" link set "$2" up
}

# home_router_rules <nat statement>: the router's whole ruleset.
home_router_rules() {
    cat <<EOF
table inet home {
    chain input {
        type filter hook input priority 0; policy drop;
        iifname "lo" accept
        iifname "lan" accept
        ct state established,related accept
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        # The LAN's switch: its ports are a bridge here, whose traffic the
        # system may put through these rules too.
        iifname "lan" oifname "lan" accept
        iifname "lan" oifname "wan" accept
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        oifname "wan" $1
    }
}
EOF
}

make_network() {
    local net
    for net in "$internet" "$router_a" "$router_b" "$ann_net" "$bob_net" "$cid_net" "$mal_net"; do
        ip netns add "$net" || fail "cannot make network namespaces"
        ip -n "$net" link set lo up
    done
    ip -n "$internet" link add wan type bridge
    ip -n "$internet" link set wan up
    ip -n "$internet" addr add "$meet_address/24" dev wan
    for net in "$router_a" "$router_b"; do
        ip -n "$net" link add lan type bridge
        ip -n "$net" link set lan up
        ip -n "$net" addr add 192.168.1.1/24 dev lan
        ip netns exec "$net" sysctl -qw net.ipv4.ip_forward=1
        home_router_rules "$nat" | ip netns exec "$net" nft -f - || fail "cannot give the router its rules"
    done
    plug "$router_a" wan "$internet" wan ra
    plug "$router_b" wan "$internet" wan rb
    ip -n "$router_a" addr add "$router_a_wan/24" dev wan
    ip -n "$router_b" addr add "$router_b_wan/24" dev wan
    plug "$ann_net" eth0 "$router_a" lan ann
    plug "$cid_net" eth0 "$router_a" lan cid
    plug "$bob_net" eth0 "$router_b" lan bob
    plug "$mal_net" eth0 "$internet" wan mal
    ip -n "$ann_net" addr add "$ann_address/24" dev eth0
    ip -n "$cid_net" addr add "$cid_address/24" dev eth0
    ip -n "$bob_net" addr add "$bob_address/24" dev eth0
    ip -n "$mal_net" addr add "$mal_address/24" dev eth0
    for net in "$ann_net" "$cid_net" "$bob_net"; do
        ip -n "$net" route add default via 192.168.1.1
    done
    # What passes to and from the meeting point's port, counted where it
    # runs: a relayed match does, a direct one does not.
    ip netns exec "$internet" nft -f - <<EOF || fail "cannot count the meeting point's traffic"
table inet meeting {
    counter traffic {
    }
    chain input {
        type filter hook input priority 0; policy accept;
        tcp dport $meet_port counter name traffic
    }
    chain output {
        type filter hook output priority 0; policy accept;
        tcp sport $meet_port counter name traffic
    }
}
EOF
}

# Bytes to and from the meeting point's port so far, headers included.
meeting_point_traffic() {
    ip netns exec "$internet" nft list counter inet meeting traffic | sed -n 's/.* bytes \([0-9]*\).*/\1/p'
}

# connection_unanswered <namespace> <address> <port>: true when a connection
# request from the namespace gets no answer at all within 2 s (a reset or an
# ICMP error would end it at once).
connection_unanswered() {
    local status=0
    ip netns exec "$1" timeout 2 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$2" "$3" 2> /dev/null || status=$?
    [ "$status" -eq 124 ]
}

# --- The programs -------------------------------------------------------------

start_meeting_point() {
    ip netns exec "$internet" "$meet_program" > meet.log 2>&1 &
    meet=$!
    wait_for 100 grep -q "Meeting point listening on port $meet_port" meet.log ||
        fail "the meeting point does not listen"
}

# start_player <player> <namespace> <game arguments...>: the player's game, in
# a folder of its own; its process id goes into the variable of the player's
# name. `ip netns exec` and env give their places to the game, so that the
# process is the game's (for its window, and for Ctrl+C).
start_player() {
    local player=$1 net=$2
    shift 2
    rm -rf "$player"
    mkdir -p "$player"
    (cd "$player" && exec ip netns exec "$net" env --default-signal=INT "$program" "$@" \
        < /dev/null > out.txt 2> err.txt) &
    printf -v "$player" '%s' "$!"
}

console() { tr -d '\r' < "$1/out.txt"; }
console_has() { console "$1" | grep -qxF -- "$2"; }

# The time now, in seconds, to the microsecond, with a decimal point whatever
# the locale.
now() {
    local LC_ALL=C
    echo "$EPOCHREALTIME"
}
seconds_between() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", to - from }'; }

# host_with_code: Ann hosts, given the meeting point; sets `code` and
# `code_at` once her console shows the code.
host_with_code() {
    start_player ann "$ann_net" --host Ann --meet "$meet_address"
    wait_for 600 grep -q '^Invite code: ' ann/out.txt || fail "Ann shows no invite code"
    code_at=$(now)
    code=$(console ann | sed -n 's/^Invite code: \(+[0-9A-Z]\{5\}-[0-9A-Z]\{5\}\)$/\1/p')
    [ -n "$code" ] || fail "Ann's invite code is not of the form +XXXXX-XXXXX"
    console_has ann "Listening for connection on port $game_port" || fail "Ann does not listen on her game port"
}

# both_done <host> <guest>: true once both consoles end the handshake; notes
# the time at which each was first seen to.
both_done() {
    local player
    for player in "$1" "$2"; do
        if [ -z "${done_at[$player]:-}" ] && console_has "$player" 'Done exchanging initial information.'; then
            done_at[$player]=$(now)
        fi
    done
    [ -n "${done_at[$1]:-}" ] && [ -n "${done_at[$2]:-}" ]
}

# meet_by_code <host> <guest> <route line>: waits until both games are through
# the handshake, the route line on both consoles, and tells how long each
# took from `code_at`, when the guest was handed the code.
declare -A done_at
meet_by_code() {
    done_at=()
    wait_for 400 both_done "$1" "$2" || fail "the handshake did not end on both sides"
    local player
    for player in "$1" "$2"; do
        console_has "$player" "$3" || fail "$player's console does not say \"$3\""
    done
    echo "$case_name: from the invite code handed to the guest to the end of the handshake:" \
        "$1 $(seconds_between "$code_at" "${done_at[$1]}") s, $2 $(seconds_between "$code_at" "${done_at[$2]}") s"
}

both_counted_one() { [ "$(points_counted "$1/out.txt")" -ge 1 ] && [ "$(points_counted "$2/out.txt")" -ge 1 ]; }

# play <host> <guest> <seconds>: the ball runs by itself for the given time,
# and on until each console has counted a point (a rally now and then lasts
# half a minute; the bound only keeps a game that never scores from hanging
# the test).
play() {
    local started=$SECONDS
    sleep "$3"
    wait_for 1800 both_counted_one "$1" "$2" ||
        fail "not a point on both consoles after $((SECONDS - started)) s of play"
}

# window_of <pid>: true once the program's window is there; sets `window`.
window_of() {
    window=$(xdotool search --all --onlyvisible --pid "$1" --name '^Lumivolley( |$)' 2> /dev/null | head -n 1) || true
    [ -n "$window" ]
}

# end_match <host> <guest> [kept]: closes the host's window (Ctrl+C when it
# cannot be found); both games end by themselves, the guest's on the lost
# connection, and both consoles counted the same points. A match that the two
# games keep (the guest registered as it started) is left with a notice: with
# "kept", the guest's console says that the host left.
end_match() {
    local host=$1 guest=$2 kept=${3:-} host_name guest_name status=0
    host_name=${host^}
    guest_name=${guest^}
    # The window opens as the match starts, a moment after the handshake.
    window=
    wait_for 100 window_of "${!host}" || true
    if [ -n "$window" ]; then
        "$probe" close "$window"
    else
        echo "$case_name: $host_name's window is not found by her program; she leaves by Ctrl+C"
        kill -INT "${!host}"
        status=130
    fi
    wait_for_game_end "${!host}" "$host_name" "$status"
    printf -v "$host" '%s' ''
    wait_for_game_end "${!guest}" "$guest_name"
    printf -v "$guest" '%s' ''
    console_has "$guest" "Lost connection to other player." || fail "$guest_name's game did not see $host_name leave"
    [ -z "$kept" ] || console_has "$guest" "$host_name left the match." ||
        fail "$guest_name's game was not told that $host_name left"
    local points
    points=$(points_counted_alike <(console "$host") <(console "$guest")) || fail "the consoles disagree"
    echo "$case_name: points counted alike: $points"
}

# The game connections a player's namespace holds, as "local peer" pairs, IPv4
# addresses plain (a dual-stack socket shows them mapped).
game_connections() {
    ip netns exec "$1" ss -Htn state established | awk '{ print $3, $4 }' |
        sed -E 's/\[::ffff:([0-9.]+)\]/\1/g' | grep -v ":$meet_port\$" || true
}

# --- Bare clients of the meeting point, in bash ---------------------------------

# raw_join <namespace> <code's ten symbols>: sends a Join with the code and no
# local address, and prints the answer's bytes in hex (8 for a Refused).
raw_join() {
    ip netns exec "$1" timeout 10 bash -c '
        exec 3<>"/dev/tcp/$0/$1" || exit 1
        printf "LVMP\x03\x0c\x00\x01%s\x00" "$2" >&3
        head -c 8 <&3 | od -An -tx1 | tr -d " \n"' "$meet_address" "$meet_port" "$2"
}

# flood <seconds>: from Mal, a Host and then Alive after Alive, as fast as
# bash writes them, on a new connection whenever one is cut; for at most the
# given time. The writes are the shell's own printf, without a process for
# each: a loop that starts programs at this pace runs through the system's
# process ids within a minute, and whatever still holds an old one (another
# test's stale id among them) may then hit a stranger.
flood() {
    local alive='LVMP\x08\x00\x00' messages=
    for _ in $(seq 1 1024); do messages+=$alive; done
    ip netns exec "$mal_net" timeout "$1" bash -c '
        trap "" PIPE
        while :; do
            if exec 3<>"/dev/tcp/$0/$1"; then
                printf "LVMP\x01\x02\x00\x01\x00" >&3 && while printf "$2" >&3; do :; done
                exec 3>&-
            fi
            sleep 0.1
        done' "$meet_address" "$meet_port" "$messages" 2> /dev/null &
    nuisances+=($!)
}

# trickle <seconds>: from Mal, the start of a message, a byte every 3 s, on a
# new connection whenever one is cut; for at most the given time.
trickle() {
    ip netns exec "$mal_net" timeout "$1" bash -c '
        trap "" PIPE
        while :; do
            if exec 3<>"/dev/tcp/$0/$1"; then
                for byte in L V M P; do
                    printf "%s" "$byte" >&3 || break
                    sleep 3
                done
                exec 3>&-
            fi
            sleep 0.1
        done' "$meet_address" "$meet_port" 2> /dev/null &
    nuisances+=($!)
}

# --- The cases ----------------------------------------------------------------

make_network

case "$case_name" in
direct)
    start_meeting_point
    phase=host
    host_with_code
    phase=routers
    # The routers keep ports: the meeting point sees Ann's connection at her
    # router under the port her own end has.
    seen_port=$(sed -n "s/^Gave the code .* to ${router_a_wan//./\\.}:\([0-9]*\)\.$/\1/p" meet.log)
    own_port=$(ip netns exec "$ann_net" ss -Htn state established "dst $meet_address" | awk '{ print $3 }')
    [ -n "$seen_port" ] && [ "${own_port##*:}" = "$seen_port" ] ||
        fail "Ann's router did not keep her port: she uses $own_port, the meeting point saw port ${seen_port:-none}"
    phase=join
    start_player bob "$bob_net" --join "$code" Bob --meet "$meet_address"
    meet_by_code ann bob "Connected directly."
    traffic_at_meet=$(meeting_point_traffic)
    connections=$(game_connections "$ann_net")
    grep -qE "^${ann_address//./\\.}:[0-9]+ ${router_b_wan//./\\.}:[0-9]+$" <<< "$connections" ||
        fail "Ann's game connection does not go to Bob's router: ${connections:-none}"
    phase=play
    # Nobody outside gets in unasked, not even to the port Ann listens on.
    connection_unanswered "$mal_net" "$router_a_wan" "$game_port" ||
        fail "an unasked connection to Ann's router was answered"
    play ann bob "$play_seconds"
    traffic_in_play=$(($(meeting_point_traffic) - traffic_at_meet))
    # The guest's registration for keeping the match goes through the
    # meeting point's relay: two short connections, a few dozen bytes on
    # them. A relayed match carries a thousand bytes a second.
    [ "$traffic_in_play" -lt 8192 ] ||
        fail "$traffic_in_play bytes passed the meeting point's port during a direct match"
    relayed_most=$(sed -n 's/^Relay of .* ended (.*), \([0-9]*\) bytes from it, \([0-9]*\) to it.*/\1\n\2/p' meet.log |
        sort -n | tail -n 1)
    [ "${relayed_most:-0}" -lt 1024 ] || fail "the meeting point relayed $relayed_most bytes of a direct match"
    echo "$case_name: $traffic_in_play bytes passed the meeting point's port during the play"
    phase=end
    end_match ann bob kept
    ;;

relay)
    start_meeting_point
    phase=host
    host_with_code
    phase=join
    start_player bob "$bob_net" --join "$code" Bob --meet "$meet_address"
    meet_by_code ann bob "Connected through the meeting point."
    grep -q "^Relaying between " meet.log ||
        fail "the meeting point's log shows no relay"
    traffic_at_meet=$(meeting_point_traffic)
    phase=play
    play ann bob "$play_seconds"
    traffic_in_play=$(($(meeting_point_traffic) - traffic_at_meet))
    # The counter of the direct case, shown to count a match.
    [ "$traffic_in_play" -ge 4096 ] ||
        fail "only $traffic_in_play bytes passed the meeting point's port during a relayed match"
    echo "$case_name: $traffic_in_play bytes passed the meeting point's port during the play"
    phase=end
    end_match ann bob kept
    ;;

same-router)
    start_meeting_point
    phase=host
    host_with_code
    phase=join
    start_player cid "$cid_net" --join "$code" Cid --meet "$meet_address"
    meet_by_code ann cid "Connected directly."
    connections=$(game_connections "$ann_net")
    grep -qE "^${ann_address//./\\.}:[0-9]+ ${cid_address//./\\.}:[0-9]+$" <<< "$connections" ||
        fail "Ann's game connection does not go to Cid's LAN address: ${connections:-none}"
    phase=play
    play ann cid 5
    phase=end
    end_match ann cid kept
    ;;

unreachable)
    # refused: nothing listens at the meeting point's address; silent: the
    # address drops everything, as a machine that is switched off does.
    for how in refused silent; do
        phase=$how
        if [ "$how" = silent ]; then
            ip netns exec "$internet" nft -f - <<'EOF' || fail "cannot silence the meeting point's address"
table inet silence {
    chain input {
        type filter hook input priority -10; policy drop;
    }
}
EOF
        fi
        start_player ann "$ann_net" --host Ann --meet "$meet_address"
        wait_for 600 grep -q "^Listening for connection on port $game_port" ann/out.txt || fail "Ann does not listen"
        listening_at=$(now)
        wait_for 150 grep -q '^No invite code:' ann/out.txt ||
            fail "Ann's console does not say within 15 s of listening that she has no invite code"
        took=$(seconds_between "$listening_at" "$(now)")
        awk -v took="$took" 'BEGIN { exit !(took <= 10) }' ||
            fail "Ann said that she has no invite code $took s after she listened, not within 10 s"
        echo "$case_name ($how): $(console ann | grep '^No invite code:'), $took s after listening"
        # She listens all the same: Cid, at home with her, joins by her address.
        start_player cid "$cid_net" --join "$ann_address" Cid
        wait_for 300 both_done ann cid || fail "Cid did not get through to Ann by her LAN address"
        end_match ann cid  # left at once: the guest may not have registered yet
        unset 'done_at[ann]' 'done_at[cid]'
    done
    ;;

codes)
    start_meeting_point
    phase=host
    host_with_code
    symbols=${code//[+-]/}

    phase=mistyped
    # One symbol off, as a typing slip makes it: never Ann's code.
    last=${symbols: -1}
    slip=23456789ACDEFGHJKMNPQRTUVWXY
    slip=${slip//$last/}
    mistyped="+${symbols:0:5}-${symbols:5:4}${slip:0:1}"
    start_player bob "$bob_net" --join "$mistyped" Bob --meet "$meet_address"
    wait_for_game_end "$bob" Bob
    bob=
    console_has bob "The meeting point knows no match by that invite code: it may be mistyped, used or expired." ||
        fail "Bob's game does not say that the meeting point knows no such code"

    phase=guesses
    # A dozen other slips from Cid's home, one after another: ten are
    # refused as unknown (reason 1), the rest as too many (reason 2).
    for guess in $(seq 1 12); do
        answer=$(raw_join "$cid_net" "${symbols:0:9}${slip:guess:1}") || true
        expected=4c564d5007010001
        [ "$guess" -gt 10 ] && expected=4c564d5007010002
        [ "$answer" = "$expected" ] || fail "guess $guess was answered with \"$answer\", not $expected"
    done
    # Now even the right code is refused there.
    start_player cid "$cid_net" --join "$code" Cid --meet "$meet_address"
    wait_for_game_end "$cid" Cid
    cid=
    console_has cid "The meeting point refuses: too many wrong invite codes from this address. Try again in a minute." ||
        fail "Cid's game does not say that his home made too many wrong guesses"

    phase=join
    # The code still holds, for a guest from elsewhere.
    code_at=$(now)
    start_player bob "$bob_net" --join "$code" Bob --meet "$meet_address"
    meet_by_code ann bob "Connected directly."
    phase=end
    # Ended at once, before the two may have agreed on keeping the match.
    end_match ann bob
    ;;

return)
    start_meeting_point
    phase=host
    host_with_code
    phase=join
    start_player bob "$bob_net" --join "$code" Bob --meet "$meet_address"
    meet_by_code ann bob "Connected directly."
    phase=play
    play ann bob 5
    phase=drop
    relays_before=$(grep -c '^Relaying between' meet.log || true)
    ip -n "$router_b" link set wan down
    # Ten seconds of silence, then the pause, on both sides.
    wait_for 200 console_has ann "The match is paused: waiting up to 60 seconds for Bob to come back." ||
        fail "Ann's game did not pause"
    wait_for 100 console_has bob "The match is paused: waiting up to 60 seconds for Ann to come back." ||
        fail "Bob's game did not pause"
    sleep 3
    back_at=$(now)
    ip -n "$router_b" link set wan up
    phase=return
    wait_for 300 console_has ann "Bob is back: the match goes on." || fail "Bob did not come back to Ann"
    wait_for 100 console_has bob "Ann is back: the match goes on." || fail "Ann did not come back to Bob"
    echo "$case_name: back $(seconds_between "$back_at" "$(now)") s after the link came back"
    relays_after=$(grep -c '^Relaying between' meet.log || true)
    [ "$relays_after" -gt "$relays_before" ] || fail "the return did not go through the meeting point"
    phase=play-on
    play ann bob 5
    phase=end
    end_match ann bob kept
    ;;

abuse)
    start_meeting_point
    # From before Ann asks for her code to after the match has ended.
    flood 120
    trickle 120
    phase=host
    host_with_code
    phase=join
    start_player bob "$bob_net" --join "$code" Bob --meet "$meet_address"
    meet_by_code ann bob "Connected through the meeting point."
    phase=play
    play ann bob "$play_seconds"
    phase=end
    end_match ann bob kept
    grep -qE "^Closed the connection from ${mal_address//./\\.}:[0-9]+ after [0-9]+ s: no whole message within" meet.log ||
        fail "the meeting point did not close the trickling connection"
    running "$meet" || fail "the meeting point ended"
    flooded=$(ip netns exec "$mal_net" cat /sys/class/net/eth0/statistics/tx_bytes)
    echo "$case_name: Mal sent $((flooded / 1024 / 1024)) MiB meanwhile"
    ;;
esac

echo "ok"
