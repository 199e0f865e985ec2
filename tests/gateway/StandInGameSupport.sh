# Shared steps of the end-to-end tests that run the listening game against a
# router stand-in in a private network namespace; sourced, not run. The caller
# keeps the pids in `game` and `gateway` and its files in the current folder.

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

# report_failure <what failed>: the message, the files of the phase, and the
# end of everything still running; then the test fails.
report_failure() {
    echo "FAIL $*" >&2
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

# Searches go to the SSDP multicast group; here it is reached over lo.
route_searches_over_loopback() {
    ip link set lo multicast on
    ip route add 224.0.0.0/4 dev lo
}
