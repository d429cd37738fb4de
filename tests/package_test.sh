#!/bin/sh
# Installs the build into a prefix and under DESTDIR, packages it as a Debian
# package and a tarball, unpacks the package into a scratch root, and runs the
# installed programs on the shipped samples.
#   tests/package_test.sh BUILD_DIR SOURCE_DIR [dos]
# With "dos", the DOS programs are part of the build and must be installed.
set -eu
# man's dash and the programs' names are UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
build=$1
source=$2
with_dos=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$source/examples

check_tree() {
    root=$1
    dos_dir=$2
    for file in bin/alttopc bin/pctoalt bin/altguess bin/altconv share/man/man1/alttopc.1.gz \
            share/man/man1/pctoalt.1.gz share/man/man1/altguess.1.gz share/man/man1/altconv.1.gz \
            share/doc/alttopc/copyright share/doc/alttopc/README.md share/doc/alttopc/tables.md \
            share/doc/alttopc/changelog.gz share/doc/alttopc/examples/menu.alt \
            share/alttopc/alternate.charmap share/doc/alttopc/alttopc.html; do
        [ -f "$root/$file" ] || { echo "missing: $root/$file"; exit 1; }
    done
    # One page for both programs: `man pctoalt` finds it through its link.
    [ "$(readlink "$root/share/man/man1/pctoalt.1.gz")" = alttopc.1.gz ] ||
        { echo "pctoalt.1.gz is no link to alttopc.1.gz"; exit 1; }
    # (man-db 2.13 and groff 1.23 justify the name line: blanks squeezed.)
    MANPATH="$root/share/man" MAN_DISABLE_SECCOMP=1 man -P cat pctoalt 2>/dev/null | col -bx |
        tr -s ' ' | grep -q "alttopc, pctoalt . translate a file" ||
        { echo "man pctoalt does not show the programs' page"; exit 1; }
    if [ "$with_dos" = dos ]; then
        # The DOS manual as DOS users get it, with CR LF.
        [ "$(tr -cd '\r' < "$root/share/doc/alttopc/ALTTOPC.TXT" | wc -c)" = \
          "$(tr -cd '\n' < "$root/share/doc/alttopc/ALTTOPC.TXT" | wc -c)" ] ||
            { echo "the installed DOS manual is not in CR LF"; exit 1; }
        cmp "$root/share/alttopc/dos/ALTTOPC.COM" "$build/dos/ALTTOPC.COM"
        cmp "$root/share/alttopc/dos/PCTOALT.COM" "$build/dos/PCTOALT.COM"
        gzip -dc "$root/share/man/man1/alttopc.1.gz" | grep -q "^\.Pa $dos_dir \.\$" ||
            { echo "alttopc.1 does not name $dos_dir"; exit 1; }
    elif gzip -dc "$root/share/man/man1/alttopc.1.gz" | grep -q "^\.Ss The DOS programs"; then
        echo "alttopc.1 names DOS programs that were not built"; exit 1
    elif [ -e "$root/share/doc/alttopc/ALTTOPC.TXT" ] || [ -e "$root/share/alttopc/dos" ] ||
            grep -q "ALTTOPC.TXT\|DOS programs" "$root/share/doc/alttopc/README.md"; then
        echo "a build without the DOS programs installs or promises them"; exit 1
    fi
    # Every sample installed as it is shipped, and the installed programs on
    # the installed samples.
    for sample in "$examples"/*; do
        cmp "$sample" "$root/share/doc/alttopc/examples/${sample##*/}" ||
            { echo "sample not installed as shipped: ${sample##*/}"; exit 1; }
    done
    installed=$root/share/doc/alttopc/examples
    "$root/bin/alttopc" "$installed/menu.alt" "$work/out"
    cmp "$work/out" "$installed/menu.pc"
    "$root/bin/pctoalt" "$installed/invoice.pc" "$work/out"
    cmp "$work/out" "$installed/invoice.alt"
    # Every local link of the installed README leads to a file installed beside it.
    for link in $(grep -o '](\([^)#:]*\))' "$root/share/doc/alttopc/README.md" | sed 's/^](//; s/)$//'); do
        [ -f "$root/share/doc/alttopc/$link" ] ||
            { echo "the installed README links to $link, which is not installed"; exit 1; }
    done
    if grep -q 'install-deps\|scripts/test\|<!-- recipe\|docs/\|build/' "$root/share/doc/alttopc/README.md"; then
        echo "the installed README holds the source's build commands"; exit 1
    fi
    printf '\241' | iconv -f "$root/share/alttopc/alternate.charmap" -t UTF-8 | grep -q 'À' ||
        { echo "the installed charmap does not give À"; exit 1; }
}

