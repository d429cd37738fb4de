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

// The names that stand for a standard stream already open. The stream is
// used as it is, never opened again: a reopen would empty a file that the
// shell opened for appending (`>> log`) and would start a source read part-way
// over from its beginning. -1 for every other name.
int standard_stream(const char* name, bool for_writing)
{
    struct Alias {
        const char* name;
        int descriptor;
        bool for_writing;
    };
    static constexpr Alias aliases[] = {
        {"/dev/stdin", STDIN_FILENO, false},   {"/dev/fd/0", STDIN_FILENO, false},
        {"/dev/stdout", STDOUT_FILENO, true},  {"/dev/fd/1", STDOUT_FILENO, true},
        {"/dev/stderr", STDERR_FILENO, true},  {"/dev/fd/2", STDERR_FILENO, true},
    };
    for (const Alias& alias : aliases)
        if (alias.for_writing == for_writing && __builtin_strcmp(name, alias.name) == 0)
            return alias.descriptor;
    return -1;
}

// A copy of the standard stream shares its offset and its append mode, and
// closing it leaves the stream open.
bool open_descriptor(platform::FileName file_name, int flags, platform::FileHandle& handle)
{
    const char* const name = static_cast<const char*>(file_name);
    const int stream = standard_stream(name, flags != O_RDONLY);
    int descriptor;
    do
        descriptor = stream >= 0 ? fcntl(stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                                 : open(name, flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    handle = descriptor;
    return true;
}

// What a name reaches: the standard stream it stands for, or the file it names.
bool identify(platform::FileName file_name, bool for_writing, struct stat& identity)
{
    const char* const name = static_cast<const char*>(file_name);
    const int stream = standard_stream(name, for_writing);
    return stream >= 0 ? fstat(stream, &identity) == 0 : stat(name, &identity) == 0;
}

bool is_same(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A message must never land in the files of the run: when standard output is
// the destination, or reaches the source or the destination by another way
// (`>> source`, `1<> destination`), messages go to standard error. Terminals
// and other character devices only show or discard what they get.
int message_stream()
{
    platform::FileNames names;
    if (!platform::find_file_names(names))
        return STDOUT_FILENO;
    if (standard_stream(static_cast<const char*>(names.destination), true) == STDOUT_FILENO)
        return STDERR_FILENO;
    struct stat output;
    struct stat file;
    if (fstat(STDOUT_FILENO, &output) != 0 || S_ISCHR(output.st_mode))
        return STDOUT_FILENO;
    if ((identify(names.source, false, file) && is_same(file, output)) ||
        (identify(names.destination, true, file) && is_same(file, output)))
        return STDERR_FILENO;
    return STDOUT_FILENO;
}

} // namespace

void platform::print_string(const char* text)
{
    unsigned length = 0;
    while (text[length] != '$')
        ++length;
    unsigned written;
    write_fully(message_stream(), reinterpret_cast<const unsigned char*>(text), length, written);
}

// A folder opens for reading on Linux and fails only at the first read, after
// the destination has been emptied: it is refused here, as DOS refuses it.
bool platform::open_file(FileName name, FileHandle& handle)
{
    if (!open_descriptor(name, O_RDONLY, handle))
        return false;
    struct stat opened;
    if (fstat(static_cast<int>(handle), &opened) == 0 && !S_ISDIR(opened.st_mode))
        return true;
    close(static_cast<int>(handle));
    return false;
}

bool platform::create_file(FileName name, FileHandle& handle)
{
    return open_descriptor(name, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    return read_fully(static_cast<int>(handle), buffer, count, count_read);
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    return write_fully(static_cast<int>(handle), buffer, count, count_written);
}

void platform::close_file(FileHandle handle)
{
    close(static_cast<int>(handle));
}

// Devices and pipes are never refused: only a regular file can be destroyed by
// creating it again. The source is compared as opened, so any other path to
// it, a hard link or a symbolic link is recognised.
bool platform::is_same_file(FileHandle source, FileName destination_name)
{
    struct stat opened;
    struct stat named;
    return fstat(static_cast<int>(source), &opened) == 0 && S_ISREG(opened.st_mode) &&
           identify(destination_name, true, named) && is_same(opened, named);
}

void platform::end_program(int status)
{
    _exit(status);
}
