// The rules of the guess that no black-box case pins down on its own: what
// is UTF-8 and UTF-16, the binary threshold, a NUL far into a file, a last
// byte with no line end after it, an unsure line, and pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guess/guess.hpp"

namespace {

guess::Result guess_whole(const std::string& bytes)
{
    guess::Guesser guesser;
    guesser.start();
    guesser.read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return guesser.result();
}

guess::Result guess_in_pieces(const std::string& bytes, size_t piece)
{
    guess::Guesser guesser;
    guesser.start();
    for (size_t at = 0; at < bytes.size(); at += piece)
        guesser.read(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                     std::min(piece, bytes.size() - at));
    return guesser.result();
}

std::string words_of(const guess::Result& result)
{
    char line[160];
    const unsigned length = guess::describe(result, line);
    return std::string(line, length);
}

// French prose in the alternate set: é is C5h, è CBh, à C1h, ç CFh there.
const std::string french_alternate =
    "Le gar\xCF" "on r\xC5p\xCB" "te d\xC5j\xC1 la le\xCF" "on pr\xCB" "s du ch\xC1teau, o\xC9 l'on d\xC5jeune.\n";

} // namespace

TEST(Guess, WhatIsUtf8)
{
    struct Case {
        std::string bytes;
        guess::Verdict verdict;
        bool cut;
    } cases[] = {
        {"caf\xC3\xA9\n", guess::Verdict::utf8, false},
        // Cut at the end: still UTF-8, and said so; cut before its end: not.
        {"\xC3\xA0 la caf\xC3", guess::Verdict::utf8, true},
        {"caf\xC3 au lait \xC3\xA9", guess::Verdict::unsure, false},
        // An encoded surrogate, and an overlong form, are no UTF-8.
        {"ab\xED\xA0\x80 \xC3\xA9", guess::Verdict::unsure, false},
        {"ab\xC0\xAF \xC3\xA9", guess::Verdict::unsure, false},
    };
    for (const Case& c : cases) {
        const guess::Result result = guess_whole(c.bytes);
        EXPECT_EQ(result.verdict == guess::Verdict::utf8, c.verdict == guess::Verdict::utf8)
            << c.bytes << ": " << words_of(result);
        if (c.verdict == guess::Verdict::utf8) {
            EXPECT_EQ(result.cut, c.cut) << c.bytes;
        }
    }
}

TEST(Guess, BinaryPastOneControlCodeIn64)
{
    std::string one(63, 'a');
    one += '\x01';
    EXPECT_EQ(guess_whole(one).verdict, guess::Verdict::ascii);
    std::string two = one;
    two[10] = '\x02';
    EXPECT_EQ(guess_whole(two).verdict, guess::Verdict::binary);
    // Tab, line feed, form feed, carriage return, 1Ah and escape are text's.
    EXPECT_EQ(guess_whole(std::string("a\tb\nc\fd\re\x1A" "f\x1B[0m", 13)).verdict, guess::Verdict::ascii);
}

TEST(Guess, ANulFarIntoAFileDecidesIt)
{
    std::string text(1 << 20, 'a');
    text += '\0';
    text += french_alternate;
    guess::Guesser guesser;
    guesser.start();
    guesser.read(reinterpret_cast<const unsigned char*>(text.data()), 1 << 20);
    EXPECT_FALSE(guesser.decided());
    guesser.read(reinterpret_cast<const unsigned char*>(text.data()) + (1 << 20), text.size() - (1 << 20));
    EXPECT_TRUE(guesser.decided());
    EXPECT_EQ(guesser.result().verdict, guess::Verdict::binary);
}

TEST(Guess, TheRestOfALargeFileIsReadToItsEndAndNoFurther)
{
    // Past the pairs that the model reads, the rest is taken 32 bytes at a
    // time: a piece of a multiple of 32 bytes is read to its end, and the
    // NUL that stands just past it, in the reader's buffer, is no part of it.
    std::string text;
    while (text.size() < (4u << 20))
        text += "Le gar\x87on r\x8apete d\x82j\x85 la le\x87on pr\x8as du ch\x83teau, ou l'on d\x82jeune.  ";
    text.resize(4u << 20);
    std::vector<unsigned char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    guess::Guesser guesser;
    guesser.start();
    for (size_t at = 0; at < text.size(); at += 1 << 16)
        guesser.read(buffer.data() + at, 1 << 16);
    EXPECT_EQ(guesser.result().verdict, guess::Verdict::pc);
}

TEST(Guess, AHighByteLastWithNoLineEnd)
{
    // "...cet été" ends the file, its last byte a letter above 7Fh.
    const std::string text = french_alternate + "Il fait chaud cet \xC5t\xC5";
    const guess::Result result = guess_whole(text);
    EXPECT_EQ(result.verdict, guess::Verdict::alternate) << words_of(result);
}

TEST(Guess, UnsureNamesTwoSetsNeverOneTwice)
{
    for (const char* bytes : {"x\xE9y", "ab\x8A", "\xE9"}) {
        const guess::Result result = guess_whole(bytes);
        ASSERT_EQ(result.verdict, guess::Verdict::unsure) << bytes;
        EXPECT_NE(result.set, result.second) << words_of(result);
    }
}

TEST(Guess, Utf16ByItsMark)
{
    const std::string le("\xFF\xFE" "c\0a\0f\0\xE9\0\n\0", 12);
    EXPECT_EQ(guess_whole(le).verdict, guess::Verdict::utf16);
    EXPECT_FALSE(guess_whole(le).big_endian);
    const std::string be("\xFE\xFF" "\0c\0a\0f\0\xE9\0\n", 12);
    EXPECT_TRUE(guess_whole(be).big_endian);
    // A pair of surrogates is one character; a lone one is no text.
    EXPECT_EQ(guess_whole(std::string("\xFF\xFE" "\x3D\xD8\x00\xDE", 6)).verdict, guess::Verdict::utf16);
    EXPECT_EQ(guess_whole(std::string("\xFF\xFE" "a\0\x00\xDE" "b\0", 8)).verdict, guess::Verdict::binary);
}

TEST(Guess, AnyPiecesGiveTheVerdictOfTheWhole)
{
    const std::vector<std::string> texts = {
        french_alternate,
        "caf\xC3\xA9 cr\xC3\xA8me\n",
        std::string("\xFF\xFE" "c\0a\0f\0\xE9\0", 10),
        std::string("\xFF\xFE" "a\0\x00\xDE" "b\0", 8),
        "x\xE9y",
        std::string("ab\0cd", 5),
    };
    for (const std::string& text : texts) {
        const std::string whole = words_of(guess_whole(text));
        for (size_t piece : {1, 2, 3, 7, 64})
            EXPECT_EQ(words_of(guess_in_pieces(text, piece)), whole) << "pieces of " << piece;
    }
}
