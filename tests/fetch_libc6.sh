#!/bin/sh
# Fetches Debian's libc6 of another architecture into a folder, for glibc's
# own iconv modules of that machine (tests/other_machine_test.sh), never to
# install it: the newest version that the mirror gives of those that apt
# knows. Adds the architecture to dpkg's foreign ones when it is not one.
# The status is 1 when no version could be fetched.
#   tests/fetch_libc6.sh ARCHITECTURE FOLDER
set -u
architecture=$1 folder=$2
as_root=""
[ "$(id -u)" = 0 ] || as_root=sudo
if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    $as_root dpkg --add-architecture "$architecture" && $as_root apt-get update -qq || exit 1
fi
mkdir -p "$folder" || exit 1
cd "$folder" || exit 1
for version in $(apt-cache madison "libc6:$architecture" | awk -F'|' '{gsub(/ /, "", $2); print $2}'); do
    apt-get download -qq -o APT::Sandbox::User=root "libc6:$architecture=$version" 2>/dev/null && exit 0
done
echo "the Debian mirror gives no libc6:$architecture" >&2
exit 1
