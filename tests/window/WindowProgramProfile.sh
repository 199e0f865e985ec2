#!/usr/bin/env bash
# The program built for the Windows GUI subsystem knows itself for the window
# program, and the console program does not. Started without a terminal, the
# window program keeps its profile in the user's cache folder, in the folder
# named after the console program, and leaves the folder it was started in
# as it was; the console program, started from a script, writes its profile
# where it was started.
#   WindowProgramProfile.sh <work dir> <emulator> <console program> <window program>
# The programs are tests/tools/ProgramKindMain.cpp, program_kind and
# program_kindw.
set -euo pipefail

work=$1
emulator=$2
console=$3
window=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/console" "$work/window"
# A prefix of its own, whose cache folder holds no other test's profiles.
export WINEPREFIX="$work/wine-prefix"

(cd "$work/console" && "$emulator" "$console" console < /dev/null) ||
    fail "the console program takes itself for the window program"
if (cd "$work/console" && "$emulator" "$console" window < /dev/null); then
    fail "the console program says it is the window program too"
fi
(cd "$work/window" && "$emulator" "$window" window < /dev/null) ||
    fail "the window program does not take itself for the window program"

[ -f "$work/console/_profile.txt" ] || fail "the console program wrote no profile where it was started"
left=$(ls -A "$work/window")
[ -z "$left" ] || fail "the window program wrote into the folder it was started in: $left"
profiles=("$WINEPREFIX"/drive_c/users/*/AppData/Local/program_kind/_profile.txt)
[ -f "${profiles[0]}" ] || fail "no profile in the cache folder's program_kind folder"
grep -q '^Total program execution time: ' "${profiles[0]}" || fail "the window program's profile has no report"
others=$(cd "$WINEPREFIX"/drive_c/users && find . -name _profile.txt ! -path '*/AppData/Local/program_kind/*')
[ -z "$others" ] || fail "profiles elsewhere in the user folders: $others"
echo "ok"
