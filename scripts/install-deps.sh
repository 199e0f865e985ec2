#!/usr/bin/env bash
# Installs the Debian packages that the game (play) or the build and tests
# (test) need, and only those that are missing: a second run installs nothing.
set -euo pipefail

# miniupnpd-nftables is the bare daemon (the router test runs its own, in
# network namespaces): unlike the "miniupnpd" package it brings no service and
# asks no questions, and nftables leaves its service disabled unless it was
# enabled before, so installing them starts nothing on this machine. systemd
# brings systemctl and systemd-analyze, which read the Debian package's
# service unit from its unpacked files, offline. The game draws its text with
# stb_truetype (libstb-dev: a header, compiled into the program) in Liberation
# Sans (fonts-liberation2), whose TrueType files the build embeds: the program
# needs neither at run time.
play_packages=(cmake make g++ libsdl2-dev libgl-dev libstb-dev fonts-liberation2)
test_packages=("${play_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-utils imagemagick iproute2
    clang libclang-rt-14-dev llvm desktop-file-utils appstream lintian dpkg-dev unzip
    miniupnpd-nftables nftables systemd)

case "${1:-}" in
    play) wanted=("${play_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    *) echo "usage: $0 play|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
