// altguess on a POSIX host: each file named read through once, a line for
// each on standard output, in the order given.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "guess/guess.hpp"
#include "guess/messages.hpp"

namespace {

alignas(4096) unsigned char block[1 << 16];
guess::Guesser guesser;

// All of the text written, however the system takes it; false when it fails.
bool write_all(int descriptor, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(descriptor, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool print(int descriptor, const char* text)
{
    return write_all(descriptor, text, strlen(text));
}

// "altguess: NAME: cannot be read (reason)" on standard error.
void report_failure(const char* name, const char* what, int error)
{
    print(2, guess::messages::program);
    print(2, name);
    print(2, what);
    print(2, " (");
    print(2, strerror(error));
    print(2, ")\n");
}

// The file's verdict, or false with its failure said.
bool judge(const char* name, guess::Result& result)
{
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        report_failure(name, guess::messages::cannot_be_opened, errno);
        return false;
    }
    guesser.start();
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            close(descriptor);
            report_failure(name, guess::messages::cannot_be_read, error);
            return false;
        }
        if (got == 0)
            break;
        guesser.read(block, static_cast<size_t>(got));
    }
    close(descriptor);
    result = guesser.result();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        print(2, guess::messages::usage);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        guess::Result result;
        if (!judge(argv[i], result)) {
            status = 1;
            continue;
        }
        char line[160];
        const unsigned length = guess::describe(result, line);
        if (!print(1, argv[i]) || !print(1, ": ") || !write_all(1, line, length) || !print(1, "\n")) {
            print(2, guess::messages::program);
            print(2, guess::messages::cannot_write_output);
            print(2, "\n");
            return 1;
        }
    }
    return status;
}
