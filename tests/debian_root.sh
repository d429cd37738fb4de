#!/bin/sh
# Runs a script as root of a fresh Debian system, for the tests that install
# or build as a new user would: Debian 12 (bookworm), or the release that
# DEBIAN_RELEASE names (trixie, Debian 13). The root is made by debootstrap
# (minbase) once per build folder and release; a run cut short leaves only
# its .new folder, which the next run makes again. Each run sees it through
# an overlay in a mount namespace of its own, so that it starts from the root
# as made and changes nothing of it. The files of STAGE are put into the
# root's /tmp, and /tmp/SCRIPT runs there with the ARGUMENTS, the network's
# resolver copied in. Where the mirror cannot be reached, the status is 77,
# which the tests take as skipped: the mirror is outside the project.
#   [DEBIAN_RELEASE=trixie] tests/debian_root.sh BUILD_DIR STAGE SCRIPT [ARGUMENT...]
set -eu
build=$1 stage=$2
shift 2
release=${DEBIAN_RELEASE:-bookworm}
mirror=http://deb.debian.org/debian
root=$build/debian-$release-root
if [ ! -f "$root/.made" ]; then
    command -v debootstrap >/dev/null ||
        { echo "FAIL: debootstrap is needed (scripts/install-deps)" >&2; exit 1; }
    # debootstrap fetches with wget.
    if ! wget -q -T 30 -t 2 -O /dev/null "$mirror/dists/$release/Release"; then
        echo "SKIP: the Debian mirror ($mirror) cannot be reached" >&2
        exit 77
    fi
    rm -rf "$root.new"
    debootstrap --variant=minbase "$release" "$root.new" "$mirror" \
        >"$build/debootstrap-$release.log" 2>&1 ||
        { tail -20 "$build/debootstrap-$release.log" >&2; echo "FAIL: debootstrap made no $release root" >&2; exit 1; }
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
    # The certificates this machine trusts beside the system ones (a network
    # that inspects TLS), which the root then trusts once it has
    # ca-certificates, as npm needs.
    if [ -d /usr/local/share/ca-certificates ]; then
        mkdir -p "$work/merged/usr/local/share/ca-certificates"
        cp -a /usr/local/share/ca-certificates/. "$work/merged/usr/local/share/ca-certificates/"
    fi
    cp -a "$stage/." "$work/merged/tmp/"
    # cp -a gave /tmp the mode of the stage folder; the sandbox user of apt writes there.
    chmod 1777 "$work/merged/tmp"
    script=$1
    shift
    chroot "$work/merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt} \
        sh "/tmp/$script" "$@"
' sh "$root" "$work" "$stage" "$@"
