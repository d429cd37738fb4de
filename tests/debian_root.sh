#!/bin/sh
# Runs a script as root of a fresh Debian 12 system, for the tests that install
# or build as a new user would. The root is made by debootstrap (minbase) once
# per build folder; a run cut short leaves only its .new folder, which the
# next run makes again. Each run sees it through an overlay in a mount
# namespace of its own, so that it starts from the root as made and changes
# nothing of it. The files of STAGE are put into the root's /tmp, and
# /tmp/SCRIPT runs there with the ARGUMENTS, the network's resolver copied in.
#   tests/debian_root.sh BUILD_DIR STAGE SCRIPT [ARGUMENT...]
set -eu
build=$1 stage=$2
shift 2
root=$build/debian-12-root
if [ ! -f "$root/.made" ]; then
    command -v debootstrap >/dev/null ||
        { echo "FAIL: debootstrap is needed (scripts/install-deps)" >&2; exit 1; }
    rm -rf "$root.new"
    debootstrap --variant=minbase bookworm "$root.new" http://deb.debian.org/debian \
        >"$build/debootstrap.log" 2>&1 ||
        { tail -20 "$build/debootstrap.log" >&2; echo "FAIL: debootstrap made no Debian 12 root" >&2; exit 1; }
    touch "$root.new/.made"
    rm -rf "$root"
    mv "$root.new" "$root"
fi

work=$(mktemp -d)
trap 'umount -R "$work/merged" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/merged" "$work/upper"
unshare -m sh -c '
    set -e
    root=$1 work=$2 stage=$3
    shift 3
    mount --make-rprivate /
    mount -t tmpfs tmpfs "$work/upper"
    mkdir "$work/upper/u" "$work/upper/w"
    mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper/u,workdir=$work/upper/w" "$work/merged"
    mount --rbind /dev "$work/merged/dev"
    mount -t proc proc "$work/merged/proc"
    mount -t tmpfs -o size=8g tmpfs "$work/merged/tmp"
    cp /etc/resolv.conf "$work/merged/etc/resolv.conf"
    cp -a "$stage/." "$work/merged/tmp/"
    script=$1
    shift
    chroot "$work/merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        sh "/tmp/$script" "$@"
' sh "$root" "$work" "$stage" "$@"
