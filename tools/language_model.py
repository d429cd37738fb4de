#!/usr/bin/env python3
"""Writes guess/language_model.hpp: for each language that the 8-bit sets
were made for, how unlikely each letter is after each other letter, or at
the start or end of a word, in quarters of a bit, counted over the words of
Debian's word lists (each word once) and over the words that prose is full
of, written here, and mixed with a little of the other languages. altguess
reads a file in each set and weighs what the letters would be.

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


# The words that running text is full of, most frequent first, which word
# lists (each word once, and many without their short words) all but lack;
# written here. Together they weigh as much as the whole list, the word at
# rank r in proportion to 1/r, as words fall in prose; an elided article or
# pronoun (l', d', qu') is a word of its own here, as the apostrophe ends it.
FUNCTION_WORDS = {
    "French": "de la le et les à des l d en un du une que est pour qui dans il a par plus pas au sur ne se "
              "qu n s ce elle sont avec son c j été être ou mais comme on nous vous ils leur sa ses cette "
              "tout très où même après déjà était aussi fait bien deux entre peut là ça voilà première",
    "German": "der die und in den von zu das mit sich des auf für ist im dem nicht ein eine als auch es an "
              "werden aus er hat dass sie nach wird bei einer um am sind noch wie einem über einen so zum "
              "war haben nur oder aber vor zur bis mehr durch man sein wurde können müssen während würde "
              "wäre schön später größer zurück natürlich",
    "Spanish": "de la que el en y a los del se las por un para con no una su al lo es como más pero sus le "
               "ya o este sí porque esta entre cuando muy sin sobre también me hasta hay donde quien desde "
               "todo nos durante todos uno les ni está están así después sólo qué cómo él año días",
    "Portuguese": "de a o que e do da em um para é com não uma os no se na por mais as dos como mas foi ao ele "
                  "das tem à seu sua ou ser quando muito há nos já está eu também só pelo pela até isso ela "
                  "entre era depois sem mesmo são você será após três então",
    "Italian": "di e il la che è per un in del a l non una le si i da dei con gli sono al come della più anche "
               "ma nel lo alla o ha se delle questo ci mi essere già perché così può però cosa quando molto "
               "solo poi tutto città ancora dove stato loro tra cui né là sì ciò qui dell all nell c",
    "Catalan": "de la i el que a en l d els les un per una es del amb no al s és com més però o ha també hi "
               "va ser seu seva sense sobre fins aquest aquesta així només després perquè què quan molt tot "
               "ja pot fer dels on li això aquí",
    "Dutch": "de van een het en in is dat op te zijn voor met die niet aan er om ook als bij of door maar "
             "uit dan nog wat naar worden over deze zo tot hij zij we wordt kan geen al meer jaar wel hun ze "
             "was werd heeft hebben zal één twee zou moet café",
    "Swedish": "och i att det som en på är av för med till den har de inte om ett han men var jag sig från vi "
               "så kan man när år hon under också efter eller nu sin där vid mot ska skulle kommer ut får "
               "finns vara hade alla andra mycket än här då även någon något bara två",
    "Danish": "og i at det en den til er som på de med han af for ikke der var mig sig men et har om vi min "
              "havde ham hun nu over da fra du ud sin dem os op man hans hvor eller hvad skal selv her alle "
              "vil blev kunne ind når være også både før få således",
    "Norwegian": "og i det som på er en til å han av at med for ikke den jeg var de har om et men så seg hun "
                 "vi kan fra der du skal nå være eller når også etter bare får før blir mot sin hadde ble "
                 "kunne inn ut over alle mange må både går år",
    "Icelandic": "og að í á sem er það við var til um með ekki en hann hún sig af þá ég eru þegar þeir hefur "
                 "fyrir eftir þessi þetta hafa voru út verið líka mjög ef eða þú hér sér frá svo upp allt nú "
                 "þar",
    "Finnish": "ja on ei se että hän oli ole kuin mutta niin myös tai jos sen ovat kun hänen vain voi joka "
               "mitä tämä nyt sitten jo ne tässä nämä vähän yhä jää sitä minä sinä me te he olen olisi "
               "koska kaikki ennen kanssa eli vielä aina mukaan sekä jälkeen näin",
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


# A text in one language carries names and words of the others: each
# language's chances are mixed with this share of the chances of them all,
# so that a letter it never uses costs much, but not without bound.
BORROWED = 1 / 16


def chances(words, frequent):
    """For each letter (or the edge), the chance of each that follows."""
    counts = [[0] * SIZE for _ in range(SIZE)]
    listed = set(words)
    ranks = frequent.split()
    assert len(set(ranks)) == len(ranks), "a word written twice among the frequent ones"
    zipf = sum(1 / r for r in range(1, len(ranks) + 1))
    weighted = [(word, 1) for word in listed] + \
        [(word, len(listed) / (zipf * r)) for r, word in enumerate(ranks, 1)]
    for word, weight in weighted:
        word = word.lower()
        if not word or any(c not in INDEX for c in word):
            continue
        sequence = [EDGE] + [INDEX[c] for c in word] + [EDGE]
        for a, b in zip(sequence, sequence[1:]):
            counts[a][b] += weight
    return [[(count + 0.1) / (sum(row) + 0.1 * SIZE) for count in row] for row in counts]


def costs(own, every):
    """Each chance of a language, mixed with those of all, in quarters of a bit."""
    return [[min(255, round(-math.log2((1 - BORROWED) * own[a][b] + BORROWED * sum(l[a][b] for l in every) / len(every)) * 4))
             for b in range(SIZE)] for a in range(SIZE)]


# The packages whose lists the model is made from, recorded in the header by
# version, so that its check knows whether this machine's lists can make it.
SOURCE_PACKAGES = ["aspell-is", "dict-freedict-eng-fin", "wcatalan", "wdanish", "wdutch",
                   "wfrench", "witalian", "wngerman", "wnorwegian", "wportuguese", "wspanish",
                   "wswedish"]


def source_versions():
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\n",
                             *SOURCE_PACKAGES], capture_output=True, text=True)
    if listed.returncode != 0:
        sys.exit(f"the word lists are not all installed: {listed.stderr.strip()}")
    return ", ".join(listed.stdout.split("\n")[:-1])


def main():
    print("// How unlikely each letter is after another, for each language, in quarters")
    print("// of a bit: made by tools/language_model.py from Debian's word lists; do not")
    print("// edit. Entry [l][a][b] is letter b after letter a in language l; index 0 is")
    print("// the edge of a word, then the letters of model_letters.")
    print(f"// Made from: {source_versions()}.")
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
    every = [chances(words(), FUNCTION_WORDS[name]) for name, words in LANGUAGES]
    for (name, _), own in zip(LANGUAGES, every):
        print(f"    {{ // {name}")
        for row in costs(own, every):
            print("        {", end="")
            for at in range(0, SIZE, 16):
                print(("" if at == 0 else "\n         ") + " ".join(f"{c}," for c in row[at:at + 16]), end="")
            print("},")
        print("    },")
    print("};")


main()
