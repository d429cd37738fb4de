#!/bin/sh
# The README's two commands in a row, as it types them, on a fresh root of
# Debian 12 or of the release that DEBIAN_RELEASE names (see debian_root.sh)
# holding the source as committed. The first must install what it needs,
# build the programs, their DOS versions, the charmap and the web page, and
# translate the sample; a Debian package made from that build must name its
# Depends. Then, in the same tree, the second command's set-up installs what
# the tests need and every preset that it runs configures and builds (their
# tests are .ci/run's). Needs root, and the network for apt and npm.
#   [DEBIAN_RELEASE=trixie] tests/first_command_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
[ "$(id -u)" = 0 ] || { echo "FAIL: the fresh root needs root (chroot)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command=$(sed -n 's/^    \(scripts\/install-deps build .*\)$/\1/p' "$source/README.md")
[ -n "$command" ] || { echo "FAIL: the README shows no first command"; exit 1; }
second=$(sed -n 's/^    \(scripts\/install-deps && .*\)$/\1/p' "$source/README.md")
[ "$second" = "scripts/install-deps && scripts/test" ] ||
    { echo "FAIL: the README's second command is not the one tried here: '$second'"; exit 1; }

# The source as committed, without the builds and what the tests install.
mkdir -p "$work/stage/source"
(cd "$source" && git ls-files -z | xargs -0 tar -cf - ) | tar -xf - -C "$work/stage/source"

cat > "$work/stage/inside.sh" <<'INSIDE'
set -eu
cd /tmp/source
sh -c "$1" > /tmp/first.log 2>&1 || { tail -40 /tmp/first.log; echo "FAIL: the first command failed"; exit 1; }
grep -q "carte d.hiver" /tmp/first.log || { tail -20 /tmp/first.log; echo "FAIL: the sample was not shown"; exit 1; }
for made in build/alttopc build/pctoalt build/dos/ALTTOPC.COM build/alternate.charmap \
        build/web/alttopc.html; do
    [ -s "$made" ] || { echo "FAIL: the first command did not build $made"; exit 1; }
done
(cd build && cpack -G DEB -B /tmp/packages >/tmp/cpack.log 2>&1) || { grep -v "^CPack: -" /tmp/cpack.log | head -40; exit 1; }
depends=$(dpkg-deb -f /tmp/packages/alttopc_*.deb Depends)
case "$depends" in *libc6*) ;; *) echo "FAIL: the package names no Depends: '$depends'"; exit 1 ;; esac
echo "the first command built everything it promises; the package depends on: $depends"

scripts/install-deps > /tmp/install.log 2>&1 || { tail -40 /tmp/install.log; echo "FAIL: scripts/install-deps failed"; exit 1; }
presets=$(sed -n 's/^for preset in \(.*\); do$/\1/p' scripts/test)
[ -n "$presets" ] || { echo "FAIL: scripts/test names no presets"; exit 1; }
# Four compilers at a time: the test command runs other tests beside this
# one, and a compiler of the tables' kernels takes a gigabyte or more.
for preset in $presets; do
    { cmake --preset "$preset" && cmake --build --preset "$preset" -j 4; } > /tmp/preset.log 2>&1 ||
        { tail -40 /tmp/preset.log; echo "FAIL: the preset $preset did not build after the first command"; exit 1; }
done
echo "then every preset of the test command configured and built in the same tree: $presets"
INSIDE

# Another fresh root, with only CMake and a compiler: the programs build, and
# each part left out is named in the project's own words, with no search of
# CMake's failing in its own.
cat > "$work/stage/bare.sh" <<'BARE'
set -eu
apt-get update -qq >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake g++ make \
    >/tmp/apt.log 2>&1 || { tail -20 /tmp/apt.log; echo "FAIL: apt-get could not install cmake and g++"; exit 1; }
cd /tmp/source
cmake -S . -B /tmp/bare -DBUILD_TESTING=OFF > /tmp/bare.log 2>&1 || { cat /tmp/bare.log; echo "FAIL: no configure with only CMake and g++"; exit 1; }
for part in "nasm not found: the DOS programs are not built" \
        "python3 not found: the Python codec and its wheel are not built" \
        "the web page is not built"; do
    grep -q "$part" /tmp/bare.log || { cat /tmp/bare.log; echo "FAIL: not said: $part"; exit 1; }
done
! grep -q "Could NOT find" /tmp/bare.log || { cat /tmp/bare.log; echo "FAIL: CMake's own words for a part left out"; exit 1; }
cmake --build /tmp/bare -j 4 > /tmp/bare-build.log 2>&1 || { tail -30 /tmp/bare-build.log; echo "FAIL: no build with only CMake and g++"; exit 1; }
[ "$(printf '\202' | /tmp/bare/alttopc /dev/stdin /dev/stdout | od -An -tx1 | tr -d ' ')" != "" ] ||
    { echo "FAIL: the programs built with only CMake and g++ do not run"; exit 1; }
echo "with only CMake and g++, the programs build and each part left out is said"
BARE

sh "$source/tests/debian_root.sh" "$build" "$work/stage" inside.sh "$command"
sh "$source/tests/debian_root.sh" "$build" "$work/stage" bare.sh
