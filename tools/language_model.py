#!/usr/bin/env python3
"""Writes guess/language_model.hpp: for each language that the 8-bit sets
were made for, how unlikely each letter is after each other letter, or at
the start or end of a word, in quarters of a bit, counted over the words of
Debian's word lists (each word once) and over the words that prose is full
of, written here, and mixed with a little of the other languages. altguess
reads a file in each set and weighs what the letters would be.

    tools/language_model.py > guess/language_model.hpp

The lists: wfrench, wngerman, wspanish, wportuguese, witalian, wcatalan,
wdutch, wswedish, wdanish, wnorwegian, wpolish, aspell-is (Icelandic),
aspell-ru, aspell-cs and aspell-hu (Russian, Czech and Hungarian, the words
of their dictionaries) and dict-freedict-eng-fin (Finnish, the translations
of its entries), installed in /usr/share.

Each language keeps a table of its own letters only (those that make one
letter in 5 000 of its words, at least): the letters it does not use share
one place in it, which costs what they cost on average. So the model of
sixteen languages and 111 letters stays smaller than a table of every
letter for each.
"""
import collections
import gzip
import math
import re
import subprocess
import sys
from pathlib import Path

DICT = Path("/usr/share/dict")

# The letters that the model knows, in lower case, after the word's edge.
LETTERS = "abcdefghijklmnopqrstuvwxyz" + "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿßœ" + \
    "ąćęłńśźżčďěňřšťůžőű" + "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
INDEX = {c: i + 1 for i, c in enumerate(LETTERS)}
EDGE = 0
SIZE = len(LETTERS) + 1


def dict_words(*names):
    def read():
        for name in names:
            path = DICT / name
            if path.exists():
                data = path.read_bytes()
                # Some lists are in ISO-8859-1.
                try:
                    return data.decode("utf-8").split()
                except UnicodeDecodeError:
                    return data.decode("iso-8859-1").split()
        sys.exit(f"no word list among {names} in {DICT}")
    return read


def aspell_words(language):
    def read():
        dump = subprocess.run(["aspell", "-d", language, "dump", "master"], capture_output=True, check=True)
        # Some dictionaries give each word's affix flags after a slash.
        return [word.split("/")[0] for word in dump.stdout.decode("utf-8", "replace").split()]
    return read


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
    "Russian": "и в не на я что он с как а то все она так его но да ты к у же вы за бы по только ее мне было "
               "вот от меня еще нет о из ему теперь когда даже ну ли если уже или ни быть был до вас опять "
               "вам ведь там потом себя ничего ей может они тут где есть надо для мы тебя их чем была сам "
               "без чего раз тоже себе под будет тогда кто этот того потому этого какой здесь этом один "
               "почти мой тем чтобы сейчас были можно при два об другой после над больше тот через эти нас "
               "про всего них много три эту моя хорошо свою этой перед лучше том нельзя такой им более "
               "всегда конечно между файл файла файлов ещё всё её",
    "Polish": "w i na z się nie do to że jest o jak a co ale po tak za od przez dla czy już go jego tym który "
              "która które są był była było może być ich jej także tylko oraz tego tej też jako przy lub "
              "bardzo gdy jeszcze kiedy można będzie został roku pod tu sobie bez mnie ten nawet więc ze we "
              "mu nic teraz gdzie źle później również każdy żeby siebie wszystko ją plik pliku plików",
    "Czech": "a v se na je že s z o do to i jako k by ve pro jsou ale za po jeho který která které není byl "
             "byla bylo jak tak už jen nebo také si ke od když jsem jsme bude při co mezi než podle před tím "
             "až může tento této toho však již ještě velmi své jejich aby během mě mít řekl něco další dnes "
             "teď více všechny proč soubor souboru souborů",
    "Hungarian": "a az és hogy nem is egy meg van ez de el volt csak mint már még ha sem ki mi be le azt ezt "
                 "pedig vagy lesz kell után között által minden nagyon így úgy most itt ott amely aki ami "
                 "lehet több két év első szerint során ő ők én te nagy jó új ezért mert akkor majd fájl "
                 "fájlt fájlok nincs ezen való",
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
    ("Icelandic", aspell_words("is")),
    ("Finnish", finnish),
    ("Polish", dict_words("polish")),
    ("Czech", aspell_words("cs")),
    ("Hungarian", aspell_words("hu")),
    ("Russian", aspell_words("ru")),
]
# The part of the world that sets were made for, of each language.
REGIONS = {"Polish": "central_europe", "Czech": "central_europe", "Hungarian": "central_europe",
           "Russian": "cyrillic"}


# A text in one language carries names and words of the others: each
# language's chances are mixed with this share of the chances of them all,
# so that a letter it never uses costs much, but not without bound.
BORROWED = 1 / 16


def chances(words, frequent):
    """For each letter (or the edge), the chance of each that follows, and how
    often each letter stands in the language's words."""
    counts = [[0] * SIZE for _ in range(SIZE)]
    listed = set(words)
    ranks = frequent.split()
    assert len(set(ranks)) == len(ranks), "a word written twice among the frequent ones"
    zipf = sum(1 / r for r in range(1, len(ranks) + 1))
    # The listed words each once, all pairs counted at once: a space stands
    # for the edge of a word.
    known = re.findall(f"^[{LETTERS}]+$", "\n".join(listed).lower(), re.M)
    text = " " + " ".join(known) + " "
    for (a, b), times in collections.Counter(zip(text, text[1:])).items():
        counts[INDEX.get(a, EDGE)][INDEX.get(b, EDGE)] += times
    for r, word in enumerate(ranks, 1):
        word = word.lower()
        if word and all(c in INDEX for c in word):
            sequence = [EDGE] + [INDEX[c] for c in word] + [EDGE]
            for a, b in zip(sequence, sequence[1:]):
                counts[a][b] += len(listed) / (zipf * r)
    letters = [sum(row[b] for row in counts) for b in range(SIZE)]
    return [[(count + 0.1) / (sum(row) + 0.1 * SIZE) for count in row] for row in counts], letters


