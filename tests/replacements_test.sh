#!/bin/sh
# The replacement tables: the committed letters are what the generator makes
# from Unicode now, and the build refuses a table whose spelling for a
# character no set can write, or whose sets would get a replacement for a
# character they hold.
#   tests/replacements_test.sh SOURCE_DIR CXX
set -eu
source=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The letters are made from the decompositions of the Unicode that Python
# knows, which the header records: compared only where this Python's is the
# same.
recorded=$(sed -n 's/.*decompositions of Unicode \([0-9.]*\);.*/\1/p' "$source/tables/latin_letters.hpp")
here=$(python3 -c 'import unicodedata; print(unicodedata.unidata_version)')
if [ "$recorded" = "$here" ]; then
    python3 "$source/tools/latin_letters.py" | diff -u "$source/tables/latin_letters.hpp" - ||
        { echo "tables/latin_letters.hpp is not what tools/latin_letters.py makes"; exit 1; }
else
    echo "not compared: tables/latin_letters.hpp is made from Unicode $recorded, this Python knows $here"
fi

compiles() {
    echo '#include "tables/from_unicode.hpp"' |
        "$cxx" -std=c++20 -fsyntax-only -I "$work" -x c++ - 2>"$work/log"
}
cp -r "$source/tables" "$work/tables"
compiles || { cat "$work/log"; echo "the tables as they are do not compile"; exit 1; }

# Each fault planted alone, in a fresh copy.
plant() {
    rm -rf "$work/tables"
    cp -r "$source/tables" "$work/tables"
    sed -i "$2" "$work/tables/$1"
    if cmp -s "$source/tables/$1" "$work/tables/$1"; then
        echo "nothing planted: $3"; exit 1
    fi
    if compiles; then
        echo "compiled with $3"; exit 1
    fi
    echo "refused: $3"
}
plant latin_letters.hpp 's|{0x0142, {U"l"}}|{0x0142, {U"\\u0141"}}|' \
    "ł spelled only as Ł, which neither set holds"
plant latin_letters.hpp 's|{0x0151, {U"\\u00F6", U"o"}}|{0x0151, {U"\\u00F6"}}|' \
    "ő with no spelling of plain ASCII"
plant replacements.hpp 's|{0x20AC, {U"EUR"}}|{0x20AC, {U"EURO"}}|' \
    "a spelling longer than three characters"
plant replacements.hpp 's|{0x2019, {U"'"'"'"}}|{0x2017, {U"'"'"'"}}|; s|{0x2018,|{0x2019,|' \
    "the signs out of order"
