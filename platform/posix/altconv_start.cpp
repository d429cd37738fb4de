// altconv's start on a POSIX host: the shell has split the arguments, and
// each is taken whole as a name or an option.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include "convert/run.hpp"

int main(int argc, char** argv)
{
    // With standard output or error closed at start, a file of the copy
    // would take its number, and the messages would land in it.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF &&
            open("/dev/null", O_RDWR | O_CLOEXEC) != descriptor)
            return convert::one_left_out;
    // Past a file-size limit, a write fails as on a full disk, and the file
    // is named, in place of a silent death; a reader of the summary that has
    // gone is a failure to write it.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return convert::run(argc, argv);
}
