// Prints both translation tables as 16 x 16 grids in Markdown, from the very
// tables the programs are built with; docs/tables.md is its output.
#include <cstdio>
#include <cstring>

#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

// What code page 437 shows for each code, in UTF-8; nothing for the blanks.
const char* const pc_glyph[256] = {
    "", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    "", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "",};

// The alternate set's characters, in UTF-8, where they are known; the
// control codes and the codes that only become blanks are left unnamed.
const char* const alternate_character[256] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "À", "Â", "È", "Ê", "Ë", "Î", "Ï", "´", "ˋ", "ˆ", "¨", "˜", "Ù", "Û", "₤",
    "¯", "", "", "°", "Ç", "ç", "Ñ", "ñ", "¡", "¿", "¤", "£", "¥", "§", "ƒ", "¢",
    "â", "ê", "ô", "û", "á", "é", "ó", "ú", "à", "è", "ò", "ù", "ä", "ë", "ö", "ü",
    "Å", "î", "Ø", "Æ", "å", "í", "ø", "æ", "Ä", "ì", "Ö", "Ü", "É", "ï", "ß", "Ô",
    "Á", "Ã", "ã", "Ð", "ð", "Í", "Ì", "Ó", "Ò", "Õ", "õ", "Š", "š", "Ú", "Ÿ", "ÿ",
    "Þ", "þ", "", "", "", "", "—", "¼", "½", "ª", "º", "«", "■", "»", "±", "",};

// Text in a Markdown table cell, with the characters Markdown would act on escaped.
void print_cell_text(const char* text)
{
    // Goes byte by byte, though the text is UTF-8: each byte of a character beyond ASCII is 80h or
    // above, so it matches none of the tests below and passes through unchanged.
    for (; *text != '\0'; ++text) {
        // The tests look at the input only, so the ampersand of an entity just written is not
        // escaped again.
        if (*text == '<')
            std::fputs("&lt;", stdout);
        else if (*text == '>')
            std::fputs("&gt;", stdout);
        else if (*text == '&')
            std::fputs("&amp;", stdout);
        else {
            // strchr would also find the terminating null, but the loop has ended before one gets
            // here. The bar matters most: bare, it would end the table cell, so it goes out as \|.
            if (std::strchr("\\`*_|[]#~", *text) != nullptr)
                std::putchar('\\');
            std::putchar(*text);
        }
    }
}

// input_name is indexed by the code before translation and output_name by the code after it, so
// both must follow the table's direction: swapped, they would still compile and name the wrong
// characters. An empty name means that none is shown. With 256 entries in each array, a result
// byte cannot index past the end.
void print_grid(const char* heading, const char* explanation, const TranslationTable& table,
                const char* const (&input_name)[256], const char* const (&output_name)[256])
{
    // The empty first cell of the header stands above the row labels.
    std::printf("## %s\n\n%s\n\n|    |", heading, explanation);
    for (int column = 0; column < 16; ++column)
        std::printf(" x%X |", column);
    // Markdown takes this for a table only if the delimiter row has as many cells as the header:
    // one for the labels and 16 for the columns.
    std::printf("\n|----|");
    for (int column = 0; column < 16; ++column)
        std::printf("----|");
    std::printf("\n");
    for (int row = 0; row < 16; ++row) {
        std::printf("| %Xx |", row);
        for (int column = 0; column < 16; ++column) {
            // The row is the high hex digit and the column the low one: row 4, column 1 is 4 * 16
            // + 1 = 65, or 41h, the cell of A.
            const int code = row * 16 + column;
            const unsigned char result = table[static_cast<unsigned char>(code)];
            std::putchar(' ');
            // Without a name the cell starts at the arrow, with no second space before it.
            if (*input_name[code] != '\0') {
                print_cell_text(input_name[code]);
                std::putchar(' ');
            }
            std::printf("→ %02X", result);
            // Looked up by the result, not by the cell's own code: a cell whose result is 2E ends
            // in "→ 2E ." in either grid.
            if (*output_name[result] != '\0') {
                std::putchar(' ');
                print_cell_text(output_name[result]);
            }
            // Each cell writes only its closing bar, since the row label has already written the
            // bar that opens the first one.
            std::printf(" |");
        }
        std::printf("\n");
    }
    // The blank line ends the table, so that the next heading is not read as one more row.
    std::printf("\n");
}

} // namespace

int main()
{
    // This text is itself the format string, so a percent sign added to it must be doubled. It
    // does not pass through print_cell_text, and its backticks stay Markdown.
    std::printf("# The translation tables\n\n"
                "Printed by `table_chart` from the tables that the programs are built with; a\n"
                "test fails when this file and the program disagree. Regenerate it with\n"
                "`build/table_chart > docs/tables.md`.\n\n");
    print_grid("alttopc: the alternate set to the PC set",
               "Row and column give the alternate code. Each cell shows the alternate character\n"
               "where it is known, then the PC code that it becomes and what code page 437 shows\n"
               "for that code.",
               alt_to_pc_table, alternate_character, pc_glyph);
    // The two name arrays change places along with the table, as the PC set is now the input.
    print_grid("pctoalt: the PC set to the alternate set",
               "Row and column give the PC code. Each cell shows what code page 437 shows for it,\n"
               "then the alternate code that it becomes and that code's character where it is\n"
               "known. The full stop, 2E, stands for the codes that the alternate set lacks.",
               pc_to_alt_table, pc_glyph, alternate_character);
}
