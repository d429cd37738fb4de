// The file names of a command line as the system's start code hands it over,
// already split into words: the two after the program's name, each taken
// whole. Char is the system's character, char on POSIX and wchar_t (in
// UTF-16) on Windows.
#pragma once

#include "translator/services.hpp"

// A third word is refused, not ignored: a shell that expands `*.txt` into
// three names would otherwise have the first translated over the second.
// Anything but two names gives none.
template <typename Char>
platform::FileNames file_names_from(int word_count, Char** words)
{
    if (word_count != 3)
        return {};
    return {words[1], words[2]};
}
