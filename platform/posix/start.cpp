// Program start on a POSIX host. The shell has already split the arguments,
// so each one is taken whole as a name.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include "kernels/kernels.hpp"
#include "platform/command_line.hpp"
#include "translator/translator.hpp"

namespace {

// With standard input, output or error closed at start, the next file opened
// would take its number: messages would land in the destination, and a name
// such as /dev/stdin would reach the run's own source. /dev/null fills them,
// close-on-exec as every descriptor of the program's own, which tells it from
// a stream the program was given: its name cannot be opened.
void keep_standard_descriptors_open()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", O_RDWR | O_CLOEXEC) != descriptor)
            platform::end_program(exit_file_failure);
}

} // namespace

int main(int argc, char** argv)
{
    keep_standard_descriptors_open();
    // Past a file-size limit, a write fails as on a full disk, with its
    // message, in place of a silent death.
    signal(SIGXFSZ, SIG_IGN);
    choose_translation_kernel(program.kernels);
    run(program, file_names_from(argc, argv));
}
