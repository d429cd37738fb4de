#!/usr/bin/env python3
"""Writes tables/other_sets.hpp: what each code is in the common 8-bit sets
that a file may be in besides the alternate set and the PC set, from Python's
own codecs, for altguess to read a file in each: Windows-1252 (which reads
ISO-8859-1 text alike), code page 850 and Mac Roman, and the sets of
central Europe and of Cyrillic, whose text must never be taken for either
of the two sets. A code that a set leaves undefined is U+FFFD.

    tools/other_sets.py > tables/other_sets.hpp
"""
import codecs

SETS = [
    ("windows_1252", "cp1252", "Windows-1252, whose letters from A0h are ISO-8859-1's"),
    ("cp850", "cp850", "code page 850, the PC set of western Europe"),
    ("mac_roman", "mac_roman", "Mac Roman"),
    ("windows_1250", "cp1250", "Windows-1250, of central Europe"),
    ("iso_8859_2", "iso8859_2", "ISO-8859-2, of central Europe"),
    ("cp852", "cp852", "code page 852, the PC set of central Europe"),
    ("koi8_r", "koi8_r", "KOI8-R, Russian"),
    ("windows_1251", "cp1251", "Windows-1251, Cyrillic"),
    ("cp866", "cp866", "code page 866, the PC set of Russia"),
    ("iso_8859_5", "iso8859_5", "ISO-8859-5, Cyrillic"),
]


def characters(codec):
    decode = codecs.getdecoder(codec)
    out = []
    for code in range(256):
        try:
            out.append(ord(decode(bytes([code]))[0]))
        except UnicodeDecodeError:
            out.append(0xFFFD)
    return out


def main():
    print("// What each code is in the other common 8-bit sets, as Unicode code points.")
    print("// Made by tools/other_sets.py from Python's codecs; do not edit.")
    print("#pragma once")
    for name, codec, words in SETS:
        print()
        print(f"// {words[0].upper()}{words[1:]}.")
        print(f"inline constexpr char32_t {name}_characters[256] = {{")
        codes = characters(codec)
        for row in range(0, 256, 16):
            print("    " + " ".join(f"0x{c:04X}," for c in codes[row:row + 16]))
        print("};")


main()
