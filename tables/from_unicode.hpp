// What a character of Unicode becomes in each set, for text written today:
// the set's own code where the set holds the character; else, for a character
// of the other set, the code that the program's table gives it; else the
// first spelling of the replacement tables that the set can write; else,
// outside them, the full stop. Made when compiled, from the characters of the
// sets and the tables.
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

// A set's characters, and the same in the order of the characters, each
// with its code, so that a character's code is found by a binary search.
struct SetIndex {
    const char32_t (&character)[256];
    HeldCharacter in_order[256];
};

constexpr SetIndex index_of(const char32_t (&set)[256])
{
    SetIndex index{set, {}};
    for (unsigned code = 0; code < 256; ++code) {
        unsigned at = code;
        for (; at > 0 && index.in_order[at - 1].character > set[code]; --at)
            index.in_order[at] = index.in_order[at - 1];
        index.in_order[at] = {set[code], static_cast<unsigned char>(code)};
    }
    return index;
}

constexpr int code_in(const SetIndex& set, char32_t character)
{
    unsigned first = 0, last = 256;
    while (first < last) {
        const unsigned middle = (first + last) / 2;
        if (set.in_order[middle].character < character)
            first = middle + 1;
        else
            last = middle;
    }
    return first < 256 && set.in_order[first].character == character ? set.in_order[first].code : -1;
}

constexpr unsigned length_of(const char32_t* text)
{
    unsigned length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

constexpr bool set_writes(const SetIndex& set, const char32_t* text)
{
    for (unsigned i = 0; text[i] != 0; ++i)
        if (code_in(set, text[i]) < 0)
            return false;
    return true;
}

// The first spelling of the entry that the set can write; none is null only
// where the entry has no spelling of plain ASCII, which the checks refuse.
constexpr const char32_t* chosen(const SetIndex& set, const Choices& entry)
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

// What the set is translated from: the other set, and the program's table
// from it into this one. A character of the other set that this set lacks is
// written as the table writes its code, so that text read from UTF-8 and text
// translated from the other set become the same bytes; only where the table
// writes the full stop for want of a counterpart, or a code that names no
// character here, do the replacement tables speak.
struct OtherSet {
    const char32_t (&character)[256];
    const TranslationTable& table;
};

namespace from_unicode {

constexpr bool places(const SetIndex& set, const OtherSet& other, unsigned code)
{
    const unsigned char written = other.table[static_cast<unsigned char>(code)];
    return code_in(set, other.character[code]) < 0 &&
           (written != full_stop || other.character[code] == U'.') && !is_unnamed(set.character[written]);
}

} // namespace from_unicode

// The characters of the other set that the table places in this one, in
// order, each with the code written; the rest of the list holds no character.
struct Placed {
    static constexpr char32_t none = 0xFFFFFFFF;
    unsigned count;
    HeldCharacter entry[256];
};

constexpr Placed placed_by(const from_unicode::SetIndex& set, const OtherSet& other)
{
    Placed placed{};
    const from_unicode::SetIndex others = from_unicode::index_of(other.character);
    for (const HeldCharacter& held : others.in_order)
        if (from_unicode::places(set, other, held.code))
            placed.entry[placed.count++] = {held.character, other.table[held.code]};
    for (unsigned i = placed.count; i < 256; ++i)
        placed.entry[i] = {Placed::none, 0};
    return placed;
}

constexpr unsigned replacement_count(const from_unicode::SetIndex& set, const Placed& placed)
{
    unsigned count = placed.count;
    for (const Choices& entry : all_choices.entry)
        count += from_unicode::code_in(set, entry.character) < 0 && entry_for(placed.entry, entry.character) == nullptr;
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
constexpr SetEncoder<Count, HighCount> encoder_for(const from_unicode::SetIndex& set, const Placed& placed)
{
    SetEncoder<Count, HighCount> encoder{};
    for (unsigned short& entry : encoder.low)
        entry = SetEncoder<Count, HighCount>::lacking;
    // The characters from U+0100 in order, after those below it.
    unsigned high = 0;
    for (const HeldCharacter& held : set.in_order)
        if (held.character < 0x100)
            encoder.low[held.character] = held.code;
        else
            encoder.high[high++] = held;
    // The replacements in the order of their characters: the other set's
    // characters that the table places, merged with the entries of the
    // replacement tables for the others.
    unsigned count = 0;
    const HeldCharacter* next = placed.entry;
    for (const Choices& entry : all_choices.entry) {
        for (; next->character < entry.character; ++next)
            encoder.replacement[count++] = {next->character, 1, {next->code}};
        if (next->character == entry.character || from_unicode::code_in(set, entry.character) >= 0)
            continue;
        Replacement& replacement = encoder.replacement[count++];
        replacement.character = entry.character;
        const char32_t* spelling = from_unicode::chosen(set, entry);
        for (unsigned i = 0; spelling[i] != 0; ++i)
            replacement.code[replacement.length++] = static_cast<unsigned char>(from_unicode::code_in(set, spelling[i]));
    }
    for (; next->character != Placed::none; ++next)
        encoder.replacement[count++] = {next->character, 1, {next->code}};
    return encoder;
}

inline constexpr OtherSet from_pc = {pc_text_characters.character, pc_to_alt_table};
inline constexpr OtherSet from_alternate = {alternate_characters, alt_to_pc_table};
inline constexpr from_unicode::SetIndex alternate_index = from_unicode::index_of(alternate_characters);
inline constexpr from_unicode::SetIndex pc_text_index = from_unicode::index_of(pc_text_characters.character);
inline constexpr Placed placed_into_alternate = placed_by(alternate_index, from_pc);
inline constexpr Placed placed_into_pc = placed_by(pc_text_index, from_alternate);
inline constexpr auto into_alternate =
    encoder_for<replacement_count(alternate_index, placed_into_alternate), high_count(alternate_characters)>(
        alternate_index, placed_into_alternate);
inline constexpr auto into_pc =
    encoder_for<replacement_count(pc_text_index, placed_into_pc), high_count(pc_text_characters.character)>(
        pc_text_index, placed_into_pc);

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
            if (last[i] >= 0x80 || last[i] < 0x20)
                return false;
    }
    return true;
}
static_assert(every_entry_ends_in_ascii());

