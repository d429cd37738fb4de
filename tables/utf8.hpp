// A character of the sets in UTF-8. Every character of both sets lies below
// U+10000, so three bytes at most.
#pragma once

#include "tables/from_unicode.hpp"

// A fourth byte, always 0, so that the bytes may be copied as one word.
struct Utf8Of {
    unsigned char length;
    unsigned char byte[4];
};

constexpr Utf8Of utf8_of(char32_t c)
{
    Utf8Of utf8{};
    if (c < 0x80) {
        utf8.byte[utf8.length++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        utf8.byte[utf8.length++] = static_cast<unsigned char>(0xC0 | c >> 6);
        utf8.byte[utf8.length++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        utf8.byte[utf8.length++] = static_cast<unsigned char>(0xE0 | c >> 12);
        utf8.byte[utf8.length++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        utf8.byte[utf8.length++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

static_assert(utf8_of(U'A').length == 1 && utf8_of(U'é').byte[0] == 0xC3 &&
              utf8_of(U'é').byte[1] == 0xA9 && utf8_of(U'─').length == 3 &&
              utf8_of(U'─').byte[0] == 0xE2 && utf8_of(U'─').byte[1] == 0x94 &&
              utf8_of(U'─').byte[2] == 0x80);

// Each code of a set as UTF-8: its length and its bytes, stored four at a time.
struct Utf8Table {
    Utf8Of code[256];
};

constexpr Utf8Table utf8_table(const char32_t (&set)[256])
{
    Utf8Table table{};
    for (unsigned code = 0; code < 256; ++code)
        table.code[code] = utf8_of(set[code]);
    return table;
}

constexpr bool below_u10000(const char32_t (&set)[256])
{
    for (char32_t c : set)
        if (c >= 0x10000)
            return false;
    return true;
}
static_assert(below_u10000(alternate_characters) && below_u10000(pc_text_characters.character),
              "every character of both sets is three bytes of UTF-8 at most");

// The two sets as text: the PC set's codes below 20h are control codes.
inline constexpr Utf8Table alternate_utf8 = utf8_table(alternate_characters);
inline constexpr Utf8Table pc_utf8 = utf8_table(pc_text_characters.character);
