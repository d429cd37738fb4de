// The command line as the system's start code hands it over, already split
// into words: the two after the program's name are the file names, each
// taken whole. Char is the system's character, char on POSIX and wchar_t (in
// UTF-16) on Windows.
#pragma once

#include "translator/services.hpp"

template <typename Char>
struct KeptCommandLine {
    static inline int count;
    static inline Char** arguments;
};

template <typename Char>
void keep_command_line(int argument_count, Char** arguments)
{
    KeptCommandLine<Char>::count = argument_count;
    KeptCommandLine<Char>::arguments = arguments;
}

// A third word is refused, not ignored: a shell that expands `*.txt` into
// three names would otherwise have the first translated over the second.
template <typename Char>
bool find_kept_file_names(platform::FileNames& names)
{
    if (KeptCommandLine<Char>::count != 3)
        return false;
    names.source = KeptCommandLine<Char>::arguments[1];
    names.destination = KeptCommandLine<Char>::arguments[2];
    return true;
}