// Each character of a set becomes its own code, and no character of a set has
// a replacement in it; every replacement is the code written for a character
// that the table places, or else is written in the set's own codes of the
// spelling chosen.
template <unsigned Count, unsigned HighCount>
constexpr bool writes_exactly(const SetEncoder<Count, HighCount>& encoder, const SetIndex& index,
                              const Placed& placed)
{
    const char32_t (&set)[256] = index.character;
    for (unsigned code = 0; code < 256; ++code)
        if (encoder.code(set[code]) != static_cast<int>(code) || encoder.replacement_for(set[code]) != nullptr)
            return false;
    for (const Replacement& replacement : encoder.replacement) {
        if (encoder.code(replacement.character) >= 0 || encoder.replacement_for(replacement.character) != &replacement)
            return false;
        if (const HeldCharacter* other = entry_for(placed.entry, replacement.character)) {
            if (replacement.length != 1 || replacement.code[0] != other->code)
                return false;
            continue;
        }
        const Choices* entry = entry_for(all_choices.entry, replacement.character);
        if (entry == nullptr)
            return false;
        const char32_t* spelling = chosen(index, *entry);
        if (length_of(spelling) != replacement.length)
            return false;
        for (unsigned i = 0; i < replacement.length; ++i)
            if (set[replacement.code[i]] != spelling[i])
                return false;
    }
    return true;
}
static_assert(writes_exactly(into_alternate, alternate_index, placed_into_alternate));
static_assert(writes_exactly(into_pc, pc_text_index, placed_into_pc));

// One answer for each character, by any road: each character of the other set
// that this set lacks is written from UTF-8 as the program's table writes its
// code, wherever the table gives it a counterpart (anything but the full
// stop, and a code that names a character). A character that both sets hold
// keeps its own code (pctoalt writes the PC's ■, FEh, as ABh, not as the
// alternate set's ■ at FCh).
template <unsigned Count, unsigned HighCount>
constexpr bool agrees_with_table(const SetEncoder<Count, HighCount>& encoder, const char32_t (&set)[256],
                                 const OtherSet& other)
{
    for (unsigned code = 0; code < 256; ++code) {
        const unsigned char written = other.table[static_cast<unsigned char>(code)];
        if ((written == full_stop && other.character[code] != U'.') || is_unnamed(set[written]))
            continue;
        const Replacement& replaced = encoder.written_for(other.character[code]);
        if (encoder.code(other.character[code]) < 0 && (replaced.length != 1 || replaced.code[0] != written))
            return false;
    }
    return true;
}
static_assert(agrees_with_table(into_alternate, alternate_characters, from_pc));
static_assert(agrees_with_table(into_pc, pc_text_characters.character, from_alternate));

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
