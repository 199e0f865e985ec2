# Shared by the package checks; sourced, not run.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# make_package <build dir> <work dir> <file ending> <file name pattern>:
# makes the build's package with CPack in <work dir>/packages and sets
# `package` to the one file it made, which must match the pattern.
make_package() {
    local build=$1 work=$2 ending=$3 pattern=$4
    rm -rf "$work"
    mkdir -p "$work"
    cpack --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.txt" ||
        { cat "$work/cpack.txt" >&2; fail "cpack did not make the package"; }
    local made=("$work"/packages/*."$ending")
    [ ${#made[@]} -eq 1 ] && [ -f "${made[0]}" ] || fail "expected one .$ending, found: ${made[*]}"
    # The pattern stands unquoted, so that it matches as a pattern.
    [[ $(basename "${made[0]}") == $pattern ]] || fail "the package is not named $pattern: ${made[0]}"
    package=${made[0]}
}
