#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack, accepted by lintian
# without a remark, depending on the libraries the program loads, and,
# unpacked (not installed), holding a hardened program, a valid desktop entry,
# valid AppStream metadata for software centres and the icon at every size;
# the unpacked program answers the console transcripts.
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

# Every tag down to the pedantic ones, but the compiler's .comment section,
# which strip leaves in the program. The hardening tags among them (PIE,
# RELRO, bind-now, fortified calls) check the build's flags.
lintian --no-cfg --display-level '>=pedantic' --fail-on error,warning,info,pedantic \
    --suppress-tags binary-has-unneeded-section "$deb" || fail "lintian has remarks"

# libgl1: SDL opens libGL.so.1 at run time, where the scan of the binary
# does not see it.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libsdl2 libstdc++6 libgl1; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb --extract "$deb" "$root"
[ -x "$root/usr/games/lumivolley" ] || fail "no usr/games/lumivolley"
# The one protection lintian does not look for.
grep -qE ' U __stack_chk_fail(@|$)' <<< "$(nm -D "$root/usr/games/lumivolley")" ||
    fail "the program was built without the stack protector"
entry=$root/usr/share/applications/lumivolley.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=lumivolley' "$entry" || fail "the desktop entry does not start the program"
# The metadata as a software centre reads it, with the desktop entry it names:
# no remark, down to the pedantic ones.
[ -f "$root/usr/share/metainfo/io.github.lumivolley.lumivolley.metainfo.xml" ] || fail "no AppStream metadata"
appstream=$(appstreamcli validate-tree --no-net --pedantic "$root") ||
    fail "the AppStream metadata does not validate: $appstream"
if grep -qE '^ *[EWIP]: ' <<< "$appstream"; then
    fail "the AppStream metadata has remarks: $appstream"
fi
for size in "${icon_sizes[@]}"; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/lumivolley.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done

cmake -DPROGRAM="$root/usr/games/lumivolley" -DCASES_DIR="$cases" -DWORK_DIR="$work/transcripts" \
    -DPROJECT_VERSION="$version" -P "$runner" ||
    fail "the packaged program does not answer the console transcripts"
echo "ok: $(basename "$deb")"
