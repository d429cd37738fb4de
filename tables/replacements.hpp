// What text written today carries beyond the letters, and what stands for it
// where a set lacks it: quotation marks, dashes, spaces, signs. Letters with
// diacritics and ligatures are in tables/latin_letters.hpp, made from Unicode.
#pragma once

#include "tables/choices.hpp"

inline constexpr Choices sign_choices[] = {
    {0x00A0, {U" "}},   // no-break space
    {0x00A6, {U"|"}},   // broken bar
    {0x00A8, {U"\""}},  // diaeresis
    {0x00A9, {U"(C)"}}, // copyright sign
    {0x00AB, {U"\""}},  // left guillemet
    {0x00AD, {U""}},    // soft hyphen
    {0x00AE, {U"(R)"}}, // registered sign
    {0x00AF, {U"-"}},   // macron
    {0x00B2, {U"2"}},   // superscript two
    {0x00B3, {U"3"}},   // superscript three
    {0x00B4, {U"'"}},   // acute accent
    {0x00B5, {U"u"}},   // micro sign
    {0x00B7, {U"*"}},   // middle dot
    {0x00B8, {U","}},   // cedilla
    {0x00B9, {U"1"}},   // superscript one
    {0x00BB, {U"\""}},  // right guillemet
    {0x00BE, {U"3/4"}}, // three quarters
    {0x00D7, {U"x"}},   // multiplication sign
    {0x00F7, {U"/"}},   // division sign
    {0x02BC, {U"'"}},   // modifier letter apostrophe
    {0x02C6, {U"^"}},   // circumflex accent
    {0x02CB, {U"`"}},   // grave accent
    {0x02DC, {U"~"}},   // small tilde
    {0x2000, {U" "}},   // en quad
    {0x2001, {U" "}},   // em quad
    {0x2002, {U" "}},   // en space
    {0x2003, {U" "}},   // em space
    {0x2004, {U" "}},   // three-per-em space
    {0x2005, {U" "}},   // four-per-em space
    {0x2006, {U" "}},   // six-per-em space
    {0x2007, {U" "}},   // figure space
    {0x2008, {U" "}},   // punctuation space
    {0x2009, {U" "}},   // thin space
    {0x200A, {U" "}},   // hair space
    {0x200B, {U""}},    // zero width space
    {0x200C, {U""}},    // zero width non-joiner
    {0x200D, {U""}},    // zero width joiner
    {0x2010, {U"-"}},   // hyphen
    {0x2011, {U"-"}},   // non-breaking hyphen
    {0x2012, {U"-"}},   // figure dash
    {0x2013, {U"-"}},   // en dash
    {0x2014, {U"-"}},   // em dash
    {0x2015, {U"-"}},   // horizontal bar
    {0x2018, {U"'"}},   // left single quotation mark
    {0x2019, {U"'"}},   // right single quotation mark, apostrophe
    {0x201A, {U"'"}},   // single low-9 quotation mark
    {0x201B, {U"'"}},   // single high-reversed-9 quotation mark
    {0x201C, {U"\""}},  // left double quotation mark
    {0x201D, {U"\""}},  // right double quotation mark
    {0x201E, {U"\""}},  // double low-9 quotation mark
    {0x201F, {U"\""}},  // double high-reversed-9 quotation mark
    {0x2020, {U"+"}},   // dagger
    {0x2022, {U"*"}},   // bullet
    {0x2026, {U"..."}}, // horizontal ellipsis
    {0x202F, {U" "}},   // narrow no-break space
    {0x2032, {U"'"}},   // prime
    {0x2033, {U"\""}},  // double prime
    {0x2039, {U"<"}},   // single left-pointing angle quotation mark
    {0x203A, {U">"}},   // single right-pointing angle quotation mark
    {0x2044, {U"/"}},   // fraction slash
    {0x205F, {U" "}},   // medium mathematical space
    {0x2060, {U""}},    // word joiner
    {0x20A4, {U"\u00A3", U"L"}}, // lira sign
    {0x20A7, {U"Pts"}}, // peseta sign
    {0x20AC, {U"EUR"}}, // euro sign
    {0x2122, {U"TM"}},  // trade mark sign
    {0x2212, {U"-"}},   // minus sign
    {0x2219, {U"*"}},   // bullet operator
    {0x3000, {U" "}},   // ideographic space
    {0xFEFF, {U""}},    // zero width no-break space, the byte-order mark
};