# A letter is a language's own when it makes this share of its letters.
OWN_SHARE = 1 / 5000


def own_letters(letters, share=OWN_SHARE):
    """The indexes of the letters that a language uses, in the model's order."""
    total = sum(letters[1:])
    return [i for i in range(1, SIZE) if letters[i] >= share * total]


# A language's text is written in a set only where the set holds the letters
# beyond ASCII that make this share of its letters, at least: the PC set was
# not made for Portuguese, whose ã it lacks, nor Polish.
CORE_SHARE = 1 / 1000


def costs(own, mean, letters):
    """Each chance of a language, mixed with the mean of all, in quarters of
    a bit, over the edge, its own letters and, last, those it does not use,
    which each cost their chances' mean."""
    mixed = [[(1 - BORROWED) * own[a][b] + BORROWED * mean[a][b] for b in range(SIZE)] for a in range(SIZE)]
    places = [EDGE, *letters]
    others = [i for i in range(1, SIZE) if i not in letters]
    rows = [mixed[a] for a in places] + [[sum(mixed[a][b] for a in others) / len(others) for b in range(SIZE)]]
    table = [[row[b] for b in places] + [sum(row[b] for b in others) / len(others)] for row in rows]
    return [[min(255, round(-math.log2(chance) * 4)) for chance in row] for row in table]


# The packages whose lists the model is made from, recorded in the header by
# version, so that its check knows whether this machine's lists can make it.
SOURCE_PACKAGES = ["aspell-cs", "aspell-hu", "aspell-is", "aspell-ru", "dict-freedict-eng-fin",
                   "wcatalan", "wdanish", "wdutch", "wfrench", "witalian", "wngerman", "wnorwegian",
                   "wpolish", "wportuguese", "wspanish", "wswedish"]


def source_versions():
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\n",
                             *SOURCE_PACKAGES], capture_output=True, text=True)
    if listed.returncode != 0:
        sys.exit(f"the word lists are not all installed: {listed.stderr.strip()}")
    return ", ".join(listed.stdout.split("\n")[:-1])


def main():
    print("// How unlikely each letter is after another, for each language, in quarters")
    print("// of a bit: made by tools/language_model.py from Debian's word lists; do not")
    print("// edit. A language's table holds the edge of a word (0), its own letters,")
    print("// and last one place for the letters it does not use: entry [a][b] of it,")
    print("// at language_costs_start[l], is letter b after letter a, where")
    print("// language_letter[l] gives each letter's place by its index in the model")
    print("// (0 the edge, then the letters of model_letters).")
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
    print("// The part of the world that sets were made for, of each language.")
    print("enum Region : unsigned char { western_europe, central_europe, cyrillic };")
    print("inline constexpr Region language_region[model_language_count] = {")
    print("    " + " ".join(f"{REGIONS.get(name, 'western_europe')}," for name, _ in LANGUAGES))
    print("};")

    lists = [(name, words(), FUNCTION_WORDS[name]) for name, words in LANGUAGES]
    counted = [chances(words, frequent) for _, words, frequent in lists]
    every = [chance for chance, _ in counted]
    mean = [[sum(l[a][b] for l in every) / len(every) for b in range(SIZE)] for a in range(SIZE)]
    tables, places, start = [], [], 0
    for (name, _, _), (own, used) in zip(lists, counted):
        letters = own_letters(used)
        place = {EDGE: 0, **{letter: n + 1 for n, letter in enumerate(letters)}}
        places.append([place.get(i, len(letters) + 1) for i in range(SIZE)])
        tables.append((name, start, len(letters) + 2, costs(own, mean, letters)))
        start += (len(letters) + 2) ** 2
    print()
    print("inline constexpr unsigned char language_letter[model_language_count][model_size] = {")
    for (name, _, _, _), place in zip(tables, places):
        print(f"    {{ // {name}")
        for at in range(0, SIZE, 32):
            print("        " + " ".join(f"{p}," for p in place[at:at + 32]))
        print("    },")
    print("};")
    print()
    print("// The letters beyond ASCII without which a set cannot hold a language's text.")
    print("inline constexpr const char32_t* language_core_letters[model_language_count] = {")
    for (name, _, _), (_, used) in zip(lists, counted):
        core = "".join(LETTERS[i - 1] for i in own_letters(used, CORE_SHARE) if ord(LETTERS[i - 1]) > 0x7F)
        print(f'    U"{core}", // {name}')
    print("};")
    print()
    print("// Each language's table is this many places wide.")
    print("inline constexpr unsigned language_width[model_language_count] = {")
    print("    " + " ".join(f"{width}," for _, _, width, _ in tables))
    print("};")
    print("inline constexpr unsigned language_costs_start[model_language_count] = {")
    print("    " + " ".join(f"{begin}," for _, begin, _, _ in tables))
    print("};")
    print()
    print(f"inline constexpr unsigned char language_costs[{start}] = {{")
    for name, _, _, table in tables:
        print(f"    // {name}")
        for row in table:
            for at in range(0, len(row), 32):
                print("    " + " ".join(f"{c}," for c in row[at:at + 32]))
    print("};")


main()
