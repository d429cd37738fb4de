#!/bin/sh
# The programs' sources as a POSIX system other than Linux with glibc builds
# them (the portable file identity, altguess, the translator), compiled
# against musl's headers alone and POSIX.1-2008's names: a call that only
# glibc or Linux has is an error here. Syntax only: musl has no C++ library,
# and the programs use none.
#   tests/musl_headers_test.sh SOURCE_DIR CXX
set -eu
source=$1 cxx=$2
musl=/usr/include/$(uname -m)-linux-musl
[ -f "$musl/stdio.h" ] || { echo "FAIL: musl's headers are needed in $musl (musl-dev, scripts/install-deps)"; exit 1; }
compiler_headers=$("$cxx" -print-file-name=include)
status=0
for unit in platform/posix/start.cpp platform/posix/services.cpp platform/posix/stream_names.cpp \
        platform/posix/file_identity_portable.cpp platform/posix/altguess_start.cpp \
        platform/posix/guess_services.cpp guess/run.cpp \
        programs/alttopc.cpp programs/pctoalt.cpp translator/entry.cpp translator/block_loop.cpp \
        guess/guess.cpp; do
    if "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -nostdinc -isystem "$compiler_headers" \
            -isystem "$musl" -D_POSIX_C_SOURCE=200809L -I"$source" -I"$source/kernels/generic" "$source/$unit"; then
        echo "ok: $unit"
    else
        echo "FAIL: $unit does not compile against musl's headers"
        status=1
    fi
done
exit $status
