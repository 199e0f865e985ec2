# A home router as many providers now set it up: the LAN has global IPv6
# addresses, and IPv4 only behind carrier-grade NAT. Debian's miniupnpd
# (nftables back end) cannot forward an IPv4 port there, but it opens IPv6
# pinholes in the router's firewall, by PCP and by UPnP IGD 2
# (WANIPv6FirewallControl). Sourced, not run; three network namespaces joined
# by veth pairs:
#
#   host (LAN)                  router                                  internet
#   lan0 192.168.1.10       --- rlan 192.168.1.1     rwan 100.64.0.7/10
#        2001:db8:1::10/64       2001:db8:1::1/64      2001:db8:ffff::1/64 --- wan0 2001:db8:ffff::2/64
#        fe80::<kernel's>        fe80::1
#
# The LAN's IPv4 addresses are private, as a home router hands them out; the
# IPv6 ones are documentation ranges, and 100.64.0.0/10 is the carriers'
# shared range; no namespace here has a link to anything outside them.
#
# The host gets its IPv6 default route as a router advertisement would give
# it: by the router's link-local address, fe80::1. The router routes
# 2001:db8:1::/64 to the LAN and forwards between its sides; what comes in
# from the internet unasked is dropped unless the daemon has opened a pinhole
# for it. The internet side speaks IPv6 only and knows one route, to the LAN's
# prefix through the router's WAN address.
#
# Before sourcing this the caller sources ../support/EndToEndSupport.sh
# (wait_for) and defines fail <message>; it may name the namespaces (lan,
# router, internet) too. Functions that start the daemon set `daemon` and must run in
# the caller's shell, not in $(...), so that the daemon is the caller's child.

source "$(dirname "${BASH_SOURCE[0]}")/HomeRouterRules.sh"

lan=${lan:-lumivolley-lan-$$}
router=${router:-lumivolley-router-$$}
internet=${internet:-lumivolley-internet-$$}

lan_address=192.168.1.10
lan_address6=2001:db8:1::10
router_lan_address=192.168.1.1
router_lan_address6=2001:db8:1::1
router_link_local=fe80::1
router_wan_address=100.64.0.7
router_wan_address6=2001:db8:ffff::1
internet_address6=2001:db8:ffff::2
lan_prefix6=2001:db8:1::/64
game_port=${game_port:-4523}

daemon=${daemon:-}
# The daemon's HTTP port (port=0 lets it choose); start_router_ipv6 sets it
# when UPnP is on. SSDP answers name it in their LOCATION.
router_http_port=

in_lan() { ip netns exec "$lan" "$@"; }
in_router() { ip netns exec "$router" "$@"; }
in_internet() { ip netns exec "$internet" "$@"; }

make_dual_stack_topology() {
    ip netns add "$lan" || fail "cannot make network namespaces"
    ip netns add "$router"
    ip netns add "$internet"
    ip link add lan0 netns "$lan" type veth peer name rlan netns "$router"
    ip link add rwan netns "$router" type veth peer name wan0 netns "$internet"

    # Addresses are usable at once, not after duplicate address detection:
    # the ones given here say nodad, and the link-local address the kernel
    # makes for lan0 skips the check as well, so that a search sent to a
    # multicast group right after the set-up leaves from it.
    in_lan sysctl -qw net.ipv6.conf.lan0.accept_dad=0
    # The router's only link-local address on the LAN is fe80::1, the one the
    # host routes by; answers to the host's link-local requests come from it.
    ip -n "$router" link set rlan addrgenmode none

    ip -n "$lan" addr add "$lan_address/24" dev lan0
    ip -n "$lan" addr add "$lan_address6/64" dev lan0 nodad
    ip -n "$router" addr add "$router_lan_address/24" dev rlan
    ip -n "$router" addr add "$router_link_local/64" dev rlan nodad
    # The daemon hands UPnP control points the LAN side's global address
    # (the LOCATION of its IPv6 search answers); with none it turns all of
    # its IPv6 off ("no HTTP IPv6 address, disabling IPv6").
    ip -n "$router" addr add "$router_lan_address6/64" dev rlan nodad
    # Carrier-grade NAT: the daemon sees a shared address on its WAN side and
    # maps no IPv4 port (NAT-PMP and PCP answer with errors, AddPortMapping
    # fails), though it still serves.
    ip -n "$router" addr add "$router_wan_address/10" dev rwan
    ip -n "$router" addr add "$router_wan_address6/64" dev rwan nodad
    ip -n "$internet" addr add "$internet_address6/64" dev wan0 nodad

    local namespace
    for namespace in "$lan" "$router" "$internet"; do
        ip -n "$namespace" link set lo up
    done
    ip -n "$lan" link set lan0 up
    ip -n "$router" link set rlan up
    ip -n "$router" link set rwan up
    ip -n "$internet" link set wan0 up

    ip -n "$lan" route add default via "$router_lan_address"
    # The UPnP search goes to the SSDP multicast group, out of the LAN side.
    ip -n "$lan" route add 224.0.0.0/4 dev lan0
    ip -n "$lan" -6 route add default via "$router_link_local" dev lan0
    ip -n "$internet" -6 route add "$lan_prefix6" via "$router_wan_address6"
    # The LAN's prefix is on rlan, so the router reaches the host directly.
    in_router sysctl -qw net.ipv4.ip_forward=1
    in_router sysctl -qw net.ipv6.conf.all.forwarding=1
}

