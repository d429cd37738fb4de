// The file and console services on a POSIX host.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/one_file_through_a_view.hpp"
#include "platform/posix/file_identity.hpp"
#include "platform/posix/stream_names.hpp"
#include "translator/services.hpp"

using file_identity::Identity;
using file_identity::identify;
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
    return stream_names::descriptor_named_here(static_cast<const char*>(file_name));
}

// A stream that the program was given open: an inherited descriptor, one
// that the parent left open across the exec (`>> log`, `3< file`, a pipe).
// It is told by FD_CLOEXEC: every descriptor of the program's own is
// close-on-exec, the /dev/null that fills a standard stream closed at start
// among them, and no descriptor keeps that flag through the exec that
// started the program.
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

// What a name reaches: the stream it stands for, or the file it names.
bool identify_reached(FileName file_name, Identity& identity)
{
    const int stream = stream_named(file_name);
    if (stream >= 0)
        return identify(stream, identity);
    return stream == stream_names::not_a_stream &&
           identify(static_cast<const char*>(file_name), identity);
}

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// One file may be seen under two device numbers: an overlay mount, a FUSE
// view of a folder (bindfs) and a network file system reaching a folder of
// this machine each show the files of another. What such a view shows of a
// file's identity (its inode, size and times) may be the file's own, another
// layer's, or made up; it cannot show the file's bytes as another file's, nor
// hide a write. So across two devices, where one side lies on a file system
// that can be a view, two regular files are told apart by their first bytes
// and, where those are alike, by a change of either file's time that the
// other does or does not show (platform/one_file_through_a_view.hpp).
// Elsewhere another device
// is another file, whatever its inode: two fresh tmpfs mounts, or two copies
// of one disk image, hold different files of the same inodes and times. One
// block device is known by the device it stands for, under any node.
bool is_same(const Identity& a, const Identity& b)
{
    if (S_ISBLK(a.mode) && S_ISBLK(b.mode) && a.device_represented == b.device_represented)
        return true;
    return a.inode == b.inode && a.device == b.device;
}

bool may_be_one_file_through_a_view(const Identity& a, const Identity& b)
{
    return a.device != b.device && (a.may_be_a_view || b.may_be_a_view) && S_ISREG(a.mode) &&
           S_ISREG(b.mode);
}

// The calls that tell two files apart through a view, on POSIX.
struct PosixFiles {
    using Handle = int;
    using Time = struct timespec;
    using Times = one_file_through_a_view::Times<Time>;

    static bool read_from_start(int file, unsigned char* buffer, unsigned size, unsigned& count_read)
    {
        count_read = 0;
        while (count_read < size) {
            const ssize_t result = pread(file, buffer + count_read, size - count_read, count_read);
            if (result < 0 && errno == EINTR)
                continue;
            if (result < 0)
                return false;
            if (result == 0)
                break;
            count_read += static_cast<unsigned>(result);
        }
        return true;
    }

    // A file open for writing only (the destination) is read through a
    // second open of it.
    static bool read_start(int file, unsigned char* buffer, unsigned size, unsigned& count_read)
    {
        if (read_from_start(file, buffer, size, count_read))
            return true;
        if (errno != EBADF)
            return false;
        const int reader = file_identity::open_for_reading(file);
        if (reader < 0)
            return false;
        const bool read = read_from_start(reader, buffer, size, count_read);
        close(reader);
        return read;
    }

    static bool times_now(int file, Times& times)
    {
        Identity identity;
        if (!identify(file, identity))
            return false;
        times = {identity.accessed, identity.modified, identity.changed};
        return true;
    }

    // Within the last 20 ms of this machine's clock, or ahead of it.
    static bool is_recent(const Time& time)
    {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const long long since = (static_cast<long long>(now.tv_sec) - time.tv_sec) * 1000000000LL +
                                (now.tv_nsec - time.tv_nsec);
        return since < 20 * 1000 * 1000;
    }

