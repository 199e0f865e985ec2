#!/usr/bin/env bash
# The Windows package as a player gets it: a .zip made by CPack holding the
# program and a short read-me. The program stands alone (no MinGW runtime
# DLLs beside it), carries its icon and version, and, unpacked, answers the
# console transcripts under Wine.
#   ZipPackage.sh <build dir> <work dir> <objdump> <transcript runner> <transcript cases> <emulator> <version>
set -euo pipefail

build=$1
work=$2
objdump=$3
runner=$4
cases=$5
emulator=$6
version=$7

source "$(dirname "$0")/PackageSupport.sh"
make_package "$build" "$work" zip "lumivolley-${version}-*.zip"

unzip -q "$package" -d "$work/root"
top=("$work"/root/*)
[ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] || fail "the zip should hold one folder"
program=${top[0]}/bin/lumivolley.exe
[ -f "$program" ] || fail "no bin/lumivolley.exe"
[ -f "${top[0]}/README.txt" ] || fail "no README.txt"
grep -q 'lumivolley --single' "${top[0]}/README.txt" || fail "the read-me does not say how to start"
extra=$(cd "${top[0]}" && find . -type f ! -path ./bin/lumivolley.exe ! -path ./README.txt)
[ -z "$extra" ] || fail "unexpected files: $extra"

# Only DLLs that every Windows has: the C++ and thread runtimes are linked in.
imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
    case "$dll" in
        kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|ws2_32.dll|iphlpapi.dll|advapi32.dll|msvcrt.dll|shell32.dll|winmm.dll|dbghelp.dll|api-ms-win-*) ;;
        *) fail "the program needs $dll, which a player may not have" ;;
    esac
done
"$objdump" -h "$program" | grep -q '\.rsrc' || fail "the program has no resources (icon, version)"

cmake -DPROGRAM="$program" -DEMULATOR="$emulator" -DCASES_DIR="$cases" -DWORK_DIR="$work/transcripts" \
    -DPROJECT_VERSION="$version" -P "$runner" ||
    fail "the packaged program does not answer the console transcripts"
echo "ok: $(basename "$package")"