# The router's rules (HomeRouterRules.sh): the forward chain, of the inet
# family, holds for IPv6 as for IPv4, and the daemon puts its pinholes into
# MINIUPNPD as rules that accept TCP or UDP to one port of one LAN address
# from the WAN interface.
reset_router_rules_ipv6() {
    reset_home_router_rules
}

# start_router_ipv6 <upnp yes|no> <pcp yes|no>: a fresh daemon whose
# configuration, log and lease files are in the current folder; returns once
# it listens over IPv6 for what it was told to speak. PCP comes with NAT-PMP
# (one switch turns on both). Once per reset_router_rules_ipv6.
#
# No ipv6_listening_ip: as on home routers, the daemon takes PCP on every
# IPv6 address ([::]:5351; it ignores senders that are not on the LAN), so it
# answers at fe80::1, the host's gateway, and serves UPnP on rlan. In secure
# mode a LAN host opens pinholes only for itself: by UPnP, only over IPv6 from
# the address the pinhole is for; by PCP, only for the request's source
# address.
start_router_ipv6() {
    local upnp=$1 pcp=$2
    write_daemon_config "$upnp" "$pcp" 192.168.1.0/24 "lease_file6=$PWD/leases6"
    rm -f leases leases6
    # enable_natpmp=no closes NAT-PMP and PCP over IPv4 only: the daemon still
    # takes PCP on [::]:5351 and opens pinholes by it. A router without PCP
    # answers there as at any closed port (ICMPv6 port unreachable).
    if [ "$pcp" = no ]; then
        in_router nft add rule inet filter input meta nfproto ipv6 udp dport 5351 reject ||
            fail "cannot close the router's PCP port"
    fi
    # Started by ip itself, not through a shell function, so that $! is the
    # daemon.
    ip netns exec "$router" miniupnpd -d -f "$PWD/miniupnpd.conf" -P "$PWD/miniupnpd.pid" > miniupnpd.log 2>&1 &
    daemon=$!
    router_http_port=
    if [ "$upnp" = yes ]; then
        wait_for 100 router_listens6 udp 1900 || fail "the router does not answer UPnP searches over IPv6"
        router_http_port=$(sed -n 's/.*HTTP listening on port \([0-9]*\).*/\1/p' miniupnpd.log | head -n 1)
        [ -n "$router_http_port" ] || fail "the router does not say which port it serves UPnP on"
        wait_for 100 router_listens6 tcp "$router_http_port" || fail "the router does not serve UPnP"
    fi
    if [ "$pcp" = yes ]; then
        wait_for 100 router_listens6 udp 5351 || fail "the router does not listen for PCP over IPv6"
    fi
    running_router || fail "miniupnpd ended at start"
    ! grep -q 'disabling IPv6' miniupnpd.log || fail "miniupnpd turned its IPv6 off"
}

running_router() { [ -n "$daemon" ] && kill -0 "$daemon" 2>/dev/null; }
router_ended() { ! running_router; }

# Ends the daemon (SIGTERM, then SIGKILL after ten seconds). Its pinholes stay.
stop_router_ipv6() {
    [ -n "$daemon" ] || return 0
    kill "$daemon" 2>/dev/null || true
    wait_for 100 router_ended || kill -KILL "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    daemon=
}

# router_listens6 <udp|tcp> <port>: a socket of the router's takes IPv6 on the
# port (a UPnP socket is bound to rlan, PCP's to every address).
router_listens6() {
    local kind=-u
    [ "$1" = tcp ] && kind=-t
    [ -n "$(in_router ss -Hln6 "$kind" "sport = :$2")" ]
}

# True once the daemon has said that its WAN address is no good for IPv4
# forwarding (the carriers' shared range).
router_refuses_ipv4_forwarding() {
    grep -q "Reserved / private IP address $router_wan_address on ext interface rwan" miniupnpd.log
}

