#!/bin/sh
# Installs the build into a prefix and under DESTDIR, packages it as a Debian
# package and a tarball, unpacks the package into a scratch root, and runs the
# installed programs on the shipped samples.
#   tests/package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$source/examples

check_tree() {
    root=$1
    dos_dir=$2
    for file in bin/alttopc bin/pctoalt share/man/man1/alttopc.1 share/man/man1/pctoalt.1; do
        [ -f "$root/$file" ] || { echo "missing: $root/$file"; exit 1; }
    done
    if [ -f "$build/dos/ALTTOPC.COM" ]; then
        cmp "$root/share/alttopc/dos/ALTTOPC.COM" "$build/dos/ALTTOPC.COM"
        cmp "$root/share/alttopc/dos/PCTOALT.COM" "$build/dos/PCTOALT.COM"
    fi
    grep -q "^\.IR $dos_dir \.\$" "$root/share/man/man1/alttopc.1" ||
        { echo "alttopc.1 does not name $dos_dir"; exit 1; }
    "$root/bin/alttopc" "$examples/menu.alt" "$work/out"
    cmp "$work/out" "$examples/menu.pc"
    "$root/bin/pctoalt" "$examples/invoice.pc" "$work/out"
    cmp "$work/out" "$examples/invoice.alt"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "$work/prefix/share/alttopc/dos"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/alttopc >/dev/null
check_tree "$work/destdir/opt/alttopc" /opt/alttopc/share/alttopc/dos

(cd "$build" && cpack -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/*.deb)
tarball=$(ls "$work"/packages/*.tar.gz)
[ "$(dpkg-deb -f "$deb" Package)" = alttopc ]
dpkg-deb -f "$deb" Depends | grep -q libc6
dpkg -x "$deb" "$work/root"
check_tree "$work/root/usr" /usr/share/alttopc/dos
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
check_tree "$work/unpacked/alttopc-1.0.0-Linux" share/alttopc/dos
echo "installed, packaged and run: $(basename "$deb") $(basename "$tarball")"
