#!/bin/sh
# The package of the module for glibc's iconv, alttopc-gconv: what it holds,
# lintian's word on it, and, as root, both packages installed by apt in a
# fresh Debian 12 root (made by debootstrap once per build folder, and seen
# through an overlay in a mount namespace of its own, so that every run
# starts from the root as debootstrap made it). dpkg --verify finds no file
# of any package changed at any step; iconv knows ALTERNATE once installed,
# again after libc6 is installed anew and after another package changes the
# folder of modules; after a purge the cache is byte for byte the one libc6
# shipped, and no diversion is left. Once installed, the set converts into
# and out of every set that iconv lists, and through many descriptors at once
# (tests/gconv_descriptors.c).
#   tests/gconv_package_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/alttopc-gconv_*.deb)
programs_deb=$(ls "$work"/packages/alttopc_*.deb)
python_deb=$(ls "$work"/packages/python3-alttopc_*.deb)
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
    echo "FAIL: installing the package needs root (apt in a throwaway root)"; exit 1
fi

# A package that puts a file into the folder of modules: dpkg then runs the
# module package's trigger.
mkdir -p "$work/probe/DEBIAN" "$work/probe$gconv/gconv-modules.d"
printf '%s\n' "Package: gconv-folder-probe" "Version: 1" "Architecture: all" \
    "Maintainer: alttopc tests <alttopc@example.org>" \
    "Description: a file in the folder of conversion modules" > "$work/probe/DEBIAN/control"
# An alias of the set's own: once the trigger has made the cache again, iconv
# knows the set by it too.
printf 'alias\tPROBE-ALIAS//\tALTERNATE//\n' > "$work/probe$gconv/gconv-modules.d/probe.conf"
dpkg-deb --root-owner-group --build "$work/probe" "$work/probe.deb" >/dev/null

# Run inside the root; $1 is the folder of modules.
cat > "$work/inside.sh" <<'INSIDE'
set -eu
export DEBIAN_FRONTEND=noninteractive
cache=$1/gconv-modules.cache
text='Le cœur “sage” – 5 € … l’été À'
knows() { iconv -l | tr ', ' '\n\n' | grep -qx ALTERNATE//; }
makes_today() {
    [ "$(printf '%s' "$text" | iconv -f UTF-8 -t ALTERNATE//TRANSLIT | od -An -tx1 | tr -d ' \n')" = \
      4c6520636f65757220227361676522202d203520455552202e2e2e206c27c574c520a1 ]
}
verified() {
    changed=$(dpkg --verify 2>&1) || true
    [ -z "$changed" ] || { echo "dpkg --verify $1: $changed"; exit 1; }
}
apt_get() {
    apt-get -y -qq "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; echo "apt-get $* failed"; exit 1; }
}

verified "before the install"
cp "$cache" /tmp/shipped.cache
apt_get install /tmp/packages/alttopc-gconv.deb /tmp/packages/alttopc.deb
verified "once installed"
knows || { echo "iconv does not know ALTERNATE once installed"; exit 1; }
makes_today || { echo "the installed module does not make today's text"; exit 1; }
[ "$(dpkg-divert --listpackage "$cache")" = alttopc-gconv ] ||
    { echo "libc6's cache is not diverted"; exit 1; }
cmp -s "$cache.libc6" /tmp/shipped.cache || { echo "libc6's cache was not kept aside"; exit 1; }
# Found through the cache, as every user's program finds it: into and out of
# every set iconv lists, many descriptors at once, beside a global module.
sh /tmp/gconv_every_target.sh
/tmp/gconv_descriptors
/tmp/gconv_descriptors --global-module "$1/UTF-16.so"

# The Python codec's package: the codec and its handler known by name to
# Python once installed, without an import.
apt_get install /tmp/packages/python3-alttopc.deb
[ "$(python3 -c "print(b'caf\\xc5'.decode('alternate'), '5 \\u20ac'.encode('cp437', 'alternate-translit'))")" = \
  "café b'5 EUR'" ] || { echo "python3-alttopc does not make the codec known by name"; exit 1; }
apt_get purge python3-alttopc

dpkg -i /var/cache/apt/archives/libc6_*.deb >/tmp/dpkg.log 2>&1 ||
    { cat /tmp/dpkg.log; echo "libc6 could not be installed anew"; exit 1; }
verified "after libc6 was installed anew"
knows || { echo "iconv does not know ALTERNATE after libc6 was installed anew"; exit 1; }
dpkg -i /tmp/probe.deb >/dev/null
knows || { echo "iconv does not know ALTERNATE after the folder of modules changed"; exit 1; }
[ "$(printf 'ab\305' | iconv -f PROBE-ALIAS -t UTF-8)" = "abé" ] ||
    { echo "the cache was not made again with the other package's module"; exit 1; }
dpkg -r gconv-folder-probe >/dev/null

# Removed, not purged: the same as purged for iconv and the cache.
apt_get remove alttopc-gconv
knows && { echo "iconv still knows ALTERNATE after the package was removed"; exit 1; }
cmp "$cache" /tmp/shipped.cache || { echo "the cache is not libc6's after the removal"; exit 1; }
[ -z "$(dpkg-divert --list '*gconv*')" ] ||
    { echo "a diversion is left after the removal: $(dpkg-divert --list '*gconv*')"; exit 1; }
verified "after the removal"

apt_get purge alttopc-gconv alttopc
knows && { echo "iconv still knows ALTERNATE after the purge"; exit 1; }
cmp "$cache" /tmp/shipped.cache || { echo "the cache is not libc6's after the purge"; exit 1; }
[ -z "$(dpkg-divert --list '*gconv*')" ] ||
    { echo "a diversion is left: $(dpkg-divert --list '*gconv*')"; exit 1; }
[ ! -e "$cache.libc6" ] || { echo "libc6's diverted cache is left beside its own"; exit 1; }
verified "after the purge"
echo "installed by apt, libc6 installed anew, purged: dpkg --verify clean throughout, the cache libc6's again"
INSIDE

mkdir -p "$work/stage/packages"
cp "$deb" "$work/stage/packages/alttopc-gconv.deb"
cp "$programs_deb" "$work/stage/packages/alttopc.deb"
cp "$python_deb" "$work/stage/packages/python3-alttopc.deb"
cp "$work/probe.deb" "$work/inside.sh" "$(dirname "$0")/gconv_every_target.sh" \
    "$build/tests/gconv_descriptors" "$work/stage/"
sh "$(dirname "$0")/debian_root.sh" "$build" "$work/stage" inside.sh "$gconv"
