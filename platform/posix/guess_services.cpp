// altguess's own services on a POSIX host (guess/services.hpp).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "guess/services.hpp"
#include "platform/posix/stream_names.hpp"

namespace {

// Through the translator's write, which waits for a stream that a parent
// made non-blocking.
bool write_all(int descriptor, const char* text, unsigned length)
{
    unsigned written;
    return platform::write_file(descriptor, reinterpret_cast<const unsigned char*>(text), length, written) &&
           written == length;
}

} // namespace

const char platform::line_end[] = "\n";

// A name of a stream the program was given (/dev/stdin, /dev/fd/3) reads
// that stream itself, whatever it is: a socket, which has no name to open
// again, or a file part-read, which opened again would start over.
bool platform::open_to_read(FileName name, FileHandle& handle)
{
    const int stream = stream_names::descriptor_named_here(static_cast<const char*>(name));
    const int descriptor = stream >= 0 ? fcntl(stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                                       : open(static_cast<const char*>(name), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    handle = descriptor;
    return true;
}

bool platform::write_output(const char* text, unsigned length)
{
    return write_all(STDOUT_FILENO, text, length);
}

void platform::write_error(const char* text)
{
    write_all(STDERR_FILENO, text, static_cast<unsigned>(strlen(text)));
}

bool platform::printable_name(FileName name, char* out, unsigned room)
{
    const char* const bytes = static_cast<const char*>(name);
    const size_t length = strlen(bytes);
    if (length >= room)
        return false;
    memcpy(out, bytes, length + 1);
    return true;
}

const char* platform::reason_of_last_failure()
{
    return strerror(errno);
}
