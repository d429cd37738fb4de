/*
 * Splits a counted command line into two words held in static buffers; the names handed back point
 * there, so another parse overwrites them.
 */
#include "translator/command_tail.hpp"

namespace {

NameBuffer source_name;
NameBuffer destination_name;

bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool scan_token(const char*& cursor, NameBuffer& buffer)
{
    while (is_separator(*cursor))
        ++cursor;
    unsigned length = 0;
    // Characters past name_length are skipped rather than left: the tail of a 90-character word
    // would otherwise be taken for the next name.
    for (; *cursor != '\0' && !is_separator(*cursor); ++cursor)
        if (length < name_length)
            buffer[length++] = *cursor;
    buffer[length] = '\0';
    return length != 0;
}

bool parse_command_tail(CommandTail& tail, platform::FileNames& names)
{
    // The count cannot reach past the tail's room, whatever the byte holds.
    const unsigned count = tail.count < sizeof tail.text ? tail.count : sizeof tail.text - 1;
    // A count of 200 has become 126 here, the last index of text.
    tail.text[count] = '\0';

    const char* cursor = tail.text;
    if (!scan_token(cursor, source_name) || !scan_token(cursor, destination_name))
        return false;
    names.source = source_name;
    names.destination = destination_name;
    return true;
}
