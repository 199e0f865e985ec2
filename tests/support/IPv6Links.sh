# The links of the IPv6 tests, in a private network namespace; sourced, not run.
#
# make_ipv6_links [plain]: "lan" is up with its peer "far", and holds the
# global address 2001:db8:1::10, a unique local one (fd00:1::10), its
# link-local one and 10.9.0.1/24. Unless plain, "lan" also holds a deprecated
# global address (2001:db8:1::5, whose preferred lifetime is over), and "dead",
# which is up but whose peer is down, so that its link is not there, holds
# 2001:db8:2::10. Every address but the link-local ones skips duplicate
# address detection, so none is tentative. Beyond these links lies nothing:
# every other address is unreachable at once, so that a name lookup or a
# probe fails at once instead of waiting.
make_ipv6_links() {
    ip link add lan type veth peer name far
    ip addr add 10.9.0.1/24 dev lan
    ip addr add 2001:db8:1::10/64 dev lan nodad
    ip addr add fd00:1::10/64 dev lan nodad
    ip link set lan up
    ip link set far up
    if [ "${1:-}" != plain ]; then
        ip addr add 2001:db8:1::5/64 dev lan nodad preferred_lft 0
        ip link add dead type veth peer name deadfar
        ip addr add 2001:db8:2::10/64 dev dead nodad
        ip link set dead up
    fi
    ip route add unreachable default
    ip -6 route add unreachable default
}
