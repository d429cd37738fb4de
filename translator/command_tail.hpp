// The DOS command tail: a count, the characters, and a carriage return.
#pragma once

#include "platform/platform.hpp"

inline constexpr unsigned name_length = 80;
using NameBuffer = char[name_length + 1];

struct CommandTail {
    unsigned char count;
    char text[127];
};

// Takes the first two words of the tail as the file names; false when there
// are fewer than two. Ends the tail with a zero byte over its carriage return.
bool parse_command_tail(CommandTail& tail, platform::FileNames& names);

// Copies the word at the cursor into the buffer, cut to 80 characters, and
// leaves the cursor on the character that ended it; false when none is left.
bool scan_token(const char*& cursor, NameBuffer& buffer);
