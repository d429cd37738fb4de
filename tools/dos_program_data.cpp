// Writes one DOS program's data as NASM source: its usage message, the file
// messages and its translation table, from the same definitions that the host
// programs are built from, so that nothing is typed twice.
#include <cstdio>

#include "translator/messages.hpp"
#include "translator/program.hpp"
#include "translator/translator.hpp"

namespace {

// The most characters of a command-line word that a DOS program keeps as a
// file name; the rest of a longer word is read and dropped.
constexpr unsigned name_length = 80;

bool is_plain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '"';
}

// Printable runs in quotes, every other byte as a number, and the '$' that
// ends a text for DOS's print call: "Invalid syntax - ", 13, 10, ..., "$"
void write_text(const char* label, const char* text)
{
    std::printf("%s:\n        db      ", label);
    const char* separator = "";
    for (const char* c = text; *c != '\0';) {
        std::printf("%s", separator);
        separator = ", ";
        if (is_plain(static_cast<unsigned char>(*c))) {
            std::printf("\"");
            while (*c != '\0' && is_plain(static_cast<unsigned char>(*c)))
                std::printf("%c", *c++);
            std::printf("\"");
        } else {
            std::printf("%u", static_cast<unsigned char>(*c++));
        }
    }
    std::printf("%s\"$\"\n", separator);
}

void write_constant(const char* name, unsigned value)
{
    std::printf("%-23s equ     %u\n", name, value);
}

void write_table(const char* label, const TranslationTable& table)
{
    std::printf("%s:\n", label);
    for (unsigned row = 0; row < 256; row += 16) {
        std::printf("        db      ");
        for (unsigned column = 0; column < 16; ++column)
            std::printf("%s0%02Xh", column == 0 ? "" : ", ", table.entry[row + column]);
        std::printf("\n");
    }
}

} // namespace

// The DOS programs read 4096 bytes at a time, what their memory allows, and
// take a block shorter than that for the end of the source, as DOS's read
// gives it.
constexpr unsigned dos_block_size = 4096;

int main(int argc, char** argv)
{
    if (argc != 2 || !std::freopen(argv[1], "w", stdout)) {
        std::fprintf(stderr, "usage: program_data OUTPUT.inc\n");
        return 2;
    }
    std::printf("; Made by program_data from the program's definition, the translator's\n"
                "; constants and the messages: edit those, not this.\n");
    write_constant("block_size", dos_block_size);
    write_constant("exit_translated", exit_translated);
    write_constant("exit_file_failure", exit_file_failure);
    write_constant("exit_usage", exit_usage);
    write_constant("name_length", name_length);
    std::printf("\n        section .data align=1\n");
    write_text("usage_message", program.usage.text);
    write_text("source_cannot_be_opened", messages::source_cannot_be_opened);
    write_text("destination_cannot_be_opened", messages::destination_cannot_be_opened);
    write_text("read_error", messages::read_error);
    write_text("write_error", messages::write_error);
    write_text("same_file", messages::same_file);
    write_text("incorrect_dos_version", messages::incorrect_dos_version);
    write_text("not_enough_memory", messages::not_enough_memory);
    write_table("translation_table", program.kernels.table);
    return std::fclose(stdout) == 0 ? 0 : 1;
}
