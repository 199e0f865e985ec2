#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only the loopback
# interface up: whatever the command sends (a router search, a probe to a
# public host) cannot leave the machine.
#   in-private-network.sh <command> [args...]
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --net)
else
    namespace=(unshare --user --map-root-user --net)
fi
exec "${namespace[@]}" -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
