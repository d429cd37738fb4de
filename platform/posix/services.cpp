// The file and console services on a POSIX host.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "translator/services.hpp"

using platform::FileHandle;
using platform::FileName;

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

// A write that takes nothing and reports no error would be asked again for
// ever; it fails instead.
bool write_fully(int descriptor, const unsigned char* buffer, unsigned count,
                 unsigned& count_written)
{
    count_written = 0;
    while (count_written < count) {
        const ssize_t put = write(descriptor, buffer + count_written, count - count_written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        count_written += static_cast<unsigned>(put);
    }
    return true;
}

// A name no longer than this may be a standard stream's, once normalised.
constexpr unsigned longest_stream_name = 32;

// The name with its repeated slashes and its "." parts left out, as the system
// reads it; false for a name that cannot be a stream's: relative, ending in a
// slash, or too long.
bool normalise(const char* name, char (&normal)[longest_stream_name + 1])
{
    if (name[0] != '/')
        return false;
    unsigned length = 0;
    for (const char* part = name; *part != '\0';) {
        while (*part == '/')
            ++part;
        if (*part == '\0')
            return false;
        const char* end = part;
        while (*end != '\0' && *end != '/')
            ++end;
        if (end - part == 1 && *part == '.') {
            part = end;
            continue;
        }
        if (length + 1 + static_cast<unsigned>(end - part) > longest_stream_name)
            return false;
        normal[length++] = '/';
        while (part < end)
            normal[length++] = *part++;
    }
    normal[length] = '\0';
    return true;
}

const char* after_prefix(const char* text, const char* prefix)
{
    const unsigned length = static_cast<unsigned>(strlen(prefix));
    return strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

// A descriptor's number as the system's /dev/fd spells it: decimal, without
// a sign or leading zeros; -1 for anything else.
int descriptor_number(const char* digits)
{
    if (digits == nullptr || digits[0] == '\0' || (digits[0] == '0' && digits[1] != '\0'))
        return -1;
    int number = 0;
    for (const char* digit = digits; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || number > (0x7FFFFFFF - 9) / 10)
            return -1;
        number = number * 10 + (*digit - '0');
    }
    return number;
}

// The descriptor that a name stands for, or -1 for a name that is no stream's:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N, spelt
// with any number of slashes and "." parts. Such a stream is used as it is,
// never opened again: a reopen would empty a file that the shell opened for
// appending (`>> log`) and would start a source read part-way over.
int stream_named(FileName file_name)
{
    char name[longest_stream_name + 1];
    if (!normalise(static_cast<const char*>(file_name), name))
        return -1;
    if (strcmp(name, "/dev/stdin") == 0)
        return STDIN_FILENO;
    if (strcmp(name, "/dev/stdout") == 0)
        return STDOUT_FILENO;
    if (strcmp(name, "/dev/stderr") == 0)
        return STDERR_FILENO;
    const char* digits = after_prefix(name, "/dev/fd/");
    return descriptor_number(digits != nullptr ? digits : after_prefix(name, "/proc/self/fd/"));
}

// A stream that the program was given open. Every descriptor of the
// program's own is close-on-exec, the /dev/null that fills a standard stream
// closed at start among them, and no descriptor keeps that flag through the
// exec that started the program.
bool was_given(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

bool allows(int descriptor, bool for_writing)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return false;
    const int mode = flags & O_ACCMODE;
    return mode == O_RDWR || mode == (for_writing ? O_WRONLY : O_RDONLY);
}

// Set when the destination is a copy of a stream the program was given,
// which is written from where it stands and never emptied.
bool destination_was_given = false;

// A copy of a stream shares its offset and its append mode, and closing it
// leaves the stream open. A stream that was closed at start, or that does
// not allow the access, cannot be opened.
bool open_named(FileName file_name, int flags, mode_t mode, FileHandle& handle, bool& given)
{
    const int stream = stream_named(file_name);
    given = stream >= 0;
    if (given && (!was_given(stream) || !allows(stream, (flags & O_ACCMODE) != O_RDONLY)))
        return false;
    int descriptor;
    do
        descriptor = given ? fcntl(stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                           : open(static_cast<const char*>(file_name),
                                  flags | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    handle = descriptor;
    return true;
}

struct Identity {
    struct stat status;
    bool on_overlay;
};

#if defined(__linux__)
constexpr long overlay_magic = 0x794C7630;

bool on_overlay(int descriptor)
{
    struct statfs system;
    return fstatfs(descriptor, &system) == 0 && system.f_type == overlay_magic;
}

bool on_overlay(const char* name)
{
    struct statfs system;
    return statfs(name, &system) == 0 && system.f_type == overlay_magic;
}

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An overlay mount shows a file of its upper folder under its own device
// number and the file's own inode. Across the two views the file is known by
// what both show alike.
bool same_in_both_views(const Identity& a, const Identity& b)
{
    return (a.on_overlay || b.on_overlay) && a.status.st_size == b.status.st_size &&
           same_time(a.status.st_mtim, b.status.st_mtim) &&
           same_time(a.status.st_ctim, b.status.st_ctim);
}
#else
bool on_overlay(int)
{
    return false;
}

bool on_overlay(const char*)
{
    return false;
}

bool same_in_both_views(const Identity&, const Identity&)
{
    return false;
}
#endif

bool identify(int descriptor, Identity& identity)
{
    identity.on_overlay = on_overlay(descriptor);
    return fstat(descriptor, &identity.status) == 0;
}

// What a name reaches: the stream it stands for, or the file it names.
bool identify(FileName file_name, Identity& identity)
{
    const int stream = stream_named(file_name);
    if (stream >= 0)
        return identify(stream, identity);
    const char* const name = static_cast<const char*>(file_name);
    identity.on_overlay = on_overlay(name);
    return stat(name, &identity.status) == 0;
}

bool is_same(const Identity& a, const Identity& b)
{
    return a.status.st_ino == b.status.st_ino &&
           (a.status.st_dev == b.status.st_dev || same_in_both_views(a, b));
}

// True when a message written to the stream would land in one of the run's
// files: the stream is one that a name of the run stands for, or it reaches
// the same file as an open handle or a name of the run (`>> source`,
// `1<> destination`, `> destination 2>&1`). Terminals and other character
// devices only show or discard what they get.
bool leads_into_the_run(int stream, const platform::RunFiles& files)
{
    Identity output;
    if (!identify(stream, output))
        return false;
    const struct {
        FileName name;
        FileHandle handle;
    } run[] = {{files.names.source, files.source}, {files.names.destination, files.destination}};
    for (const auto& file : run) {
        if (file.name == nullptr)
            continue;
        if (stream_named(file.name) == stream)
            return true;
        Identity identity;
        if (!S_ISCHR(output.status.st_mode) &&
            (file.handle != platform::no_file ? identify(static_cast<int>(file.handle), identity)
                                              : identify(file.name, identity)) &&
            is_same(identity, output))
            return true;
    }
    return false;
}

} // namespace

// Standard output, or standard error when standard output leads into one of
// the run's files or was closed at start, or nowhere when both do. The
// message is the run's last write, so a reader that has gone may take it
// without a SIGPIPE that would change the run's status.
void platform::print_message(const char* text, const RunFiles& files)
{
    signal(SIGPIPE, SIG_IGN);
    static constexpr int streams[] = {STDOUT_FILENO, STDERR_FILENO};
    for (int stream : streams)
        if (was_given(stream) && !leads_into_the_run(stream, files)) {
            unsigned written;
            write_fully(stream, reinterpret_cast<const unsigned char*>(text),
                        static_cast<unsigned>(strlen(text)), written);
            return;
        }
}

// A folder opens for reading on Linux and fails only at the first read, after
// the destination has been emptied: it is refused here, as DOS refuses it.
bool platform::open_source(FileName name, FileHandle& handle)
{
    bool given;
    if (!open_named(name, O_RDONLY, 0, handle, given))
        return false;
    struct stat opened;
    if (fstat(static_cast<int>(handle), &opened) == 0 && !S_ISDIR(opened.st_mode))
        return true;
    close(static_cast<int>(handle));
    return false;
}

// A new destination takes the source's permission bits, less the umask as
// the system applies it, so that the translation of a private file is
// private too; set-id bits are never passed on. An existing destination
// keeps its own mode and owner.
bool platform::open_destination(FileName name, FileHandle source, FileHandle& handle)
{
    struct stat opened;
    const mode_t mode = fstat(static_cast<int>(source), &opened) == 0 && S_ISREG(opened.st_mode)
                            ? opened.st_mode & 0777
                            : 0666;
    return open_named(name, O_WRONLY | O_CREAT, mode, handle, destination_was_given);
}

// Devices and pipes are never refused: only a regular file can be destroyed
// by emptying it. The two are compared as opened, so any other path to the
// source, a hard link or a symbolic link is recognised, and no other process
// can change what a name leads to between the comparison and the emptying.
bool platform::is_same_file(FileHandle source, FileHandle destination)
{
    Identity opened_source;
    Identity opened_destination;
    return identify(static_cast<int>(source), opened_source) &&
           S_ISREG(opened_source.status.st_mode) &&
           identify(static_cast<int>(destination), opened_destination) &&
           is_same(opened_source, opened_destination);
}

bool platform::empty_destination(FileHandle destination)
{
    struct stat opened;
    if (destination_was_given)
        return true;
    if (fstat(static_cast<int>(destination), &opened) != 0)
        return false;
    if (!S_ISREG(opened.st_mode))
        return true;
    int result;
    do
        result = ftruncate(static_cast<int>(destination), 0);
    while (result < 0 && errno == EINTR);
    return result == 0;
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

// A close cut short by a signal has still closed the descriptor, and cannot
// be asked again.
bool platform::close_file(FileHandle handle)
{
    return close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

void platform::end_program(int status)
{
    _exit(status);
}
