#!/usr/bin/env bash
# The Windows package as a player gets it: a .zip made by CPack holding the
# program, its window program and the meeting point, a short read-me that
# names the version, the licence and the change log, the texts with Windows'
# line ends. The window program is one of the Windows GUI subsystem, which
# starts without a console, and the other two are console programs. All three
# stand alone (no MinGW runtime DLLs beside them) and carry the stack
# protector; both programs of the game carry the icon and version, the
# console one, unpacked, answers the console transcripts under Wine, and the
# meeting point tells its version there.
#   ZipPackage.sh <build dir> <work dir> <objdump> <windres> <transcript runner> <transcript cases> <emulator>
#       <version>
set -euo pipefail

build=$1
work=$2
objdump=$3
windres=$4
runner=$5
cases=$6
emulator=$7
version=$8

source "$(dirname "$0")/PackageSupport.sh"
make_package "$build" "$work" zip "lumivolley-${version}-*.zip"

unzip -q "$package" -d "$work/root"
top=("$work"/root/*)
[ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] || fail "the zip should hold one folder"
program=${top[0]}/bin/lumivolley.exe
window_program=${top[0]}/bin/lumivolleyw.exe
meet=${top[0]}/bin/lumivolley-meet.exe
for made in "$program" "$window_program" "$meet"; do
    [ -f "$made" ] || fail "no bin/$(basename "$made")"
done
# The texts beside the program, and the file of packaging/ each is made from
# (the read-me is configured with the version).
declare -A text_sources=([README.txt]= [LICENSE.txt]=copyright [CHANGELOG.txt]=changelog)
sources=$(dirname "$0")/../../packaging
expected=(! -path ./bin/lumivolley.exe ! -path ./bin/lumivolleyw.exe ! -path ./bin/lumivolley-meet.exe)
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
grep -q 'bin\\lumivolleyw.exe' <<< "$readme" || fail "the read-me does not name the window program"
extra=$(cd "${top[0]}" && find . -type f "${expected[@]}")
[ -z "$extra" ] || fail "unexpected files: $extra"

# The subsystem, from the program file's optional header: 2 for the Windows
# GUI, which Windows starts without a console, 3 for a console program.
declare -A subsystems=([lumivolley.exe]=3 [lumivolleyw.exe]=2 [lumivolley-meet.exe]=3)
for made in "$program" "$window_program" "$meet"; do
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
    subsystem=$(sed -n 's/^Subsystem\s\+\([0-9a-fA-F]\+\).*/\1/p' <<< "$headers")
    [ -n "$subsystem" ] || fail "$name has no subsystem in its headers"
    [ $((16#$subsystem)) -eq "${subsystems[$name]}" ] ||
        fail "$name is of subsystem $((16#$subsystem)), not ${subsystems[$name]}"
done
# The game's two programs carry the same icon, and each its version
# information under its own file name.
for made in "$program" "$window_program"; do
    name=$(basename "$made")
    "$objdump" -h "$made" | grep -q '\.rsrc' || fail "$name has no resources (icon, version)"
    "$windres" --input-format=coff --output-format=rc -i "$made" > "$work/$name.rc" ||
        fail "the resources of $name cannot be read"
    grep -q 'RT_GROUP_ICON' "$work/$name.rc" || fail "$name has no icon"
    grep -qF "VALUE \"OriginalFilename\", \"$name\"" "$work/$name.rc" ||
        fail "the version information of $name does not name its file"
    grep -qF "VALUE \"FileVersion\", \"$version\"" "$work/$name.rc" ||
        fail "the version information of $name does not name version $version"
    sed '/Type: version/,$d' "$work/$name.rc" > "$work/$name.icon.rc"
done
cmp -s "$work/lumivolley.exe.icon.rc" "$work/lumivolleyw.exe.icon.rc" ||
    fail "the two programs of the game do not carry the same icon"
# Run in the work folder, where it leaves its _profile.txt.
told=$(cd "$work" && "$emulator" "$meet" --version) || fail "the packaged meeting point does not run: $told"
grep -qx "lumivolley-meet $version (meeting protocol version [0-9]*)" <<< "$(tr -d '\r' <<< "$told")" ||
    fail "the packaged meeting point does not tell its version: $told"

cmake -DPROGRAM="$program" -DEMULATOR="$emulator" -DCASES_DIR="$cases" -DWORK_DIR="$work/transcripts" \
    -DPROJECT_VERSION="$version" -P "$runner" ||
    fail "the packaged program does not answer the console transcripts"
echo "ok: $(basename "$package")"
