// altguess's run over the system's services: each file named is read
// through once, and a line for each goes to standard output, in the order
// given; a file that cannot be read is said on standard error.
#pragma once

#include "translator/services.hpp"

namespace guess {

// The status: 0 when every file was judged, 1 when one could not be read or
// standard output could not be written, 2 for the usage message.
enum Status { judged_all = 0, a_file_failed = 1, usage_given = 2 };

enum class Told { verdict, file_failed, output_failed };

Told tell(platform::FileName name);
Status give_usage();

// Char is the system's character, as in platform/command_line.hpp.
template <typename Char>
Status run(int word_count, Char** words)
{
    if (word_count < 2)
        return give_usage();
    Status status = judged_all;
    for (int i = 1; i < word_count; ++i) {
        switch (tell(words[i])) {
        case Told::verdict:
            break;
        case Told::file_failed:
            status = a_file_failed;
            break;
        case Told::output_failed:
            return a_file_failed;
        }
    }
    return status;
}

} // namespace guess
