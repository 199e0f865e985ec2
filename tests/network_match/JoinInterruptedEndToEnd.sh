#!/usr/bin/env bash
# Ctrl+C while the joining game races its connection attempts ends it at once.
# Run inside a private network namespace (scripts/in-private-network.sh): a
# firewall rule there drops every connection request to port 4523 without a
# word, as a host that is switched off does, so that every attempt stays
# pending. The name joined has an IPv6 and an IPv4 address, from a hosts file
# of the test's own: two attempts, raced.
#   JoinInterruptedEndToEnd.sh <work dir> <program> [args...]
set -euo pipefail

work=$1
shift
source "$(dirname "$0")/../support/EndToEndSupport.sh"

command -v nft > /dev/null || fail "nft is not installed (scripts/install-deps.sh test)"
nft -f - <<'RULES' || fail "cannot make the firewall rule"
table inet silence {
    chain input {
        type filter hook input priority 0; policy accept;
        tcp dport 4523 tcp flags syn drop
    }
}
RULES

use_own_wine_prefix
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The hosts file is the test's own in a mount namespace of its own.
if [ -z "${JOIN_TEST_OWN_MOUNTS:-}" ]; then
    JOIN_TEST_OWN_MOUNTS=1 exec unshare --mount -- bash "$0" "$work" "$@"
fi
printf '127.0.0.1 localhost\n::1 localhost\n::1 both.test\n127.0.0.1 both.test\n' > hosts
mount --bind "$work/hosts" /etc/hosts || fail "cannot put the test's hosts file in place"

game=
env --default-signal=INT "$@" --join both.test Bob < /dev/null > out.txt 2> err.txt &
game=$!
# A Wine program starts slowly, the first time with a new prefix most of all.
wait_for 1800 grep -q 'Attempting to connect to remote: ' out.txt || fail "the game does not try to connect"
# In the resolver's order, which the system chooses.
grep -q -E 'Attempting to connect to remote: (\[::1\]:4523 or 127\.0\.0\.1:4523|127\.0\.0\.1:4523 or \[::1\]:4523)\.\.\.' out.txt ||
    fail "the game does not race both addresses of the name"
# Past the first attempt's quarter second: both are pending now.
sleep 1
kill -0 "$game" 2>/dev/null || fail "the game ended before Ctrl+C"
kill -INT "$game"
# At once: well within a second, however long a connect may wait.
wait_for 30 eval '! kill -0 "$game" 2>/dev/null' || fail "the game did not end within 3 s of Ctrl+C"
status=0
wait "$game" || status=$?
game=
expected=$(interrupted_status "${@: -1}")
[ "$status" -eq "$expected" ] || fail "the game ended with exit code $status, not $expected"
grep -q 'Connection attempt failed' out.txt && fail "Ctrl+C was taken for a failed attempt"
echo "Ctrl+C ended the join at once"
