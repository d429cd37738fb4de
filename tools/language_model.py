#!/usr/bin/env python3
"""Writes guess/language_model.hpp: for each language that the 8-bit sets
were made for, how unlikely each letter is after each other letter, or at
the start or end of a word, in quarters of a bit, counted over the words of
Debian's word lists (each word once). altguess reads a file in each set and
weighs what the letters would be.

    tools/language_model.py > guess/language_model.hpp

The lists: wfrench, wngerman, wspanish, wportuguese, witalian, wcatalan,
wdutch, wswedish, wdanish, wnorwegian, aspell-is (Icelandic, from its
dictionary) and dict-freedict-eng-fin (Finnish, the translations of its
entries), installed in /usr/share.
"""
import gzip
import math
import re
import subprocess
import sys
from pathlib import Path

DICT = Path("/usr/share/dict")

# The letters that the model knows, in lower case, after the word's edge.
LETTERS = "abcdefghijklmnopqrstuvwxyz" + "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿßœ"
INDEX = {c: i + 1 for i, c in enumerate(LETTERS)}
EDGE = 0
SIZE = len(LETTERS) + 1


def dict_words(*names):
    def read():
        for name in names:
            path = DICT / name
            if path.exists():
                return path.read_text(encoding="utf-8", errors="replace").split()
        sys.exit(f"no word list among {names} in {DICT}")
    return read


def icelandic():
    dump = subprocess.run(["aspell", "-d", "is", "dump", "master"], capture_output=True, check=True)
    return dump.stdout.decode("utf-8", "replace").split()


def finnish():
    # Each entry: its English headword on a line with its pronunciation or
    # its kind (<noun>), then its Finnish translations, one a line.
    text = gzip.decompress(Path("/usr/share/dictd/freedict-eng-fin.dict.dz").read_bytes()).decode("utf-8", "replace")
    words, after_headword = [], False
    for line in text.splitlines():
        if re.search(r"/.*/|<\w+>", line):
            after_headword = True
            continue
        if after_headword:
            words.extend(re.sub(r"^\d+\.\s*", "", line).split())
        after_headword = False
    return words


# The short words that running text is full of and that word lists, made of
# the words a dictionary explains, may lack; written here, each counted as
# often as FREQUENT words of a list.
FREQUENT = 200
FUNCTION_WORDS = {
    "French": "à où là déjà très après être même été où ça voilà",
    "German": "für über können müssen während größer schön zurück später",
    "Spanish": "él sí más está están qué cómo también después así sólo",
    "Portuguese": "é à há já não são está também até após você será",
    "Italian": "è più già perché così può però città là né",
    "Catalan": "és què més també però així només després perquè",
    "Dutch": "één twee één café",
    "Swedish": "på så för är någon också när även än",
    "Danish": "på så være også både efter før når",
    "Norwegian": "på så være også både før når får",
    "Icelandic": "á í ég það við að þú hér með sér",
    "Finnish": "että tämä myös vähän yhä jää tässä nämä",
}

LANGUAGES = [
    ("French", dict_words("french")),
    ("German", dict_words("ngerman")),
    ("Spanish", dict_words("spanish")),
    ("Portuguese", dict_words("portuguese")),
    ("Italian", dict_words("italian")),
    ("Catalan", dict_words("catalan", "catala")),
    ("Dutch", dict_words("dutch", "nederlands")),
    ("Swedish", dict_words("swedish", "svenska")),
    ("Danish", dict_words("danish", "dansk")),
    ("Norwegian", dict_words("bokmaal", "norsk")),
    ("Icelandic", icelandic),
    ("Finnish", finnish),
]


def costs(words, frequent):
    counts = [[0] * SIZE for _ in range(SIZE)]
    weighted = [(word, 1) for word in set(words)] + [(word, FREQUENT) for word in frequent.split()]
    for word, weight in weighted:
        word = word.lower()
        if not word or any(c not in INDEX for c in word):
            continue
        sequence = [EDGE] + [INDEX[c] for c in word] + [EDGE]
        for a, b in zip(sequence, sequence[1:]):
            counts[a][b] += weight
    table = []
    for a in range(SIZE):
        total = sum(counts[a])
        row = []
        for b in range(SIZE):
            p = (counts[a][b] + 0.1) / (total + 0.1 * SIZE)
            row.append(min(255, round(-math.log2(p) * 4)))
        table.append(row)
    return table


def main():
    print("// How unlikely each letter is after another, for each language, in quarters")
    print("// of a bit: made by tools/language_model.py from Debian's word lists; do not")
    print("// edit. Entry [l][a][b] is letter b after letter a in language l; index 0 is")
    print("// the edge of a word, then the letters of model_letters.")
    print("#pragma once")
    print()
    print(f"inline constexpr unsigned model_size = {SIZE};")
    print(f"inline constexpr unsigned model_language_count = {len(LANGUAGES)};")
    print()
    print("inline constexpr char32_t model_letters[model_size - 1] = {")
    for row in range(0, len(LETTERS), 16):
        print("    " + " ".join(f"0x{ord(c):04X}," for c in LETTERS[row:row + 16]))
    print("};")
    print()
    print("inline constexpr const char* model_languages[model_language_count] = {")
    print("    " + " ".join(f'"{name}",' for name, _ in LANGUAGES))
    print("};")
    print()
    print("inline constexpr unsigned char letter_pair_cost[model_language_count][model_size][model_size] = {")
    for name, words in LANGUAGES:
        print(f"    {{ // {name}")
        for row in costs(words(), FUNCTION_WORDS[name]):
            print("        {", end="")
            for at in range(0, SIZE, 16):
                print(("" if at == 0 else "\n         ") + " ".join(f"{c}," for c in row[at:at + 16]), end="")
            print("},")
        print("    },")
    print("};")


main()
