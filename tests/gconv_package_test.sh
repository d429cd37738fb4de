#!/bin/sh
# The package of the module for glibc's iconv, alttopc-gconv: what it holds,
# lintian's word on it, and, as root, a real install and removal by dpkg in a
# throwaway root (this machine's own, seen through an overlay in a mount
# namespace of its own): iconv knows ALTERNATE once it is installed, again
# after another package puts back the C library's cache, as an upgrade of
# libc6 does; after removal the cache is byte for byte the one libc6 shipped.
#   tests/gconv_package_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'umount -R "$work/merged" 2>/dev/null || true; rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/alttopc-gconv_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = alttopc-gconv ]
[ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] || { echo "not Multi-Arch: same"; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
gconv=/usr/lib/$multiarch/gconv
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "$gconv/ALTERNATE.so" "$gconv/gconv-modules.d/alttopc.conf" \
        /usr/share/doc/alttopc-gconv/copyright /usr/share/doc/alttopc-gconv/changelog.gz; do
    echo "$listing" | grep -qx ".$file" || { echo "the package lacks $file"; exit 1; }
done
lintian --fail-on error,warning --pedantic -I -E "$deb" 2>/dev/null ||
    { echo "lintian finds fault with $(basename "$deb")"; exit 1; }

if [ "$(id -u)" != 0 ]; then
    echo "FAIL: installing the package needs root (dpkg in a throwaway root)"; exit 1
fi

# A package that puts a file into the folder of modules, as every upgrade of
# libc6 does: dpkg then runs the module package's trigger.
mkdir -p "$work/probe/DEBIAN" "$work/probe$gconv/gconv-modules.d"
cat > "$work/probe/DEBIAN/control" <<EOF
Package: gconv-folder-probe
Version: 1
Architecture: all
Maintainer: alttopc tests <alttopc@example.org>
Description: a file in the folder of conversion modules
EOF
echo "# nothing" > "$work/probe$gconv/gconv-modules.d/probe.conf"
dpkg-deb --root-owner-group --build "$work/probe" "$work/probe.deb" >/dev/null

shipped=$(dpkg-query -W -f='${binary:Package}\n' libc6 | head -1)
mkdir "$work/upper" "$work/overlay-work" "$work/merged"
cat > "$work/inside.sh" <<EOF
set -eu
text='Le cœur “sage” – 5 € … l’été À'
knows() { iconv -l | tr ', ' '\n\n' | grep -qx ALTERNATE//; }
dpkg --verify $shipped || { echo "libc6 is not as shipped before the test"; exit 1; }
cp $gconv/gconv-modules.cache /tmp/shipped.cache
dpkg -i /tmp/alttopc-gconv.deb >/dev/null
knows || { echo "iconv does not know ALTERNATE once installed"; exit 1; }
[ "\$(printf '%s' "\$text" | iconv -f UTF-8 -t ALTERNATE//TRANSLIT | od -An -tx1 | tr -d ' \n')" = \
  4c6520636f65757220227361676522202d203520455552202e2e2e206c27c574c520a1 ] ||
    { echo "the installed module does not make today's text"; exit 1; }
cp /tmp/shipped.cache $gconv/gconv-modules.cache
knows && { echo "the cache was not put back"; exit 1; }
dpkg -i /tmp/probe.deb >/dev/null
knows || { echo "the trigger did not make the cache anew"; exit 1; }
dpkg -r gconv-folder-probe >/dev/null
dpkg -r alttopc-gconv >/dev/null
knows && { echo "iconv still knows ALTERNATE after removal"; exit 1; }
cmp $gconv/gconv-modules.cache /tmp/shipped.cache ||
    { echo "the cache is not libc6's after removal"; exit 1; }
dpkg --verify $shipped || { echo "libc6 is not as shipped after removal"; exit 1; }
echo "installed, triggered and removed; the cache is libc6's again"
EOF
cp "$deb" "$work/alttopc-gconv.deb"
unshare -m sh -c "
    set -e
    mount --make-rprivate /
    mount -t tmpfs tmpfs '$work/upper'
    mkdir '$work/upper/u' '$work/upper/w'
    mount -t overlay overlay -o 'lowerdir=/,upperdir=$work/upper/u,workdir=$work/upper/w' '$work/merged'
    mount --rbind /dev '$work/merged/dev'
    mount -t proc proc '$work/merged/proc'
    mount -t tmpfs tmpfs '$work/merged/tmp'
    cp '$work/alttopc-gconv.deb' '$work/probe.deb' '$work/inside.sh' '$work/merged/tmp/'
    chroot '$work/merged' env -u GCONV_PATH LC_ALL=C.UTF-8 sh /tmp/inside.sh
"
