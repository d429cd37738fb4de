// A name as `file` shows it: a control code, or a byte that is no part of a
// UTF-8 character, as a backslash and three octal digits, so that a name
// cannot start a line of its own nor reach the terminal as a command; and
// the lines of messages that names go into.
#pragma once

namespace guess {

// The name's bytes, ended by a zero byte, shown into `out`, which holds four
// bytes for each byte of the name and one more; gives the length shown.
unsigned show_name(const char* name, char* out);

// The text, without its zero byte, at `at`, as a line is built; gives its
// length.
inline unsigned append(char* at, const char* text)
{
    unsigned length = 0;
    for (; text[length] != '\0'; ++length)
        at[length] = text[length];
    return length;
}

} // namespace guess
