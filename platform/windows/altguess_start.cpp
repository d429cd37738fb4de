// altguess's start on Windows: the C runtime's wmain hands over the command
// line in UTF-16, split as Windows splits it; nothing else of the runtime is
// used.
#include "guess/run.hpp"

// cmd hands a pattern over as it was typed (`altguess mixed\*.txt`): the C
// runtime expands it into the names it matches, each with its folder, as
// Windows users expect of a command-line tool; a pattern that matches
// nothing stays the name given, which then cannot be opened. The translators
// take exactly two names, never expanded.
extern "C" {
int _dowildcard = -1;
}

extern "C" int wmain(int argc, wchar_t** argv)
{
    return guess::run(argc, argv);
}
