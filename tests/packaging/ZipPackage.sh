#!/usr/bin/env bash
# The Windows package as a player gets it: a .zip made by CPack holding the
# program and the meeting point, a short read-me that names the version, the
# licence and the change log, the texts with Windows' line ends. Both
# programs stand alone (no MinGW runtime DLLs beside them) and carry the
# stack protector; the game carries its icon and version and, unpacked,
# answers the console transcripts under Wine, and the meeting point tells its
# version there.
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
meet=${top[0]}/bin/lumivolley-meet.exe
for made in "$program" "$meet"; do
    [ -f "$made" ] || fail "no bin/$(basename "$made")"
done
# The texts beside the program, and the file of packaging/ each is made from
# (the read-me is configured with the version).
declare -A text_sources=([README.txt]= [LICENSE.txt]=copyright [CHANGELOG.txt]=changelog)
sources=$(dirname "$0")/../../packaging
expected=(! -path ./bin/lumivolley.exe ! -path ./bin/lumivolley-meet.exe)
for text in "${!text_sources[@]}"; do
    expected+=(! -path "./$text")
    [ -s "${top[0]}/$text" ] || fail "no $text"
    # Notepad before Windows 10 shows lines that end in LF alone as one line.
    ! grep -q -v $'\r$' "${top[0]}/$text" || fail "$text has lines that do not end with CR LF"
    origin=${text_sources[$text]}
    if [ -n "$origin" ]; then
        tr -d '\r' < "${top[0]}/$text" | cmp -s - "$sources/$origin" || fail "$text is not packaging/$origin"
    fi
done
readme=$(tr -d '\r' < "${top[0]}/README.txt")
grep -qx "Version $version" <<< "$readme" || fail "the read-me does not name version $version"
grep -q 'lumivolley --single' <<< "$readme" || fail "the read-me does not say how to start"
grep -q 'lumivolley-meet' <<< "$readme" || fail "the read-me does not say how to start the meeting point"
extra=$(cd "${top[0]}" && find . -type f "${expected[@]}")
[ -z "$extra" ] || fail "unexpected files: $extra"

for made in "$program" "$meet"; do
    name=$(basename "$made")
    # Only DLLs that every Windows has: the C++ and thread runtimes are linked in.
    imports=$("$objdump" -p "$made" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
        case "$dll" in
            kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|ws2_32.dll|iphlpapi.dll|advapi32.dll|msvcrt.dll|shell32.dll|winmm.dll|dbghelp.dll|bcrypt.dll|api-ms-win-*) ;;
            *) fail "$name needs $dll, which a player may not have" ;;
        esac
    done
    # Loaded at a random address, its data not executable; the stack
    # protector's message comes with libssp, linked in.
    headers=$("$objdump" -p "$made")
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -qw "$flag" <<< "$headers" || fail "$name is not marked $flag"
    done
    grep -q 'stack smashing detected' "$made" || fail "$name was built without the stack protector"
done
"$objdump" -h "$program" | grep -q '\.rsrc' || fail "the program has no resources (icon, version)"
# Run in the work folder, where it leaves its _profile.txt.
told=$(cd "$work" && "$emulator" "$meet" --version) || fail "the packaged meeting point does not run: $told"
grep -qx "lumivolley-meet $version (meeting protocol version [0-9]*)" <<< "$(tr -d '\r' <<< "$told")" ||
    fail "the packaged meeting point does not tell its version: $told"

cmake -DPROGRAM="$program" -DEMULATOR="$emulator" -DCASES_DIR="$cases" -DWORK_DIR="$work/transcripts" \
    -DPROJECT_VERSION="$version" -P "$runner" ||
    fail "the packaged program does not answer the console transcripts"
echo "ok: $(basename "$package")"
