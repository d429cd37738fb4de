// altconv's start on Windows: the C runtime's wmain hands over the command
// line in UTF-16, split as Windows splits it, and each word is taken whole
// as a name or an option; nothing else of the runtime is used.
#include "convert/run.hpp"

extern "C" int wmain(int argc, wchar_t** argv)
{
    return convert::run(argc, argv);
}
