#!/bin/sh
# The release made twice from the same commit: the same files, byte for byte,
# every one that a user downloads, with their sums.
#   tests/release_test.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/scripts/release" "$work/first" >/dev/null
"$source/scripts/release" "$work/second" >/dev/null
expected="ALTTOPC.IMA ALTTOPC.ZIP SHA256SUMS alternate_codec-1.0.0-py3-none-any.whl alttopc-1.0.0-Source.tar.gz alttopc-1.0.0-windows-i686.zip alttopc-1.0.0-windows-x86_64.zip alttopc-gconv_1.0.0_amd64.deb alttopc.html alttopc_1.0.0_amd64.deb python3-alttopc_1.0.0_all.deb"
[ "$(cd "$work/first" && echo *)" = "$expected" ] ||
    { echo "the release holds: $(cd "$work/first" && echo *)"; exit 1; }
for file in $expected; do
    cmp "$work/first/$file" "$work/second/$file" || { echo "made twice, $file differs"; exit 1; }
done
(cd "$work/first" && sha256sum --quiet -c SHA256SUMS)
# What the zips hold is what the builds packed.
python3 - "$work/first" "$source/build-dist" <<'PYTHON'
import sys, zipfile
release, builds = sys.argv[1:]
for name, built in [("ALTTOPC.ZIP", "linux/dos/ALTTOPC.ZIP"),
                    ("alttopc-1.0.0-windows-x86_64.zip", "windows-x86_64/alttopc-1.0.0-windows-x86_64.zip"),
                    ("alttopc-1.0.0-windows-i686.zip", "windows-i686/alttopc-1.0.0-windows-i686.zip")]:
    with zipfile.ZipFile(f"{release}/{name}") as a, zipfile.ZipFile(f"{builds}/{built}") as b:
        assert sorted(a.namelist()) == a.namelist(), f"{name}: entries out of order"
        assert {n: a.read(n) for n in a.namelist()} == {n: b.read(n) for n in b.namelist()}, name
PYTHON
echo "released twice, the same bytes: $expected"
