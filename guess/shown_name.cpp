/*
 * Makes a name printable in one pass: show_name copies ASCII from 20h to 7Eh and whole UTF-8
 * characters, which utf8_character_at measures, and escapes other bytes one at a time.
 */
#include "guess/shown_name.hpp"

namespace guess {
namespace {

// The length of the whole UTF-8 character that starts the text, or 0.
unsigned utf8_character_at(const unsigned char* text)
{
    const unsigned char first = text[0];
    const unsigned length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    // F5h and above got length 3 from the chain, so they need this test of their own.
    if (first >= 0xF5 || length == 0)
        return 0;
    // The second byte's range rules out overlong forms, surrogates and
    // values past U+10FFFF.
    const unsigned char second = text[1];
    const unsigned char low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    // The closing zero byte fails these range tests, so a character cut short is never read past
    // the name's end.
    for (unsigned i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

unsigned show_name(const char* name, char* out)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(name);
    unsigned length = 0;
    while (*text != 0) {
        const unsigned character = *text >= 0x80 ? utf8_character_at(text) : *text >= 0x20 && *text != 0x7F;
        for (unsigned i = 0; i < character; ++i)
            out[length++] = static_cast<char>(*text++);
        if (character == 0) {
            out[length++] = '\\';
            // Two, three and three bits: 1Bh gives 0, 3 and 3, shown as \033.
            out[length++] = static_cast<char>('0' + (*text >> 6));
            out[length++] = static_cast<char>('0' + (*text >> 3 & 7));
            out[length++] = static_cast<char>('0' + (*text & 7));
            ++text;
        }
    }
    out[length] = '\0';
    return length;
}

} // namespace guess
