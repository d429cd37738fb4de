/*
 * Checks how a command tail, a counted run of text, is split into a source and a destination name.
 * A table of tails goes through parse_command_tail, which must find the first two words and put a
 * zero where the counted text ends. Two further tests call scan_token word by word and give a
 * count larger than the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "translator/command_tail.hpp"

namespace {

struct TailCase {
    const char* what;
    std::string tail;
    // When false, the two names below are not compared.
    bool found;
    std::string source;
    std::string destination;
};

const std::string eighty(80, 'a');
// Two letters show which part survives the cut: the 80 b's stay and the 20 c's are dropped.
const std::string hundred = std::string(80, 'b') + std::string(20, 'c');

const TailCase tail_cases[] = {
    {"empty", "", false, "", ""},
    {"blanks and tabs only", " \t  \t", false, "", ""},
    {"one word", " SOURCE.TXT", false, "", ""},
    {"one word and blanks", " SOURCE.TXT  \t ", false, "", ""},
    {"two words", " A.TXT B.TXT", true, "A.TXT", "B.TXT"},
    {"three words", " A.TXT B.TXT C.TXT", true, "A.TXT", "B.TXT"},
    {"tabs and runs of separators", "\t\t A.TXT \t\t  B.TXT\t", true, "A.TXT", "B.TXT"},
    {"no leading separator", "A B", true, "A", "B"},
    {"word of 80 characters", " " + eighty + " B", true, eighty, "B"},
    {"word of 100 characters is cut", " " + hundred + " B", true, std::string(80, 'b'), "B"},
    {"slash first", " /X B", true, "/X", "B"},
    {"punctuation is ordinary", " A,B;C=D \"E\"", true, "A,B;C=D", "\"E\""},
    {"bytes from 80h up are ordinary", " \x80\xff \xe9", true, "\x80\xff", "\xe9"},
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// contents.
void PrintTo(const TailCase& c, std::ostream* out)
{
    *out << c.what;
}

class CommandTailCases : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailCases, FindsTheFirstTwoWords)
{
    const TailCase& c = GetParam();
    CommandTail tail{};
    tail.count = static_cast<unsigned char>(c.tail.size());
    std::memcpy(tail.text, c.tail.data(), c.tail.size());
    // The carriage return lies just past the counted text, so the zero expected there later must
    // come from the parse.
    tail.text[c.tail.size()] = '\r';

    platform::FileNames names{};
    ASSERT_EQ(parse_command_tail(tail, names), c.found);
    EXPECT_EQ(tail.text[c.tail.size()], '\0');
    if (c.found) {
        EXPECT_EQ(std::string(names.source), c.source);
        EXPECT_EQ(std::string(names.destination), c.destination);
    }
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandTailCases, testing::ValuesIn(tail_cases),
                         [](const testing::TestParamInfo<TailCase>& info) {
                             std::string name = info.param.what;
                             // GoogleTest takes only letters, digits and underscores here, so "two
                             // words" becomes "two_words"; labels must stay distinct after this.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ScanToken, LeavesTheCursorOnTheCharacterThatEndedTheWord)
{
    const char text[] = "  one\ttwo";
    const char* cursor = text;
    NameBuffer buffer;
    ASSERT_TRUE(scan_token(cursor, buffer));
    EXPECT_STREQ(buffer, "one");
    // Two blanks and three letters: offset 5 is the tab.
    EXPECT_EQ(cursor, text + 5);
    ASSERT_TRUE(scan_token(cursor, buffer));
    EXPECT_STREQ(buffer, "two");
    EXPECT_EQ(*cursor, '\0');
    // With no word left, the call must also empty the buffer, which still held "two".
    EXPECT_FALSE(scan_token(cursor, buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(*cursor, '\0');
}

// A count byte larger than the tail can hold must not end the tail outside it.
TEST(ParseCommandTail, CountBeyondTheTailStaysInside)
{
    struct {
        CommandTail tail;
        // Placed behind the tail to reveal a write that runs past it.
        char after;
    } memory{};
    memory.tail.count = 255;
    std::memset(memory.tail.text, 'x', sizeof memory.tail.text);
    memory.after = '!';
    platform::FileNames names{};
    EXPECT_FALSE(parse_command_tail(memory.tail, names));
    EXPECT_EQ(memory.after, '!');
}

} // namespace
