#!/usr/bin/env python3
"""Writes tables/latin_letters.hpp: for each Latin letter with a diacritic, a
ligature or a stroke, the letters to write in its place when a set lacks it,
nearest first; the last is always plain ASCII. Which one a set takes is for
the tables to decide: this knows only Unicode.

    tools/latin_letters.py > tables/latin_letters.hpp
"""
import itertools
import re
import sys
import unicodedata

# The blocks of Latin letters that text of today carries.
BLOCKS = [(0x00C0, 0x024F), (0x1E00, 0x1EFF), (0xFB00, 0xFB06)]

# A mark that a set may lack, and the mark that readers take for it: the
# Hungarian double acute is written as the diaeresis where it cannot be had.
SIMILAR_MARKS = {"\u030B": "\u0308"}

# Letters that Unicode does not decompose, and their plain spelling.
PLAIN = {
    "Æ": "AE", "æ": "ae", "Œ": "OE", "œ": "oe", "Þ": "TH", "þ": "th",
    "Ð": "D", "ð": "d", "ß": "ss", "ẞ": "SS", "Ŋ": "N", "ŋ": "n",
    "ĸ": "k", "ı": "i", "ȷ": "j",
}

WITH = re.compile(r"LATIN (SMALL|CAPITAL) LETTER ([A-Z]) WITH ")


def is_mark(c):
    return unicodedata.category(c).startswith("M")


def ascii_of(text):
    """The text with its marks dropped and its letters made plain, or None."""
    out = ""
    for c in unicodedata.normalize("NFKD", text):
        if is_mark(c) or c == "\u00B7":
            continue
        if c == "\u02BC":
            c = "'"
        if c in PLAIN:
            c = PLAIN[c]
        elif ord(c) >= 0x80:
            m = WITH.match(unicodedata.name(c, ""))
            if not m:
                return None
            c = m.group(2) if m.group(1) == "CAPITAL" else m.group(2).lower()
        out += c
    if out and out.isascii() and all(c.isalpha() or c == "'" for c in out):
        return out
    return None


def single(text):
    composed = unicodedata.normalize("NFC", text)
    return composed if len(composed) == 1 else None


def choices_of(letter):
    """What may stand for the letter, nearest first, or None if it is none of
    ours to replace."""
    choices = []
    decomposed = unicodedata.normalize("NFD", letter)
    base, marks = decomposed[0], decomposed[1:]
    if len(decomposed) > 1 and all(is_mark(m) for m in marks):
        similar = "".join(SIMILAR_MARKS.get(m, m) for m in marks)
        if similar != marks:
            choices.append(single(base + similar))
        for kept in range(len(marks) - 1, 0, -1):
            for subset in itertools.combinations(marks, kept):
                choices.append(single(base + "".join(subset)))
        if not base.isascii():
            choices.append(base)
    else:
        compatible = unicodedata.normalize("NFKC", letter)
        if compatible != letter and all(unicodedata.category(c).startswith("L") for c in compatible):
            choices.append(compatible)
    plain = ascii_of(letter)
    if plain is None:
        return None
    choices.append(plain)
    unique = []
    for choice in choices:
        if choice and choice != letter and choice not in unique:
            unique.append(choice)
    return unique


def literal(text):
    return 'U"' + "".join(c if c.isascii() and c not in '"\\' else "\\u%04X" % ord(c)
                          for c in text) + '"'


def main():
    rows = []
    for first, last in BLOCKS:
        for code in range(first, last + 1):
            letter = chr(code)
            if not unicodedata.category(letter).startswith("L") or letter.isascii():
                continue
            choices = choices_of(letter)
            if choices:
                rows.append((code, letter, choices))
    out = sys.stdout
    out.write("// Made by tools/latin_letters.py from the decompositions of Unicode %s;\n"
              "// do not edit. For each Latin letter that is not plain ASCII, what may\n"
              "// be written in its place, nearest first, the last plain ASCII.\n"
              "#pragma once\n\n"
              '#include "tables/choices.hpp"\n\n'
              "inline constexpr Choices latin_letter_choices[] = {\n" % unicodedata.unidata_version)
    for code, letter, choices in rows:
        out.write("    {0x%04X, {%s}}, // %s\n" % (code, ", ".join(literal(c) for c in choices), letter))
    out.write("};\n")


if __name__ == "__main__":
    main()
