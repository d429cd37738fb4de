// The command line as Windows splits it (quotes and all), in UTF-16, so that
// each name is taken whole and any name in any script opens.
#include "platform/command_line.hpp"

bool platform::find_file_names(FileNames& names)
{
    return find_kept_file_names<wchar_t>(names);
}