# ipv6_hex <address>: the address as nft shows a 128-bit match,
# 0x20010db8000100000000000000000010 for 2001:db8:1::10.
ipv6_hex() {
    local head=$1 tail= hex= group
    if [[ $1 == *::* ]]; then
        head=${1%%::*}
        tail=${1#*::}
    fi
    local -a before=() after=() groups=()
    [ -n "$head" ] && IFS=: read -ra before <<< "$head"
    [ -n "$tail" ] && IFS=: read -ra after <<< "$tail"
    groups=("${before[@]}")
    local missing=$((8 - ${#before[@]} - ${#after[@]}))
    while [ "$missing" -gt 0 ]; do
        groups+=(0)
        missing=$((missing - 1))
    done
    groups+=("${after[@]}")
    for group in "${groups[@]}"; do
        hex+=$(printf '%04x' "0x$group")
    done
    echo "0x$hex"
}

# pinhole_present [address] [port] [tcp|udp]: true while the router lets in,
# from any internet address and port, what is sent to that port of the LAN
# address (Ann's global address and the game's TCP port unless told). The
# daemon's rule reads
#   iif "rwan" th dport 4523 @nh,192,128 0x20010db8...0010 @nh,48,8 0x6 accept
# (destination address and next header of the IPv6 header). A pinhole held to
# one remote host or port has more matches between, and does not count: the
# game asks for one open to all. Leaves the chain in ruleset.txt.
pinhole_present() {
    local address=${1:-$lan_address6} port=${2:-$game_port} protocol=0x6
    [ "${3:-tcp}" = udp ] && protocol=0x11
    in_router nft list chain inet filter MINIUPNPD > ruleset.txt ||
        fail "cannot read the router's pinholes"
    grep -qF "iif \"rwan\" th dport $port @nh,192,128 $(ipv6_hex "$address") @nh,48,8 $protocol accept" ruleset.txt
}

# pinhole_leased [address] [port] [TCP|UDP]: the daemon's IPv6 lease file
# holds the pinhole; lines read
#   TCP;2001:db8:1::10;4523;(null);0;<id>;<end time>;PCP MAP <nonce>
#   TCP;2001:db8:1::10;4523;;0;<id>;<end time>;IGD2 pinhole
# (remote host, "(null)" or empty for any, and port after the LAN address and
# port); a renewal moves the end time.
pinhole_leased() {
    local address=${1:-$lan_address6} port=${2:-$game_port}
    grep -q "^${3:-TCP};$address;$port;" leases6 2>/dev/null
}

# name_on_internet_side <name> <address>: programs in the internet namespace
# find the name at the address, and nothing else by name. `ip netns exec`
# mounts the files of /etc/netns/<namespace> over those of /etc; an empty
# resolv.conf sends any other lookup to the namespace's own loopback, where no
# name server answers. /etc/netns itself stays: other runs may be using it.
name_on_internet_side() {
    mkdir -p "/etc/netns/$internet"
    printf '127.0.0.1 localhost\n::1 localhost\n%s %s\n' "$2" "$1" > "/etc/netns/$internet/hosts"
    : > "/etc/netns/$internet/resolv.conf"
}

# make_ipv6_only_pair <namespace> <namespace>: two more namespaces joined by
# a veth pair with 2001:db8:5::1/64 and 2001:db8:5::2/64, no IPv4 but the
# loopback's. tear_down_topology_ipv6 removes them too.
ipv6_only_pair=()
make_ipv6_only_pair() {
    ip netns add "$1" || fail "cannot make network namespaces"
    ip netns add "$2"
    ipv6_only_pair=("$1" "$2")
    ip link add v6a netns "$1" type veth peer name v6b netns "$2"
    ip netns exec "$1" sysctl -qw net.ipv6.conf.v6a.accept_dad=0
    ip netns exec "$2" sysctl -qw net.ipv6.conf.v6b.accept_dad=0
    ip -n "$1" addr add 2001:db8:5::1/64 dev v6a nodad
    ip -n "$2" addr add 2001:db8:5::2/64 dev v6b nodad
    ip -n "$1" link set lo up
    ip -n "$2" link set lo up
    ip -n "$1" link set v6a up
    ip -n "$2" link set v6b up
}

# Also on failure: nothing of this topology outlives the run.
tear_down_topology_ipv6() {
    stop_router_ipv6
    local namespace
    for namespace in "$lan" "$router" "$internet" "${ipv6_only_pair[@]}"; do
        ip netns del "$namespace" 2>/dev/null || true
        rm -rf "/etc/netns/$namespace"
    done
}
