// Every text the programs print, each ending in CR LF.
#pragma once

namespace messages {

inline constexpr char source_cannot_be_opened[] = "Source file cannot be opened\r\n";
inline constexpr char destination_cannot_be_opened[] = "Destination file cannot be opened\r\n";
inline constexpr char read_error[] = "Read error - translation terminated\r\n";
inline constexpr char write_error[] = "Write error - translation terminated\r\n";
inline constexpr char same_file[] = "Source and destination are the same file\r\n";
// Only DOS can start the programs where they cannot run.
inline constexpr char incorrect_dos_version[] = "Incorrect DOS version\r\n";
inline constexpr char not_enough_memory[] = "Not enough memory\r\n";

// On Windows, after the usage message, when the program has a console of its
// own (double-clicked, or a file dropped on it), which closes as it ends.
inline constexpr char run_from_a_command_prompt[] =
    "\r\nRun it from a command prompt (cmd), in the folder of your files, with\r\n"
    "the two names as above. Press a key to close this window.\r\n";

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
    append(" <source file> <destination file>\r\n");
    return usage;
}

// DOS prints a text up to a '$', which its data adds after each message: a
// '$' inside one would cut it short there.
constexpr bool ends_its_line_and_holds_no_dollar(const char* text)
{
    unsigned length = 0;
    for (; text[length] != '\0'; ++length)
        if (text[length] == '$')
            return false;
    return length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n';
}

static_assert(ends_its_line_and_holds_no_dollar(source_cannot_be_opened));
static_assert(ends_its_line_and_holds_no_dollar(destination_cannot_be_opened));
static_assert(ends_its_line_and_holds_no_dollar(read_error));
static_assert(ends_its_line_and_holds_no_dollar(write_error));
static_assert(ends_its_line_and_holds_no_dollar(same_file));
static_assert(ends_its_line_and_holds_no_dollar(incorrect_dos_version));
static_assert(ends_its_line_and_holds_no_dollar(not_enough_memory));
static_assert(ends_its_line_and_holds_no_dollar(usage_message("ALTTOPC").text));
static_assert(ends_its_line_and_holds_no_dollar(usage_message("PCTOALT").text));

} // namespace messages
