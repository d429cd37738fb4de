// Which set a file is in, from its bytes read as a stream: the verdict and
// the words for people that altguess and the web page give.
#pragma once

#include <stddef.h>

namespace guess {

enum class Verdict { empty, ascii, utf8, utf16, alternate, pc, other, binary, unsure };
inline constexpr unsigned verdict_count = static_cast<unsigned>(Verdict::unsure) + 1;

// The 8-bit sets that a file is read in; each is read through its own
// characters (tables/characters.hpp and tables/other_sets.hpp), and the one
// model of the languages weighs them all.
enum Candidate : unsigned {
    alternate,
    pc,
    windows_1252,
    cp850,
    mac_roman,
    windows_1250,
    iso_8859_2,
    cp852,
    koi8_r,
    windows_1251,
    cp866,
    iso_8859_5,
    candidate_count
};

// Room for the model's languages in a guesser (guess/language_model.hpp).
inline constexpr unsigned most_languages = 16;

struct Result {
    Verdict verdict;
    // For alternate, pc and other: the set; for unsure: the likeliest two.
    Candidate set;
    Candidate second;
    // The language that the letters read best as, for alternate and pc, and
    // whether letters above 7Fh decided it (else ASCII's words alone did,
    // of a language the model may not hold, and none is named).
    unsigned language;
    bool language_decided;
    // A UTF-8 or UTF-16 file that ends inside its last character.
    bool cut;
    // UTF-16 with the byte-order mark of big-endian (FE FF).
    bool big_endian;
};

// The bytes of one file, fed in any pieces; constant memory, whatever the
// file's size.
class Guesser {
public:
    // Makes the tables that the guess reads from, once: start does it too,
    // but a program that guesses on several threads calls it before them.
    static void prepare();
    void start();
    void read(const unsigned char* bytes, size_t count);
    Result result() const;
    // True once no more bytes can change the verdict: a NUL makes a file
    // binary, whatever follows, but in UTF-16.
    bool decided() const { return nuls_ != 0 && utf16_ != Utf16::le && utf16_ != Utf16::be; }

private:
    // A file that begins with a byte-order mark of UTF-16 is read as UTF-16
    // while its code units are text's; at the first that is not, its bytes
    // are read as any other file's from there.
    enum class Utf16 : unsigned char { unknown, le, be, no };
    void look_for_utf16_mark(const unsigned char* bytes, size_t count, size_t& taken);
    size_t read_utf16(const unsigned char* bytes, size_t count);
    void read_8_bit(const unsigned char* bytes, size_t count);
    void score_pair(unsigned char before, unsigned char byte);
    void end_line();
    void score_ascii_pair(unsigned char before, unsigned char byte);
    void validate_utf8(unsigned char byte);

    unsigned long long size_;
    unsigned long long stray_controls_;
    unsigned long long nuls_;
    unsigned long long high_bytes_;
    unsigned long long scored_pairs_;
    // The UTF-8 reading: bytes still to come of the character begun, and
    // whether every character so far was whole and valid.
    unsigned utf8_needed_;
    // Characters from U+0080 read whole: UTF-8 needs one at least.
    unsigned long long utf8_characters_;
    unsigned utf8_low_, utf8_high_;
    bool utf8_valid_;
    unsigned char last_;
    // The byte before it, which tells a price (12 £) from a sign by itself.
    unsigned char before_last_;
    Utf16 utf16_;
    unsigned char utf16_first_byte_;
    // A byte of a code unit read, and a high surrogate waiting for its low one.
    bool utf16_odd_;
    bool utf16_low_surrogate_due_;
    unsigned long long utf16_zero_bytes_;
    // What each candidate costs, in quarters of a bit: the part that every
    // language shares, and the letters' part for each language.
    unsigned long long common_[candidate_count];
    // The bytes above 7Fh that each candidate reads as a letter of the model.
    unsigned long long high_letters_[candidate_count];
    unsigned letters_[candidate_count][most_languages];
    // The ASCII letters' part, the same for every set, for each language.
    unsigned long long ascii_pairs_;
    unsigned ascii_letters_[most_languages];
    // Each candidate's guillemets on the line so far: those opened less those
    // closed, and whether there were any.
    int guillemets_[candidate_count];
    bool guillemets_on_line_;
    // Which bytes above 7Fh the candidates were weighed on, 80h the first bit.
    unsigned char weighed_[16];
    bool reads_alike(unsigned a, unsigned b) const;
};

// The verdict as scripts take it: "alternate", "utf-8", ...
const char* word_of(Verdict verdict);

// The set as the page's code knows it: "alternate", "windows-1252", ...
const char* key_of(Candidate set);

// The whole line after the name's colon and space: the word, two spaces, and
// the words for people; `out` takes 160 bytes. Gives its length.
unsigned describe(const Result& result, char* out);

} // namespace guess
