// The arguments that the shell has already split, so each one is taken whole
// as a name.
#include "platform/command_line.hpp"

bool platform::find_file_names(FileNames& names)
{
    return find_kept_file_names<char>(names);
}
