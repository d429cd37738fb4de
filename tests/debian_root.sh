#!/bin/sh
# A fresh Debian 12 root for the tests that install or build as a new user
# would: made by debootstrap (minbase) once per build folder, and printed.
# A run cut short leaves only its .new folder, which the next run makes again.
# The tests see it through an overlay, so that each starts from it as made.
#   tests/debian_root.sh BUILD_DIR
set -eu
root=$1/debian-12-root
if [ ! -f "$root/.made" ]; then
    command -v debootstrap >/dev/null ||
        { echo "FAIL: debootstrap is needed (scripts/install-deps)" >&2; exit 1; }
    rm -rf "$root.new"
    debootstrap --variant=minbase bookworm "$root.new" http://deb.debian.org/debian \
        >"$1/debootstrap.log" 2>&1 ||
        { tail -20 "$1/debootstrap.log" >&2; echo "FAIL: debootstrap made no Debian 12 root" >&2; exit 1; }
    touch "$root.new/.made"
    rm -rf "$root"
    mv "$root.new" "$root"
fi
echo "$root"
