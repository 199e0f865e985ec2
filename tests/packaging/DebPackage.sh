#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack, accepted by lintian
# without errors, and, unpacked (not installed), holding the program, a valid
# desktop entry and the icon at every size; the unpacked program answers the
# console transcripts.
#   DebPackage.sh <build dir> <work dir> <transcript runner> <transcript cases> <version>
set -euo pipefail

build=$1
work=$2
runner=$3
cases=$4
version=$5
icon_sizes=(16 24 32 48 64 128 256)

source "$(dirname "$0")/PackageSupport.sh"
make_package "$build" "$work" deb "lumivolley_${version}_*.deb"
deb=$package

lintian --fail-on error "$deb" || fail "lintian reports errors"

depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libsdl2 libstdc++6; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb --extract "$deb" "$root"
[ -x "$root/usr/games/lumivolley" ] || fail "no usr/games/lumivolley"
entry=$root/usr/share/applications/lumivolley.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=lumivolley' "$entry" || fail "the desktop entry does not start the program"
for size in "${icon_sizes[@]}"; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/lumivolley.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done

cmake -DPROGRAM="$root/usr/games/lumivolley" -DCASES_DIR="$cases" -DWORK_DIR="$work/transcripts" \
    -DPROJECT_VERSION="$version" -P "$runner" ||
    fail "the packaged program does not answer the console transcripts"
echo "ok: $(basename "$deb")"
