// Every text the programs print. Each ends in CR LF and then the '$' that the
// print service takes as the end of the text.
#pragma once

namespace messages {

inline constexpr char source_cannot_be_opened[] = "Source file cannot be opened\r\n$";
inline constexpr char destination_cannot_be_opened[] = "Destination file cannot be opened\r\n$";
inline constexpr char read_error[] = "Read error - translation terminated\r\n$";
inline constexpr char write_error[] = "Write error - translation terminated\r\n$";
inline constexpr char same_file[] = "Source and destination are the same file\r\n$";

struct UsageMessage {
    char text[64];
};

// "Invalid syntax - " on one line and the program's synopsis on the next.
template <unsigned N>
constexpr UsageMessage usage_message(const char (&program_name)[N])
{
    UsageMessage usage{};
    unsigned length = 0;
    auto append = [&](const char* part) {
        while (*part != '\0')
            usage.text[length++] = *part++;
    };
    append("Invalid syntax - \r\n");
    append(program_name);
    append(" <source file> <destination file>\r\n$");
    return usage;
}

// A '$' inside a text would end it early.
constexpr bool is_printable_text(const char* text)
{
    unsigned length = 0;
    while (text[length] != '$')
        if (text[length++] == '\0')
            return false;
    return length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n' &&
           text[length + 1] == '\0';
}

static_assert(is_printable_text(source_cannot_be_opened));
static_assert(is_printable_text(destination_cannot_be_opened));
static_assert(is_printable_text(read_error));
static_assert(is_printable_text(write_error));
static_assert(is_printable_text(same_file));
static_assert(is_printable_text(usage_message("ALTTOPC").text));

} // namespace messages
