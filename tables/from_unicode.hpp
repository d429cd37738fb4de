// What a character of Unicode becomes in each set, for text written today:
// the set's own code where the set holds the character; else the first
// spelling of the replacement tables that the set can write; else, outside
// them, the full stop. Made when compiled, from the characters of the sets.
#pragma once

#include "tables/characters.hpp"
#include "tables/latin_letters.hpp"
#include "tables/replacements.hpp"

// The PC set as text: a file's control codes are controls (a line end is a
// line end, not ◙), but for 14h and 15h, which alttopc writes for ¶ and §.
struct CharacterSet {
    char32_t character[256];
};

constexpr CharacterSet pc_as_text()
{
    CharacterSet set{};
    for (unsigned code = 0; code < 256; ++code) {
        const bool control = (code < 0x20 && code != 0x14 && code != 0x15) || code == 0x7F;
        set.character[code] = control ? static_cast<char32_t>(code) : pc_characters[code];
    }
    return set;
}
inline constexpr CharacterSet pc_text_characters = pc_as_text();
static_assert(character_checks::one_to_one(pc_text_characters.character));

inline constexpr unsigned char full_stop = 0x2E;

// What a character that a set lacks becomes: up to three codes, or none.
struct Replacement {
    char32_t character;
    unsigned char length;
    unsigned char code[3];
};

struct HeldCharacter {
    char32_t character;
    unsigned char code;
};

namespace from_unicode {

constexpr unsigned char_count = sizeof latin_letter_choices / sizeof latin_letter_choices[0] +
                                sizeof sign_choices / sizeof sign_choices[0];

// The two replacement tables as one, in the order of the characters.
struct AllChoices {
    Choices entry[char_count];
};

template <unsigned N>
constexpr bool ascending(const Choices (&choices)[N])
{
    for (unsigned i = 1; i < N; ++i)
        if (choices[i - 1].character >= choices[i].character)
            return false;
    return true;
}
static_assert(ascending(latin_letter_choices) && ascending(sign_choices));

constexpr AllChoices merged()
{
    AllChoices all{};
    const unsigned letters = sizeof latin_letter_choices / sizeof latin_letter_choices[0];
    const unsigned signs = sizeof sign_choices / sizeof sign_choices[0];
    unsigned l = 0, s = 0;
    for (Choices& entry : all.entry)
        entry = s == signs || (l < letters && latin_letter_choices[l].character < sign_choices[s].character)
                    ? latin_letter_choices[l++]
                    : sign_choices[s++];
    return all;
}

constexpr int code_in(const char32_t (&set)[256], char32_t character)
{
    for (unsigned code = 0; code < 256; ++code)
        if (set[code] == character)
            return static_cast<int>(code);
    return -1;
}

constexpr unsigned length_of(const char32_t* text)
{
    unsigned length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

constexpr bool set_writes(const char32_t (&set)[256], const char32_t* text)
{
    for (unsigned i = 0; text[i] != 0; ++i)
        if (code_in(set, text[i]) < 0)
            return false;
    return true;
}

// The first spelling of the entry that the set can write; none is null only
// where the entry has no spelling of plain ASCII, which the checks refuse.
constexpr const char32_t* chosen(const char32_t (&set)[256], const Choices& entry)
{
    for (const char32_t* spelling : entry.choice)
        if (spelling != nullptr && set_writes(set, spelling))
            return spelling;
    return nullptr;
}

} // namespace from_unicode

inline constexpr from_unicode::AllChoices all_choices = from_unicode::merged();
// The binary searches below find an entry only in a list in order.
static_assert(from_unicode::ascending(all_choices.entry));

constexpr unsigned replacement_count(const char32_t (&set)[256])
{
    unsigned count = 0;
    for (const Choices& entry : all_choices.entry)
        count += from_unicode::code_in(set, entry.character) < 0;
    return count;
}

// The entry for a character in entries ordered by character, or null.
template <class Entry, unsigned N>
constexpr const Entry* entry_for(const Entry (&entries)[N], char32_t character)
{
    unsigned first = 0, last = N;
    while (first < last) {
        const unsigned middle = (first + last) / 2;
        if (entries[middle].character < character)
            first = middle + 1;
        else
            last = middle;
    }
    return first < N && entries[first].character == character ? &entries[first] : nullptr;
}

constexpr unsigned high_count(const char32_t (&set)[256])
{
    unsigned count = 0;
    for (unsigned code = 0; code < 256; ++code)
        count += set[code] >= 0x100;
    return count;
}

// Every character of Unicode, as one set writes it.
template <unsigned Count, unsigned HighCount>
struct SetEncoder {
    // U+0000-U+00FF: the set's code, or `lacking`.
    static constexpr unsigned short lacking = 0xFFFF;
    unsigned short low[256];
    // The set's characters from U+0100, in order.
    HeldCharacter high[HighCount];
    Replacement replacement[Count];

