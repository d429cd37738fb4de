// Program start on a POSIX host: the command line comes as arguments that the
// shell has already split, so each one is taken whole as a name.
#include <errno.h>
#include <fcntl.h>

#include "platform/posix/kernels.hpp"
#include "translator/translator.hpp"

namespace {

int argument_count;
char** arguments;

// With standard input, output or error closed at start, the next file opened
// would take its number: messages would land in the destination, or the
// source would get handle 0, which stands for no file. /dev/null fills them.
void keep_standard_descriptors_open()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", O_RDWR) != descriptor)
            platform::end_program(exit_file_failure);
}

} // namespace

bool platform::find_file_names(FileNames& names)
{
    if (argument_count < 3)
        return false;
    names.source = arguments[1];
    names.destination = arguments[2];
    return true;
}

int main(int argc, char** argv)
{
    keep_standard_descriptors_open();
    choose_translation_kernel();
    argument_count = argc;
    arguments = argv;
    run_program();
}
