#!/bin/sh
# The set into every set that this glibc's iconv lists, and back, beside the
# same text from UTF-8: each target gives the same bytes and the same status
# both ways, whichever module, built-in step or cache glibc finds it by (the
# module itself, as ALTERNATE into ALTERNATE, among them). Prints each
# target that differs; the status is 1 when any did, or when none was tried.
#   tests/gconv_every_target.sh
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'ab\305c\n' > "$work/text.alt"
printf 'ab\303\251c\n' > "$work/text.utf8"
iconv -l | tr ',' '\n' | sed 's/^ *//; s,//$,,' | grep . > "$work/targets"
failed=0 tried=0
while read -r target; do
    tried=$((tried + 1))
    iconv -f ALTERNATE -t "$target" "$work/text.alt" > "$work/ours" 2> "$work/ours.err"
    ours=$?
    iconv -f UTF-8 -t "$target" "$work/text.utf8" > "$work/theirs" 2> /dev/null
    theirs=$?
    if [ "$ours" != "$theirs" ] || ! cmp -s "$work/ours" "$work/theirs"; then
        echo "ALTERNATE into $target: status $ours, where from UTF-8 $theirs: $(head -c 200 "$work/ours.err")"
        failed=$((failed + 1))
        continue
    fi
    [ "$theirs" = 0 ] || continue
    iconv -f "$target" -t ALTERNATE "$work/theirs" > "$work/back" 2> "$work/back.err"
    back=$?
    iconv -f "$target" -t UTF-8 "$work/theirs" > "$work/back.utf8" 2> /dev/null
    if cmp -s "$work/back.utf8" "$work/text.utf8" &&
        { [ "$back" != 0 ] || ! cmp -s "$work/back" "$work/text.alt"; }; then
        echo "$target into ALTERNATE: status $back: $(head -c 200 "$work/back.err")"
        failed=$((failed + 1))
    fi
done < "$work/targets"
[ "$tried" -gt 100 ] || { echo "FAIL: iconv -l listed only $tried sets"; exit 1; }
if [ "$failed" != 0 ]; then
    echo "FAIL: $failed of the $tried sets that iconv lists"
    exit 1
fi
echo "the set into each of the $tried sets that iconv lists and back, as from UTF-8"
