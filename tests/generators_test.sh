#!/bin/sh
# Configures and builds the tree from scratch with Ninja, with and without the
# tests, and with Make without them (the main build is Make with the tests).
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

# Each configure preset configures.
for preset in $(cmake --list-presets 2>/dev/null | sed -n 's/^  "\([^"]*\)".*/\1/p'); do
    echo "== preset $preset"
    (cd "$source" && cmake --preset "$preset" -B "$work/preset-$preset" >/dev/null)
done
