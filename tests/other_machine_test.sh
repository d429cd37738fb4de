#!/bin/sh
# The programs, altguess and the module for iconv built for another machine
# (s390x, which is big-endian, or AArch64, with its own kernels) and run
# here under qemu-user: each gives the bytes that this machine's build gives
# (all 256 codes each way, 10 MiB of random bytes, altguess's verdict on
# texts in several sets, the module into and out of UTF-8, UCS-4, UTF-16LE
# and the PC set), and the tests of the translator, the kernels and the
# module in pieces pass there. glibc's own modules of that machine come from
# Debian's libc6 of it, which scripts/install-deps fetches (never installs)
# into tests/other-machines/; where the mirror gives none, the test is skipped.
#   tests/other_machine_test.sh s390x|aarch64 SOURCE_DIR HOST_BUILD_DIR WORK_DIR
set -eu
machine=$1 source=$(cd "$2" && pwd) host=$(cd "$3" && pwd) work=$4
fail() { echo "FAIL: $*"; exit 1; }
case $machine in
s390x) debian=s390x elf_data=2 ;;
aarch64) debian=arm64 elf_data=1 ;;
*) fail "no such machine: $machine" ;;
esac
triple=$machine-linux-gnu
for tool in $triple-g++ qemu-$machine; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/install-deps)"
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
deb=$(ls "$source"/tests/other-machines/libc6_*_$debian.deb "$work"/libc6_*_$debian.deb 2>/dev/null | tail -1)
if [ -z "$deb" ]; then
    # The mirror is outside the project: where it gives no libc6 of that
    # machine, the test is skipped.
    sh "$source/tests/fetch_libc6.sh" $debian "$work" ||
        { echo "SKIP: Debian's libc6:$debian cannot be fetched (scripts/install-deps)"; exit 77; }
    deb=$(ls "$work"/libc6_*_$debian.deb | tail -1)
fi
rm -rf "$work/libc6" "$work/compared"
dpkg-deb -x "$deb" "$work/libc6"
gconv_modules=$work/libc6/usr/lib/$triple/gconv
run() { qemu-$machine -L /usr/$triple "$@"; }

cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$triple.cmake" \
    -DALTTOPC_TARGET_GCONV_DIR="$gconv_modules" > "$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log"; fail "the $machine build did not configure"; }
cmake --build "$work/build" -j 4 --target alttopc pctoalt altguess gconv_module unit_tests \
    gconv_pieces_test gconv_descriptors kernel_tests > "$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log"; fail "the $machine build failed"; }
b=$work/build
# ELF's data byte: 1 little-endian, 2 big-endian.
[ "$(od -An -j5 -N1 -tu1 "$b/alttopc" | tr -d ' ')" = "$elf_data" ] || fail "$b/alttopc is not $machine's"

ctest --test-dir "$b" -j 4 --output-on-failure -R \
    '^((BlockLoop|TranslateBlock|FaultInjection|WindowsFileIdentity|StreamNames|Guess)\..*|gconv_in_pieces|gconv_descriptors|gconv_next_step_not_found|kernel_tests)$' ||
    fail "the tests of the $machine build"

# What the host tests read of the programs' files, read with that machine's tools.
mkdir -p "$work/tools"
for tool in objdump nm readelf; do ln -sf "$(command -v $triple-$tool)" "$work/tools/$tool"; done
(cd "$source/tests/blackbox" && PATH=$work/tools:$PATH PROGRAM_DIR=$b python3 -m unittest \
    test_host.StartUp.test_only_the_c_library_is_loaded \
    test_host.StartUp.test_no_static_constructor_runs_but_the_c_start_files_own \
    test_host.StartUp.test_the_cpu_is_asked_with_three_cpuid_and_one_xgetbv) ||
    fail "the host tests of the $machine programs' files"

mkdir "$work/compared"
cd "$work/compared"
status=0
same() {
    if [ ! -s "$1" ]; then echo "FAIL: $3: this machine gave nothing to compare"; status=1
    elif cmp -s "$1" "$2"; then echo "same: $3"; else echo "FAIL: $3 differs on $machine"; status=1; fi
}
python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 4)" > codes
python3 -c "import random, sys; r = random.Random(1); sys.stdout.buffer.write(r.randbytes(10 << 20))" > random
for program in alttopc pctoalt; do
    for input in codes random; do
        "$host/$program" $input host.out
        run "$b/$program" $input other.out
        same host.out other.out "$program of $input"
    done
done

# Texts in the sets that altguess tells apart, and some it does not model.
cat "$source/README.md" "$source/docs/internals.md" > text.utf8
# A few lines, each with a letter beyond ASCII.
python3 -c "import sys; sys.stdout.write(''.join([l for l in open(sys.argv[1], encoding='utf-8') if not l.isascii()][:4]))" \
    text.utf8 > short.utf8
cp "$source/examples/menu.alt" "$source/examples/menu.pc" .
for set in ALTERNATE IBM437 ISO-8859-1 CP1252 KOI8-R UTF-16LE; do
    for text in text short; do
        # glibc 2.41 gives status 1 for what -c leaves out; the rest is written.
        GCONV_PATH=$host/gconv iconv -c -f UTF-8 -t $set $text.utf8 > "$text.$set" || true
    done
done
head -c 4096 random > random.4k
set -- text.* short.* menu.* random.4k codes
"$host/altguess" "$@" > host.verdicts || true
run "$b/altguess" "$@" > other.verdicts || true
same host.verdicts other.verdicts "altguess's verdicts on $# files"

# The module, through a small iconv of that machine's C library.
cat > iconv_file.c <<'PROGRAM'
#include <iconv.h>
#include <stdio.h>
static char in[1 << 22], out[1 << 24];
int main(int argc, char** argv)
{
    iconv_t converter = argc == 3 ? iconv_open(argv[1], argv[2]) : (iconv_t)-1;
    if (converter == (iconv_t)-1)
        return perror("iconv_open"), 2;
    size_t in_left = fread(in, 1, sizeof in, stdin), out_left = sizeof out;
    char *from = in, *to = out;
    /* Under //IGNORE a call may end at a skipped character with input
       left, as iconv(1) finds: it is called again while it goes on. */
    for (;;) {
        char* const before = from;
        if (iconv(converter, &from, &in_left, &to, &out_left) != (size_t)-1 || in_left == 0 ||
            from == before)
            break;
    }
    fwrite(out, 1, (size_t)(to - out), stdout);
    return in_left != 0;
}
PROGRAM
$triple-gcc -O2 iconv_file.c -o iconv_file
gconv_path=$b/gconv:$gconv_modules
for other in UTF-8 UCS-4 UTF-16LE IBM437; do
    for pair in "$other ALTERNATE codes" "ALTERNATE $other text.$other"; do
        set -- $pair
        [ -f "$3" ] || GCONV_PATH=$host/gconv iconv -f ALTERNATE -t "$other" -c codes > "$3" || true
        GCONV_PATH=$host/gconv iconv -c -t "$1" -f "$2" "$3" > host.out 2>/dev/null || true
        GCONV_PATH=$gconv_path run ./iconv_file "$1//IGNORE" "$2" < "$3" > other.out || true
        same host.out other.out "iconv from $2 to $1 of $3"
    done
done
exit $status
