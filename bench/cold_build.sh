#!/bin/sh
# A cold build of the default preset with -j5, this commit's beside another's,
# interleaved: each round clones both afresh, configures each, and times only
# `cmake --build`. Then one file that includes the tables of today's text
# (tools/chart.cpp), compiled alone by g++ and by clang++, in this commit.
#   bench/cold_build.sh OTHER_COMMIT [ROUNDS]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
other=$1
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds_since() {
    echo "$(date +%s.%N) - $1" | bc
}

for round in $(seq "$rounds"); do
    for commit in "$other" HEAD; do
        tree=$work/tree
        rm -rf "$tree"
        git clone -q "$source" "$tree"
        git -C "$tree" checkout -q "$(git -C "$source" rev-parse "$commit")"
        (cd "$tree" && cmake --preset default >/dev/null 2>&1)
        start=$(date +%s.%N)
        (cd "$tree" && cmake --build --preset default -j5 >"$work/log" 2>&1) ||
            { cat "$work/log"; exit 1; }
        echo "round $round $(git -C "$tree" rev-parse --short HEAD) $(seconds_since "$start") s"
    done
done

for compiler in g++ clang++; do
    start=$(date +%s.%N)
    $compiler -std=c++20 -O2 -I"$source" -c "$source/tools/chart.cpp" -o "$work/chart.o"
    echo "tools/chart.cpp by $compiler: $(seconds_since "$start") s"
done
