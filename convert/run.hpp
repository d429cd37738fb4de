// altconv's run over the system's services: a file, or a folder and all it
// holds, converted into a new file or folder of the same names, each file
// from its own set into the one asked for, on every core.
#pragma once

#include "translator/services.hpp"

namespace convert {

// The status: 0 when every file was written, 1 when one was left out or
// failed, 2 for the usage message.
enum Status { wrote_all = 0, one_left_out = 1, usage_given = 2 };

// The sets that a file may be read from and written in; `own` is each
// file's own, as altguess finds it.
enum class Set { own, alternate, pc, utf8 };

struct Request {
    Set from = Set::own;
    Set to = Set::utf8;
    platform::FileName source = nullptr;
    platform::FileName destination = nullptr;
};

Status convert(const Request& request);
Status give_usage();

// The set an option names, its letters in any case; false for none.
template <typename Char>
bool set_named(const Char* word, Set& set)
{
    const auto is = [word](const char* name) {
        unsigned i = 0;
        for (; name[i] != '\0'; ++i) {
            const Char c = word[i];
            if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != name[i])
                return false;
        }
        return word[i] == 0;
    };
    if (is("alternate"))
        set = Set::alternate;
    else if (is("pc"))
        set = Set::pc;
    else if (is("utf-8") || is("utf8"))
        set = Set::utf8;
    else
        return false;
    return true;
}

// Char is the system's character, as in platform/command_line.hpp.
template <typename Char>
Status run(int word_count, Char** words)
{
    Request request;
    int i = 1;
    // Each option and its set; "--" ends them.
    while (i < word_count && words[i][0] == '-' && words[i][1] != 0) {
        const Char* word = words[i];
        if (word[1] == '-' && word[2] == 0) {
            ++i;
            break;
        }
        if ((word[1] != 'f' && word[1] != 't') || word[2] != 0 || i + 1 >= word_count)
            return give_usage();
        Set set;
        if (!set_named(words[i + 1], set))
            return give_usage();
        (word[1] == 'f' ? request.from : request.to) = set;
        i += 2;
    }
    if (word_count - i != 2)
        return give_usage();
    request.source = words[i];
    request.destination = words[i + 1];
    return convert(request);
}

} // namespace convert
