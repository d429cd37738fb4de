// The file and console services on a POSIX host.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/stream_names.hpp"
#include "translator/services.hpp"

using platform::FileHandle;
using platform::FileName;

namespace {

// A descriptor that the program was given may be non-blocking (a parent
// such as node sets O_NONBLOCK on its pipes): then a read or write that would
// wait fails with EAGAIN, and the program waits for the descriptor instead.
// A call cut short by a signal is asked again.
bool is_to_be_asked_again(int descriptor, short event)
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    struct pollfd wait_for = {descriptor, event, 0};
    int ready;
    do
        ready = poll(&wait_for, 1, -1);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// One read, of what the source has: a pipe, a terminal or a FIFO gives what
// has come so far, and 0 only at its end.
bool read_some(int descriptor, unsigned char* buffer, unsigned count, unsigned& count_read)
{
    for (;;) {
        const ssize_t got = read(descriptor, buffer, count);
        if (got >= 0) {
            count_read = static_cast<unsigned>(got);
            return true;
        }
        if (!is_to_be_asked_again(descriptor, POLLIN))
            return false;
    }
}

// A write that takes nothing and reports no error would be asked again for
// ever; it fails instead.
bool write_fully(int descriptor, const unsigned char* buffer, unsigned count,
                 unsigned& count_written)
{
    count_written = 0;
    while (count_written < count) {
        const ssize_t put = write(descriptor, buffer + count_written, count - count_written);
        if (put < 0 && is_to_be_asked_again(descriptor, POLLOUT))
            continue;
        if (put <= 0)
            return false;
        count_written += static_cast<unsigned>(put);
    }
    return true;
}

stream_names::Kind kind_of(const char* path)
{
    struct stat status;
    if (lstat(path, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? stream_names::Kind::missing
                                                   : stream_names::Kind::unknown;
    if (S_ISLNK(status.st_mode))
        return stream_names::Kind::link;
    return S_ISDIR(status.st_mode) ? stream_names::Kind::folder : stream_names::Kind::file;
}

bool read_link(const char* path, char* target, unsigned room)
{
    const ssize_t length = readlink(path, target, room - 1);
    if (length < 0 || static_cast<size_t>(length) >= room - 1)
        return false;
    target[length] = '\0';
    return true;
}

bool current_folder(char* folder, unsigned room)
{
    return getcwd(folder, room) != nullptr;
}

// The descriptor that a name stands for (see stream_names.hpp), or
// stream_names::not_a_stream, or stream_names::undecided for a name that
// must not be opened. Such a stream is used as it is, never opened again: a
// reopen would empty a file that the shell opened for appending (`>> log`)
// and would start a source read part-way over.
int stream_named(FileName file_name)
{
    const stream_names::Lookups lookups = {kind_of, read_link, current_folder, getpid()};
    return stream_names::descriptor_named(static_cast<const char*>(file_name), lookups);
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
#if defined(O_PATH)
    // A descriptor opened only to name a file reads and writes nothing.
    if ((flags & O_PATH) != 0)
        return false;
#endif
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
    if (stream == stream_names::undecided ||
        (given && (!was_given(stream) || !allows(stream, (flags & O_ACCMODE) != O_RDONLY))))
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

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool identify(int descriptor, struct stat& identity)
{
    return fstat(descriptor, &identity) == 0;
}

// What a name reaches: the stream it stands for, or the file it names.
bool identify(FileName file_name, struct stat& identity)
{
    const int stream = stream_named(file_name);
    if (stream >= 0)
        return identify(stream, identity);
    return stream == stream_names::not_a_stream &&
           stat(static_cast<const char*>(file_name), &identity) == 0;
}

// One file may be seen under two device numbers: an overlay mount shows a
// file of its upper folder under its own device and the file's own inode,
// and so does a FUSE view of a folder (bindfs). Across two devices a file is
// known by what both views show alike: its inode, size, and modification and
// change times to the nanosecond. A view that shows inodes of its own
// (sshfs) cannot be told from another file.
bool is_same(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino &&
           (a.st_dev == b.st_dev ||
            (a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
             same_time(a.st_ctim, b.st_ctim)));
}

// True when a message written to the stream would land in one of the run's
// files: the stream is one that a name of the run stands for, or it reaches
// the same file as an open handle or a name of the run (`>> source`,
// `1<> destination`, `> destination 2>&1`). Terminals and other character
// devices only show or discard what they get.
bool leads_into_the_run(int stream, const platform::RunFiles& files)
{
    struct stat output;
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
        struct stat identity;
        if (!S_ISCHR(output.st_mode) &&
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
    FileHandle opened_handle;
    if (!open_named(name, O_RDONLY, 0, opened_handle, given))
        return false;
    struct stat opened;
    if (fstat(static_cast<int>(opened_handle), &opened) == 0 && !S_ISDIR(opened.st_mode)) {
        handle = opened_handle;
        return true;
    }
    close(static_cast<int>(opened_handle));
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
// by emptying it. One FIFO on both sides is refused too: the program would
// hold its write end itself and wait on its own writing for ever. The two are compared as opened, so any other path to the
// source, a hard link or a symbolic link is recognised, and no other process
// can change what a name leads to between the comparison and the emptying.
bool platform::is_same_file(FileHandle source, FileHandle destination)
{
    struct stat opened_source;
    struct stat opened_destination;
    return identify(static_cast<int>(source), opened_source) &&
           (S_ISREG(opened_source.st_mode) || S_ISFIFO(opened_source.st_mode)) &&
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
    return read_some(static_cast<int>(handle), buffer, count, count_read);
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