# The pages name the folders under the prefix that the build was configured
# for, or under /usr; under any other prefix, relative to it. The install
# only copies: it writes nothing into the build tree, which may be another
# user's and closed to writing, but for CMake's own list of what it
# installed, install_manifest.txt, which it writes there last.
touch "$work/stamp"
sleep 1
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" share/alttopc/dos
DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/alttopc >/dev/null
check_tree "$work/destdir/opt/alttopc" share/alttopc/dos
DESTDIR="$work/usr-destdir" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/usr-destdir/usr" /usr/share/alttopc/dos
written=$(find "$build" -newer "$work/stamp" ! -type d ! -path "*/Testing/*" \
    ! -name install_manifest.txt -print | head -5)
[ -z "$written" ] || { echo "the install wrote into the build tree: $written"; exit 1; }
# Another user can install only from a build tree that it can reach: a
# folder above it closed to others (a fresh mktemp -d, many home folders) is
# outside the project, and that part alone is then not run.
if [ "$(id -u)" = 0 ] &&
    ! setpriv --reuid=65534 --regid=65534 --clear-groups -- test -r "$build/cmake_install.cmake"; then
    echo "not run: another user (65534) cannot reach the build tree $build"
elif [ "$(id -u)" = 0 ]; then
    mkdir "$work/user-prefix"
    chmod 777 "$work" "$work/user-prefix"
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups -- \
            cmake --install "$build" --prefix "$work/user-prefix" >"$work/user-install" 2>&1; then
        grep -q "install_manifest.txt" "$work/user-install" &&
            [ "$(grep -c "CMake Error" "$work/user-install")" = 1 ] ||
            { cat "$work/user-install"; echo "another user cannot install from the build tree"; exit 1; }
    fi
    check_tree "$work/user-prefix" share/alttopc/dos
fi

(cd "$build" && cpack -B "$work/packages" >/dev/null)
deb=$(ls "$work"/packages/alttopc_*.deb)
tarball=$(ls "$work"/packages/*.tar.gz)
[ "$(dpkg-deb -f "$deb" Package)" = alttopc ]
dpkg-deb -f "$deb" Depends | grep -q libc6
# What apt-cache show says of the package names everything it holds.
for held in altguess altconv alternate.charmap alttopc.html ALTTOPC.COM; do
    dpkg-deb -c "$deb" | grep -q "/$held\$" || continue
    dpkg-deb -f "$deb" Description | grep -q "$held" ||
        { echo "the package's description does not name $held"; exit 1; }
done
dpkg -x "$deb" "$work/root"
check_tree "$work/root/usr" /usr/share/alttopc/dos
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
check_tree "$work/unpacked/alttopc-1.0.0-Linux" share/alttopc/dos
lintian --fail-on error,warning --pedantic -I -E "$deb" 2>/dev/null ||
    { echo "lintian finds fault with $(basename "$deb")"; exit 1; }

# The source package is the committed tree, not what builds and tests leave.
(cd "$build" && cpack --config CPackSourceConfig.cmake -B "$work/source" >/dev/null)
listing=$(tar -tzf "$work"/source/*.tar.gz)
for file in CMakeLists.txt LICENSE platform/dos/translate.asm tests/dos/package-lock.json; do
    echo "$listing" | grep -q "^[^/]*/$file\$" || { echo "source package lacks $file"; exit 1; }
done
if echo "$listing" | grep -E '/(build[^/]*|node_modules|\.git|__pycache__)/'; then
    echo "the source package holds build or test output"; exit 1
fi

# Built and installed from the unpacked source package alone.
mkdir "$work/source/unpacked"
tar -xzf "$work"/source/*.tar.gz -C "$work/source/unpacked"
tree=$(ls -d "$work"/source/unpacked/*/)
dos_option=OFF
[ "$with_dos" != dos ] || dos_option=ON
cmake -S "$tree" -B "$work/source/build" -DBUILD_TESTING=OFF -DALTTOPC_DOS=$dos_option \
    -DCMAKE_INSTALL_PREFIX="$work/source/prefix" >/dev/null
cmake --build "$work/source/build" -j "$(nproc)" >/dev/null
cmake --install "$work/source/build" >/dev/null
check_tree "$work/source/prefix" "$work/source/prefix/share/alttopc/dos"

echo "installed, packaged and run: $(basename "$deb") $(basename "$tarball")"
