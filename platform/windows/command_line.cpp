#include "platform/windows/command_line.hpp"

#include "platform/platform.hpp"

namespace {

int kept_count;
wchar_t** kept_arguments;

} // namespace

void keep_command_line(int argument_count, wchar_t** arguments)
{
    kept_count = argument_count;
    kept_arguments = arguments;
}

bool platform::find_file_names(FileNames& names)
{
    if (kept_count < 3)
        return false;
    names.source = kept_arguments[1];
    names.destination = kept_arguments[2];
    return true;
}
