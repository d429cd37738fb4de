// UTF-8 text into one of the two sets, block by block as the page reads a
// file: a character that a block ends inside of is finished by the next; a
// leading byte-order mark is dropped; each character the set holds becomes
// its code, every other what the replacement table says (the full stop
// outside it), and each replaced character is counted for the page's report.
// Text that is not UTF-8 stops the reading at its first bad byte.
#pragma once

#include "tables/from_unicode.hpp"

namespace text {

// The characters replaced, in the order first met, with their counts; past
// `distinct_room` different ones, only a count of the rest.
struct ReplacedCharacter {
    char32_t character;
    unsigned count;
};

// The top bit of each byte of the word that is not printable ASCII (20h to
// 7Fh): its own top bit, or one that subtracting 20h borrows from a byte
// below 20h. A borrow runs on into the bytes above, so only the lowest bit
// set is sure to be a byte's own: enough to find where a run ends.
constexpr unsigned long long not_printable_ascii(unsigned long long word)
{
    constexpr unsigned long long ones = 0x0101010101010101ull;
    return (word | ((word - 0x20 * ones) & ~word)) & 0x80 * ones;
}
static_assert(not_printable_ascii(0x7F20'4142'4344'4546ull) == 0 &&
              __builtin_ctzll(not_printable_ascii(0x2020'2020'2020'201Full)) / 8 == 0 &&
              __builtin_ctzll(not_printable_ascii(0x8020'2020'2020'2020ull)) / 8 == 7 &&
              __builtin_ctzll(not_printable_ascii(0x2020'2000'2080'2020ull)) / 8 == 2);

// What lets `copy_ascii` copy printable ASCII as it stands.
template <unsigned Count, unsigned HighCount>
constexpr bool ascii_is_itself(const SetEncoder<Count, HighCount>& set)
{
    for (char32_t c = 0x20; c < 0x80; ++c)
        if (set.code(c) != static_cast<int>(c))
            return false;
    return true;
}
static_assert(ascii_is_itself(into_pc) && ascii_is_itself(into_alternate));

class Utf8Reader {
public:
    static constexpr unsigned distinct_room = 1024;
    // The most that one byte read can make: © (two bytes) becomes (C).
    static constexpr unsigned growth = 2;

    void start(bool to_pc)
    {
        *this = Utf8Reader{};
        to_pc_ = to_pc;
    }

    // Takes `count` bytes and writes what they make to `out`, which holds at
    // least `growth * count + 4` bytes; with `last`, the file ends after
    // them. Returns the bytes written, or -1 when the text is not UTF-8
    // (`bad_offset` then says where in the file).
    int read(const unsigned char* in, unsigned count, bool last, unsigned char* out)
    {
        return to_pc_ ? read_into(into_pc, in, count, last, out)
                      : read_into(into_alternate, in, count, last, out);
    }

    double bad_offset() const { return static_cast<double>(bad_offset_); }
    unsigned distinct() const { return distinct_; }
    const ReplacedCharacter* replaced() const { return replaced_; }
    unsigned others() const { return others_; }

private:
    template <unsigned Count, unsigned HighCount>
    int read_into(const SetEncoder<Count, HighCount>& set, const unsigned char* in, unsigned count, bool last,
                  unsigned char* out)
    {
        unsigned char* const out_start = out;
        unsigned i = 0;
        while (i < count) {
            // Between characters, the common cases the short way.
            if (needed_ == 0 && started_) {
                const unsigned run = copy_ascii(in + i, count - i, out);
                i += run;
                out += run;
                if (i == count)
                    break;
                const unsigned taken = take_whole_character(set, in + i, count - i, out);
                if (taken != 0) {
                    i += taken;
                    continue;
                }
            }
            if (!take_byte(set, in[i], offset_ + i, out))
                return bad(sequence_start_);
            ++i;
        }
        offset_ += count;
        if (last && needed_ != 0)
            return bad(sequence_start_);
        return static_cast<int>(out - out_start);
    }

    // One byte of the text at `position` in the file, by the bytes before it:
    // false when it cannot be there.
    template <unsigned Count, unsigned HighCount>
    bool take_byte(const SetEncoder<Count, HighCount>& set, unsigned char byte, unsigned long long position,
                   unsigned char*& out)
    {
        if (needed_ == 0) {
            sequence_start_ = position;
            if (byte < 0x80)
                out = write(set, byte, out);
            else if (byte >= 0xC2 && byte <= 0xDF)
                start_sequence(1, byte & 0x1F, 0x80, 0xBF);
            else if (byte >= 0xE0 && byte <= 0xEF)
                start_sequence(2, byte & 0x0F, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
            else if (byte >= 0xF0 && byte <= 0xF4)
                start_sequence(3, byte & 0x07, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
            else
                return false;
            return true;
        }
        if (byte < lowest_ || byte > highest_)
            return false;
        lowest_ = 0x80, highest_ = 0xBF;
        code_ = code_ << 6 | (byte & 0x3F);
        if (--needed_ == 0)
            out = write(set, code_, out);
        return true;
    }

    // A character of two or three bytes that `in` starts with and holds
    // whole, well formed: written, and its length returned; 0 for anything
    // else, which goes a byte at a time.
    template <unsigned Count, unsigned HighCount>
    unsigned take_whole_character(const SetEncoder<Count, HighCount>& set, const unsigned char* in, unsigned count,
                                  unsigned char*& out)
    {
        const unsigned char lead = in[0];
        const auto follows = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
        if (lead >= 0xC2 && lead <= 0xDF && count >= 2 && follows(in[1])) {
            out = write(set, static_cast<char32_t>((lead & 0x1F) << 6 | (in[1] & 0x3F)), out);
            return 2;
        }
        if (lead >= 0xE0 && lead <= 0xEF && count >= 3 && follows(in[1]) && follows(in[2])) {
            const char32_t character = (lead & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F);
            // Overlong forms and surrogates go the long way, to be refused.
            if (character < 0x800 || (character >= 0xD800 && character <= 0xDFFF))
                return 0;
            out = write(set, character, out);
            return 3;
        }
        return 0;
    }

    // Copies the run of printable ASCII that `in` starts with, eight bytes
    // at a time where it can, and returns its length: those characters are
    // themselves in both sets, and most text is mostly them. Control codes
    // go the long way, since the PC set does not hold U+0014 and U+0015.
    static unsigned copy_ascii(const unsigned char* in, unsigned count, unsigned char* out)
    {
        unsigned i = 0;
        for (unsigned long long word; i + 8 <= count; i += 8) {
            __builtin_memcpy(&word, in + i, 8);
            // All eight are stored: `out` has room past the run's end.
            __builtin_memcpy(out + i, &word, 8);
            if (const unsigned long long ends = not_printable_ascii(word))
                return i + __builtin_ctzll(ends) / 8;
        }
        for (; i < count && in[i] >= 0x20 && in[i] < 0x80; ++i)
            out[i] = in[i];
        return i;
    }

    // The bounds of the next byte rule out overlong forms, surrogates and
    // code points past U+10FFFF.
    void start_sequence(unsigned needed, char32_t bits, unsigned char lowest, unsigned char highest)
    {
        needed_ = needed;
        code_ = bits;
        lowest_ = lowest;
        highest_ = highest;
    }

    template <unsigned Count, unsigned HighCount>
    unsigned char* write(const SetEncoder<Count, HighCount>& set, char32_t character, unsigned char* out)
    {
        const bool first = !started_;
        started_ = true;
        const int code = set.code(character);
        if (code >= 0) {
            *out++ = static_cast<unsigned char>(code);
            return out;
        }
        if (first && character == 0xFEFF)
            return out;
        count_replaced(character);
        const Replacement& written = set.written_for(character);
        for (unsigned i = 0; i < written.length; ++i)
            *out++ = written.code[i];
        return out;
    }

    void count_replaced(char32_t character)
    {
        // Open addressing over twice the room: a slot holds an index + 1.
        unsigned slot = (character * 2654435761u) >> 21;
        for (;; slot = (slot + 1) % slot_count) {
            if (slots_[slot] == 0)
                break;
            ReplacedCharacter& seen = replaced_[slots_[slot] - 1];
            if (seen.character == character) {
                ++seen.count;
                return;
            }
        }
        if (distinct_ == distinct_room) {
            ++others_;
            return;
        }
        replaced_[distinct_] = {character, 1};
        slots_[slot] = static_cast<unsigned short>(++distinct_);
    }

    int bad(unsigned long long at)
    {
        bad_offset_ = at;
        return -1;
    }

    static constexpr unsigned slot_count = 2048;
    static_assert(slot_count >= 2 * distinct_room && (0xFFFFFFFFu >> 21) < slot_count);

    // All zero to start with, so that the reader takes no room in the module
    // until it runs.
    bool to_pc_ = false;
    bool started_ = false;
    unsigned needed_ = 0;
    char32_t code_ = 0;
    unsigned char lowest_ = 0;
    unsigned char highest_ = 0;
    unsigned long long offset_ = 0;
    unsigned long long sequence_start_ = 0;
    unsigned long long bad_offset_ = 0;
    unsigned distinct_ = 0;
    unsigned others_ = 0;
    ReplacedCharacter replaced_[distinct_room] = {};
    unsigned short slots_[slot_count] = {};
};

} // namespace text
