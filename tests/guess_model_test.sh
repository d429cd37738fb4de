#!/bin/sh
# The guess's model and the other sets' tables are what their generators make.
# The model is made from Debian's word lists, which a newer release changes:
# it is compared only where this machine has the lists, by version, that the
# model records it was made from, and the test is skipped (77), naming the
# list that differs, where it has others.
#   tests/guess_model_test.sh SOURCE_DIR
set -eu
source=$1
python3 "$source/tools/other_sets.py" | diff -u "$source/tables/other_sets.hpp" - ||
    { echo "tables/other_sets.hpp is not what tools/other_sets.py makes"; exit 1; }
recorded=$(sed -n 's|^// Made from: \(.*\)\.$|\1|p' "$source/guess/language_model.hpp")
[ -n "$recorded" ] || { echo "guess/language_model.hpp records nothing it was made from"; exit 1; }
differ=""
for entry in $(echo "$recorded" | sed 's/, /,/g; s/ /=/g' | tr ',' ' '); do
    package=${entry%%=*} version=${entry#*=}
    here=$(dpkg-query -W -f '${Version}' "$package" 2>/dev/null || echo "none")
    [ "$here" = "$version" ] || differ="$differ $package (made from $version, here $here)"
done
if [ -n "$differ" ]; then
    echo "SKIP: this machine's word lists are not the model's:$differ"
    exit 77
fi
python3 "$source/tools/language_model.py" | diff -q "$source/guess/language_model.hpp" - ||
    { echo "guess/language_model.hpp is not what tools/language_model.py makes from these lists"; exit 1; }
echo "the model and the tables are what their generators make"
