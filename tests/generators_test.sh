#!/bin/sh
# Configures and builds the tree from scratch with Ninja, with and without the
# tests, and with Make without them (the main build is Make with the tests);
# then as a user without GoogleTest or NASM builds it: the programs build,
# the missing test tool fails its tests saying so, and no document promises
# DOS programs that were not built.
#   tests/generators_test.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for variant in "Ninja ON" "Ninja OFF" "Unix Makefiles OFF"; do
    generator=${variant% *}
    testing=${variant##* }
    folder="$work/$(echo "$variant" | tr ' ' '_')"
    echo "== $generator, BUILD_TESTING=$testing"
    cmake -S "$source" -B "$folder" -G "$generator" -DBUILD_TESTING="$testing" >/dev/null
    cmake --build "$folder" -j "$(nproc)" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    for program in alttopc pctoalt dos/ALTTOPC.COM dos/PCTOALT.COM; do
        [ -f "$folder/$program" ] || { echo "not built: $program"; exit 1; }
    done
done

echo "== without GoogleTest and the DOS programs"
folder="$work/plain"
# The DOS programs left out as where NASM is missing: the same switch.
cmake -S "$source" -B "$folder" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DALTTOPC_DOS=OFF >/dev/null
cmake --build "$folder" -j "$(nproc)" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
for program in alttopc pctoalt; do
    [ -f "$folder/$program" ] || { echo "not built: $program"; exit 1; }
done
[ ! -e "$folder/dos/ALTTOPC.COM" ] || { echo "DOS programs built without NASM"; exit 1; }
if grep -q '^\.Ss The DOS programs' "$folder/man/alttopc.1"; then
    echo "the manual page promises the DOS programs"; exit 1
fi
listing=$(cd "$folder" && ctest -N)
echo "$listing" | grep -q needs_GTest || { echo "no test says that GoogleTest is missing"; exit 1; }
if (cd "$folder" && ctest -R needs_GTest >/dev/null 2>&1); then
    echo "the missing GoogleTest passes"; exit 1
fi

# Built by clang as well as by gcc, the programs load only the C library.
echo "== clang"
folder="$work/clang"
CC=clang CXX=clang++ cmake -S "$source" -B "$folder" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$folder" -j "$(nproc)" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
for program in alttopc pctoalt; do
    needed=$(readelf -d "$folder/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ "$needed" = libc.so.6 ] || { echo "clang's $program loads: $needed"; exit 1; }
done

# Each configure preset configures.
for preset in $(cmake --list-presets 2>/dev/null | sed -n 's/^  "\([^"]*\)".*/\1/p'); do
    echo "== preset $preset"
    (cd "$source" && cmake --preset "$preset" -B "$work/preset-$preset" >/dev/null)
done