    // The set's code for the character, or -1 when the set lacks it.
    constexpr int code(char32_t character) const
    {
        if (character < 0x100)
            return low[character] == lacking ? -1 : low[character];
        const HeldCharacter* held = entry_for(high, character);
        return held != nullptr ? held->code : -1;
    }

    // What stands for a character the set lacks, or null: the full stop then.
    constexpr const Replacement* replacement_for(char32_t character) const
    {
        return entry_for(replacement, character);
    }

    // What is written for a character the set lacks: its replacement, or the
    // full stop where the table has none.
    constexpr const Replacement& written_for(char32_t character) const
    {
        const Replacement* found = replacement_for(character);
        return found != nullptr ? *found : full_stop_written;
    }

    static constexpr Replacement full_stop_written = {0, 1, {full_stop}};
};

template <unsigned Count, unsigned HighCount>
constexpr SetEncoder<Count, HighCount> encoder_for(const char32_t (&set)[256])
{
    SetEncoder<Count, HighCount> encoder{};
    for (unsigned short& entry : encoder.low)
        entry = SetEncoder<Count, HighCount>::lacking;
    for (unsigned code = 0; code < 256; ++code)
        if (set[code] < 0x100)
            encoder.low[set[code]] = static_cast<unsigned short>(code);
    // The characters from U+0100 in order: picked smallest first.
    char32_t last = 0xFF;
    for (unsigned high = 0;; ++high) {
        int next = -1;
        for (unsigned code = 0; code < 256; ++code)
            if (set[code] > last && (next < 0 || set[code] < set[next]))
                next = static_cast<int>(code);
        if (next < 0)
            break;
        last = set[next];
        encoder.high[high] = {set[next], static_cast<unsigned char>(next)};
    }
    unsigned count = 0;
    for (const Choices& entry : all_choices.entry) {
        if (from_unicode::code_in(set, entry.character) >= 0)
            continue;
        Replacement& replacement = encoder.replacement[count++];
        replacement.character = entry.character;
        const char32_t* spelling = from_unicode::chosen(set, entry);
        for (unsigned i = 0; spelling[i] != 0; ++i)
            replacement.code[replacement.length++] = static_cast<unsigned char>(from_unicode::code_in(set, spelling[i]));
    }
    return encoder;
}

inline constexpr auto into_alternate =
    encoder_for<replacement_count(alternate_characters), high_count(alternate_characters)>(alternate_characters);
inline constexpr auto into_pc =
    encoder_for<replacement_count(pc_text_characters.character), high_count(pc_text_characters.character)>(
        pc_text_characters.character);

namespace from_unicode_checks {

using namespace from_unicode;

// Every entry has a last spelling of plain ASCII, which both sets write, and
// no spelling is longer than three characters.
constexpr bool every_entry_ends_in_ascii()
{
    for (const Choices& entry : all_choices.entry) {
        const char32_t* last = nullptr;
        for (const char32_t* spelling : entry.choice)
            if (spelling != nullptr) {
                if (length_of(spelling) > 3)
                    return false;
                last = spelling;
            }
        if (last == nullptr)
            return false;
        for (unsigned i = 0; last[i] != 0; ++i)
            if (last[i] >= 0x80 || (last[i] < 0x20 && last[i] != 0))
                return false;
    }
    return true;
}
static_assert(every_entry_ends_in_ascii());

// Each character of a set becomes its own code, and no character of a set has
// a replacement in it; every replacement is written in the set's own codes
// of the spelling chosen.
template <unsigned Count, unsigned HighCount>
constexpr bool writes_exactly(const SetEncoder<Count, HighCount>& encoder, const char32_t (&set)[256])
{
    for (unsigned code = 0; code < 256; ++code)
        if (encoder.code(set[code]) != static_cast<int>(code) || encoder.replacement_for(set[code]) != nullptr)
            return false;
    for (const Replacement& replacement : encoder.replacement) {
        const Choices* entry = entry_for(all_choices.entry, replacement.character);
        if (encoder.code(replacement.character) >= 0 || entry == nullptr ||
            encoder.replacement_for(replacement.character) != &replacement)
            return false;
        const char32_t* spelling = chosen(set, *entry);
        if (length_of(spelling) != replacement.length)
            return false;
        for (unsigned i = 0; i < replacement.length; ++i)
            if (set[replacement.code[i]] != spelling[i])
                return false;
    }
    return true;
}
static_assert(writes_exactly(into_alternate, alternate_characters));
static_assert(writes_exactly(into_pc, pc_text_characters.character));

// Text in ASCII comes through both sets as it is, but for 14h and 15h, which
// the PC set as text holds as ¶ and §.
constexpr bool keeps_ascii()
{
    for (char32_t c = 0; c < 0x80; ++c)
        if (into_alternate.code(c) != static_cast<int>(c) ||
            (c != 0x14 && c != 0x15 && into_pc.code(c) != static_cast<int>(c)))
            return false;
    return true;
}
static_assert(keeps_ascii());

} // namespace from_unicode_checks
