// The file and console services on a POSIX host.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace {

// Pipes, terminals and FIFOs return short counts long before their end, and
// a signal may cut a call short; the translator reads a short count as the
// end of the source, so only the end itself may return one.
bool read_fully(int descriptor, unsigned char* buffer, unsigned count, unsigned& count_read)
{
    count_read = 0;
    while (count_read < count) {
        const ssize_t got = read(descriptor, buffer + count_read, count - count_read);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        count_read += static_cast<unsigned>(got);
    }
    return true;
}

bool write_fully(int descriptor, const unsigned char* buffer, unsigned count,
                 unsigned& count_written)
{
    count_written = 0;
    while (count_written < count) {
        const ssize_t put = write(descriptor, buffer + count_written, count - count_written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        count_written += static_cast<unsigned>(put);
    }
    return true;
}

bool open_descriptor(const char* name, int flags, platform::FileHandle& handle)
{
    int descriptor;
    do
        descriptor = open(name, flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    handle = descriptor;
    return true;
}

} // namespace

void platform::print_string(const char* text)
{
    unsigned length = 0;
    while (text[length] != '$')
        ++length;
    unsigned written;
    write_fully(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(text), length, written);
}

bool platform::open_file(const char* name, FileHandle& handle)
{
    return open_descriptor(name, O_RDONLY, handle);
}

bool platform::create_file(const char* name, FileHandle& handle)
{
    return open_descriptor(name, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    return read_fully(handle, buffer, count, count_read);
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    return write_fully(handle, buffer, count, count_written);
}

void platform::close_file(FileHandle handle)
{
    close(handle);
}

// Devices and pipes are never refused: only a regular file can be destroyed by
// creating it again. The source is compared as opened, so any other path to
// it, a hard link or a symbolic link is recognised.
bool platform::is_same_file(FileHandle source, const char*, const char* destination_name)
{
    struct stat opened;
    struct stat named;
    return fstat(source, &opened) == 0 && S_ISREG(opened.st_mode) &&
           stat(destination_name, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

void platform::end_program(int status)
{
    _exit(status);
}
