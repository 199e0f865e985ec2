#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack, accepted by lintian
# without a remark, depending on the libraries the program loads, and,
# unpacked (not installed), holding a hardened program, a valid desktop entry,
# valid AppStream metadata for software centres and the icon at every size;
# the unpacked program answers the console transcripts. Beside the game, the
# meeting point: its program and manual page, and its service unit, which
# runs it without privileges and which the package does not enable.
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
# which strip leaves in the programs, and the want of a System V init script
# beside the meeting point's systemd unit: its sandbox (a user made up for
# the run, no capabilities) has no init script counterpart. The hardening
# tags among them (PIE, RELRO, bind-now, fortified calls) check the build's
# flags.
lintian --no-cfg --display-level '>=pedantic' --fail-on error,warning,info,pedantic \
    --suppress-tags binary-has-unneeded-section,package-supports-alternative-init-but-no-init.d-script \
    "$deb" || fail "lintian has remarks"

# libgl1: SDL opens libGL.so.1 at run time, where the scan of the binary
# does not see it.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libsdl2 libstdc++6 libgl1; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb --extract "$deb" "$root"
for program in lumivolley lumivolley-meet; do
    [ -x "$root/usr/games/$program" ] || fail "no usr/games/$program"
    [ -f "$root/usr/share/man/man6/$program.6.gz" ] || fail "no manual page for $program"
    # The one protection lintian does not look for.
    grep -qE ' U __stack_chk_fail(@|$)' <<< "$(nm -D "$root/usr/games/$program")" ||
        fail "$program was built without the stack protector"
done
# Run in the work folder, where it leaves its _profile.txt.
told=$(cd "$work" && "$root/usr/games/lumivolley-meet" --version) ||
    fail "the packaged meeting point does not run: $told"
grep -qx "lumivolley-meet $version (meeting protocol version [0-9]*)" <<< "$told" ||
    fail "the packaged meeting point does not tell its version: $told"

# The meeting point's unit starts the packaged program, as a user made up for
# the run, in a sandbox that systemd rates no worse than it does today (its
# exposure, from 0 to 10, in tenths).
unit_name=lumivolley-meet.service
unit=$root/usr/lib/systemd/system/$unit_name
[ -f "$unit" ] || fail "no usr/lib/systemd/system/$unit_name"
exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ "$exec_start" = /usr/games/lumivolley-meet ] || fail "the unit starts '$exec_start', not /usr/games/lumivolley-meet"
grep -qx 'DynamicUser=yes' "$unit" || fail "the unit does not run the program as a user of its own"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart the program when it fails"
security=$(systemd-analyze security --offline=yes --root="$root" --threshold=15 "$unit_name" 2>&1) ||
    fail "the unit's sandbox is weaker than it should be: $security"
# Installed, not enabled: systemd sees no link that enables it in the unpacked
# files, and no maintainer script would make one (or start the service).
enabled=$(systemctl --root="$root" is-enabled "$unit_name" 2>&1) || true
[ "$enabled" = disabled ] || fail "the package enables the meeting point: systemctl says '$enabled'"
dpkg-deb --control "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] ||
        ! grep -qE 'systemctl|deb-systemd-|invoke-rc\.d|update-rc\.d' "$work/control/$script" ||
        fail "the package's $script enables or starts a service"
done
entry=$root/usr/share/applications/lumivolley.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=lumivolley --window' "$entry" || fail "the desktop entry does not start the program in its window"
grep -qx 'Terminal=false' "$entry" || fail "the desktop entry opens a terminal"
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