    static void pause()
    {
        const struct timespec tick = {0, 20 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }

    // A day in 1980, which every file system can hold.
    static Time mark(const Times& own, const Times& other)
    {
        Time mark = {};
        mark.tv_sec = 315532800;
        if (same_time(own.modified, mark) || same_time(other.modified, mark))
            mark.tv_sec += 2;
        return mark;
    }

    static bool set_times(int file, const Time& accessed, const Time& modified)
    {
        const struct timespec times[2] = {accessed, modified};
        return futimens(file, times) == 0;
    }

    static bool same_time(const Time& a, const Time& b) { return ::same_time(a, b); }
};

// Two regular files across two devices, one of which can be a view: see
// is_same. An overlay may keep a file's times in its upper layer and its
// bytes in the lower one (metacopy): no change of times tells there, and a
// file alike to an overlay's so far is the overlay's.
bool is_one_file_through_a_view(int source, int destination, const Identity& source_identity,
                                const Identity& destination_identity)
{
    PosixFiles files;
    return one_file_through_a_view::is_one_file(
        files, source, destination, !source_identity.is_overlay && !destination_identity.is_overlay);
}

// Whether a message written to a stream may land in a file: the same file,
// or the same inode across two devices where one can be a view. Landing
// elsewhere than where it might costs a message nothing.
bool may_be_same(const Identity& a, const Identity& b)
{
    return is_same(a, b) || (a.inode == b.inode && (a.may_be_a_view || b.may_be_a_view));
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
        if (!S_ISCHR(output.mode) &&
            (file.handle != platform::no_file ? identify(static_cast<int>(file.handle), identity)
                                              : identify_reached(file.name, identity)) &&
            may_be_same(identity, output))
            return true;
    }
    return false;
}

} // namespace

int stream_names::descriptor_named_here(const char* name)
{
    const Lookups lookups = {kind_of, read_link, current_folder, file_identity::is_procfs};
    return descriptor_named(name, lookups);
}

// Standard output, or standard error when standard output leads into one of
// the run's files, was closed at start or cannot take the message (a full
// disk, a stream open only for reading, a pipe whose reader has gone), or
// nowhere when neither can. The
// message is the run's last write, so a reader that has gone may take it
// without a SIGPIPE that would change the run's status.
void platform::print_message(const char* text, const RunFiles& files)
{
    signal(SIGPIPE, SIG_IGN);
    static constexpr int streams[] = {STDOUT_FILENO, STDERR_FILENO};
    const unsigned length = static_cast<unsigned>(strlen(text));
    for (int stream : streams) {
        unsigned written;
        if (was_given(stream) && !leads_into_the_run(stream, files) &&
            write_fully(stream, reinterpret_cast<const unsigned char*>(text), length, written))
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
bool platform::open_destination(FileName name, FileHandle source, FileHandle& handle,
                                bool& is_given)
{
    struct stat opened;
    const mode_t mode = fstat(static_cast<int>(source), &opened) == 0 && S_ISREG(opened.st_mode)
                            ? opened.st_mode & 0777
                            : 0666;
    return open_named(name, O_WRONLY | O_CREAT, mode, handle, is_given);
}

// Character devices and pipes are never refused: emptying one destroys
// nothing. A regular file or a block device is refused on both sides, since
// the translation would write over what it has yet to read; so is one FIFO,
// where the program would hold its write end itself and wait on its own
// writing for ever. The two are compared as opened, so any other path to the
// source, a hard link or a symbolic link is recognised, and no other process
// can change what a name leads to between the comparison and the emptying.
bool platform::is_same_file(FileHandle source, FileHandle destination)
{
    Identity opened_source;
    Identity opened_destination;
    if (!identify(static_cast<int>(source), opened_source) ||
        !(S_ISREG(opened_source.mode) || S_ISFIFO(opened_source.mode) ||
          S_ISBLK(opened_source.mode)) ||
        !identify(static_cast<int>(destination), opened_destination))
        return false;
    if (is_same(opened_source, opened_destination))
        return true;
    return may_be_one_file_through_a_view(opened_source, opened_destination) &&
           is_one_file_through_a_view(static_cast<int>(source), static_cast<int>(destination),
                                      opened_source, opened_destination);
}

// A copy of a stream the program was given is written from where it stands
// and never emptied.
bool platform::empty_destination(FileHandle destination, bool is_given)
{
    struct stat opened;
    if (is_given)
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

// A close cut short by a signal has still closed the descriptor on Linux, so
// it cannot be asked again; but the flush it was making (NFS writes back at
// close) may not have finished, and no later call can say whether it did.
// It is a failure: a write error that was not one costs a run again, a
// success that was not one costs the file. No handler is installed, so only
// fault injection makes a close end this way. (musl's close turns EINTR into
// success, so built against musl such a close would pass for one that
// finished; glibc's passes the error on.)
bool platform::close_file(FileHandle handle)
{
    return close(static_cast<int>(handle)) == 0;
}

void platform::end_program(int status)
{
    _exit(status);
}
