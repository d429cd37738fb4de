// Prints both translation tables, from the very tables the programs are built
// with and the characters of both sets: as 16 x 16 grids in Markdown
// (docs/tables.md), or with --text as plain text of at most 79 columns, a line
// a code (docs/tables.txt, the chart of the Windows zip).
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "tables/alt_to_pc.hpp"
#include "tables/characters.hpp"
#include "tables/from_unicode.hpp"
#include "tables/pc_to_alt.hpp"
#include "tables/utf8.hpp"

namespace {

// A character as the chart shows it, in UTF-8: nothing for what shows
// nothing (a blank or space of any width, a control code, a code that names
// no character, a mark of zero width).
struct Shown {
    // Room for the four bytes of the longest UTF-8 character and the zero byte. An empty text
    // means that nothing shows, which callers test by the first byte.
    char text[5];
};

Shown shown(char32_t character)
{
    // Zeroed at the start, so that the early return gives an empty text and the copied bytes are
    // already ended by a zero.
    Shown utf8{};
    // The ranges leave out U+2010 to U+2027 on purpose of what they hold: dashes, quotes and
    // bullets there are visible, while the spaces, joiners and direction marks around them are
    // not. U+00AD is the soft hyphen and U+FEFF the byte order mark.
    const bool invisible = character == 0xAD || (character >= 0x2000 && character <= 0x200F) ||
                           (character >= 0x2028 && character <= 0x202F) ||
                           (character >= 0x205F && character <= 0x206F) || character == 0x3000 ||
                           character == 0xFEFF;
    // The second range runs from DEL through the C1 controls to the no-break space, U+00A0.
    if (character <= 0x20 || (character >= 0x7F && character <= 0xA0) || is_unnamed(character) || invisible)
        return utf8;
    const Utf8Of encoded = utf8_of(character);
    for (unsigned i = 0; i < encoded.length; ++i)
        utf8.text[i] = static_cast<char>(encoded.byte[i]);
    return utf8;
}

// Text in a Markdown table cell, with the characters Markdown would act on escaped.
void print_cell_text(const char* text)
{
    // Going byte by byte does not harm UTF-8: each byte of a longer character is 0x80 or above, so
    // it matches none of the ASCII characters tested here and passes through as it is.
    for (; *text != '\0'; ++text) {
        if (*text == '<')
            std::fputs("&lt;", stdout);
        else if (*text == '>')
            std::fputs("&gt;", stdout);
        else if (*text == '&')
            std::fputs("&amp;", stdout);
        else {
            // A bare | would end the table cell and shift the rest of the row. strchr would also
            // find the zero byte, but the loop has ended before that.
            if (std::strchr("\\`*_|[]#~", *text) != nullptr)
                std::putchar('\\');
            std::putchar(*text);
        }
    }
}

// The two sets are the two sides of the table: input names the code that goes in, output the code
// that comes out. Exchanging them would still print a full grid with the right codes, but with the
// wrong characters beside them.
void print_grid(const char* heading, const char* explanation, const TranslationTable& table,
                const char32_t (&input)[256], const char32_t (&output)[256])
{
    std::printf("## %s\n\n%s\n\n|    |", heading, explanation);
    for (int column = 0; column < 16; ++column)
        std::printf(" x%X |", column);
    // Markdown needs as many cells in this rule as in the heading: one for the row labels and
    // sixteen for the columns.
    std::printf("\n|----|");
    for (int column = 0; column < 16; ++column)
        std::printf("----|");
    std::printf("\n");
    for (int row = 0; row < 16; ++row) {
        std::printf("| %Xx |", row);
        for (int column = 0; column < 16; ++column) {
            // The row is the high hex digit and the column the low one, so row 4, column 1 is code
            // 41.
            const int code = row * 16 + column;
            const unsigned char result = table[static_cast<unsigned char>(code)];
            std::putchar(' ');
            const Shown from = shown(input[code]);
            // The blank after the character is printed only with it, so a code that shows nothing
            // has its cell begin at the arrow.
            if (from.text[0] != '\0') {
                print_cell_text(from.text);
                std::putchar(' ');
            }
            std::printf("→ %02X", result);
            const Shown to = shown(output[result]);
            if (to.text[0] != '\0') {
                std::putchar(' ');
                print_cell_text(to.text);
            }
            std::printf(" |");
        }
        std::printf("\n");
    }
    // The empty line ends the table, so that the next heading is not taken for part of it.
    std::printf("\n");
}

// One set's cell of the replacement table: the character's own code where
// the set holds it, else the codes written for it and what they show.
template <unsigned Count, unsigned HighCount>
void print_written(const SetEncoder<Count, HighCount>& encoder, const char32_t (&set)[256], char32_t character)
{
    // A negative code means that the set lacks the character, so 0 counts as held.
    const int code = encoder.code(character);
    if (code >= 0) {
        std::printf(" %02X kept |", code);
        return;
    }
    const Replacement* replacement = &encoder.written_for(character);
    // An empty replacement is a result of its own, the character being dropped, and needs a word
    // here, or the cell would hold only the equals sign.
    if (replacement->length == 0) {
        std::printf(" nothing |");
        return;
    }
    // The codes come first and then what they show, in two passes over the same replacement: 45 55
    // 52 in the PC set prints as 45 55 52 = EUR.
    for (unsigned i = 0; i < replacement->length; ++i)
        std::printf(" %02X", replacement->code[i]);
    std::printf(" = ");
    for (unsigned i = 0; i < replacement->length; ++i) {
        // This name hides the parameter within the loop; from here on it is the replacement's
        // character, not the one replaced. A code that shows nothing is spelled out as (blank), so
        // that it can still be seen in the cell.
        const Shown character = shown(set[replacement->code[i]]);
        if (character.text[0] == '\0')
            std::printf("(blank)");
        else
            print_cell_text(character.text);
    }
    std::printf(" |");
}

// The next character after `last` that either set replaces, or 0.
template <unsigned Count, unsigned HighCount>
char32_t next_replaced(const SetEncoder<Count, HighCount>& encoder, char32_t last)
{
    // The first match is the nearest one only if the table is in ascending order. In a table out
    // of order, the merge in print_replacements would pass over characters.
    for (const Replacement& replacement : encoder.replacement)
        if (replacement.character > last)
            return replacement.character;
    // 0 can mark the end because the search is for characters greater than last, which is never
    // below 0.
    return 0;
}

// Merges three ascending lists into one table: all_choices by a pointer that moves along it, and
// each encoder's replacements by a fresh search past the last character printed.
void print_replacements()
{
    std::printf("## From text written today\n\n"
                "What the web page and the module for iconv write for a character of Unicode\n"
                "that a set lacks. A character of the other set becomes what the program's\n"
                "table makes of it, so that text that went through UTF-8 comes out as it does\n"
                "from the other set itself: the alternate set's Ø becomes the PC's Ö (99), as\n"
                "alttopc makes it, and the control codes 14 and 15 stay 14 and 15 in the PC\n"
                "set, as alttopc keeps them, although the PC shows them as ¶ and §. Where the\n"
                "table has no counterpart (pctoalt's full stop), and for every other\n"
                "character, the nearest that the set holds stands in. A character that neither\n"
                "this list nor the set holds becomes the full stop, 2E. The letters come from\n"
                "Unicode's decompositions (`tools/latin_letters.py`). Each cell gives the codes\n"
                "written and, after =, what they show; \"kept\" is a character that the set\n"
                "holds, at that code.\n\n"
                "| character | | the alternate set | the PC set |\n"
                "|----|----|----|----|\n");
    // Every character of the replacement tables and every one that a set
    // writes as the table makes it, in order.
    const Choices* entry = all_choices.entry;
    const Choices* const end = entry + sizeof all_choices.entry / sizeof all_choices.entry[0];
    for (char32_t last = 0;;) {
        // Takes the least candidate that is not 0, as 0 stands for a list that has run out. With
        // U+00A9, U+20AC and 0 at the heads, U+00A9 is next.
        char32_t next = 0;
        for (const char32_t candidate : {entry != end ? entry->character : U'\0', next_replaced(into_alternate, last),
                                         next_replaced(into_pc, last)})
            if (candidate != 0 && (next == 0 || candidate < next))
                next = candidate;
        // No list has anything left.
        if (next == 0)
            break;
        // The pointer moves only when its own character is the one being printed. Moving it at
        // other times would lose an entry, and leaving it here would offer the same character
        // again without end.
        if (entry != end && entry->character == next)
            ++entry;
        std::printf("| U+%04X | ", static_cast<unsigned>(next));
        print_cell_text(shown(next).text);
        std::printf(" |");
        print_written(into_alternate, alternate_characters, next);
        print_written(into_pc, pc_text_characters.character, next);
        std::printf("\n");
        // Both searches now start past this character, so one that stands in several lists still
        // gets a single row.
        last = next;
    }
}

// A character and blanks after it, so that each takes `width` columns; every
// character of both sets takes one.
void print_padded(const Shown& character, unsigned width)
{
    // Blanks are counted by hand because a printf width counts bytes: Ö is two bytes in UTF-8 but
    // one column, and would leave its line a column short.
    std::fputs(character.text, stdout);
    for (unsigned column = character.text[0] != '\0' ? 1 : 0; column < width; ++column)
        std::putchar(' ');
}

// Each line reads the same number twice, once as an alternate code and once as a PC code. Its two
// halves are therefore separate translations, and the right one does not undo the left.
void print_text()
{
    std::printf("The translation tables\n"
                "======================\n\n"
                "For each code: what the alternate set holds there, the PC code that alttopc\n"
                "makes of it and what code page 437 shows for that; then what code page 437\n"
                "shows for the same code, and the alternate code that pctoalt makes of it with\n"
                "its character. A character that shows nothing (a control code, a blank) is\n"
                "left out. The full stop, 2E, stands for the codes that the alternate set\n"
                "lacks.\n\n"
                "code   alternate   alttopc makes   |   PC set   pctoalt makes\n"
                "----   ---------   -------------   |   ------   -------------\n");
    for (int code = 0; code < 256; ++code) {
        const unsigned char to_pc = alt_to_pc_table[static_cast<unsigned char>(code)];
        const unsigned char to_alternate = pc_to_alt_table[static_cast<unsigned char>(code)];
        std::printf("%02X     ", code);
        // The widths here and below follow the heading: 12 is "alternate" and three blanks, and
        // the 13 further on, with the code and blank before it, makes the 16 columns up to the
        // bar. A change to the heading needs the same change here.
        print_padded(shown(alternate_characters[code]), 12);
        std::printf("%02X ", to_pc);
        print_padded(shown(pc_characters[to_pc]), 13);
        std::printf("|   ");
        print_padded(shown(pc_characters[code]), 9);
        // The last column is not padded, and its blank is printed only before a character, so no
        // line ends in a blank.
        const Shown back = shown(alternate_characters[to_alternate]);
        std::printf("%02X%s%s\n", to_alternate, back.text[0] != '\0' ? " " : "", back.text);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The option counts only as the sole argument; any other command line gives the Markdown form.
    if (argc == 2 && std::strcmp(argv[1], "--text") == 0) {
        print_text();
        return 0;
    }
    std::printf("# The translation tables\n\n"
                "Printed by `table_chart` from the tables that the programs are built with; a\n"
                "test fails when this file and the program disagree. Regenerate it with\n"
                "`build/table_chart > docs/tables.md`.\n\n");
    print_grid("alttopc: the alternate set to the PC set",
               "Row and column give the alternate code. Each cell shows the alternate character\n"
               "where it is known, then the PC code that it becomes and what code page 437 shows\n"
               "for that code.",
               alt_to_pc_table, alternate_characters, pc_characters);
    // The two sets change places along with the table, since the PC set is now the one that goes
    // in.
    print_grid("pctoalt: the PC set to the alternate set",
               "Row and column give the PC code. Each cell shows what code page 437 shows for it,\n"
               "then the alternate code that it becomes and that code's character where it is\n"
               "known. The full stop, 2E, stands for the codes that the alternate set lacks.",
               pc_to_alt_table, pc_characters, alternate_characters);
    print_replacements();
}
