// altconv's own services on a POSIX host (convert/services.hpp): folders by
// their descriptors, names inside them through the *at calls, new files
// without a name where the system has them (O_TMPFILE), threads.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "convert/services.hpp"

namespace {

// Reads and rebuilds folder trees through POSIX descriptors, and gives the copying threads a lock,
// wake-ups and a clock. A new file goes from start_new_file, through writes to its handle, to
// either finish_new_file, which gives it its facts and name, or drop_new_file; both close the
// handle. File facts travel as one platform::Facts, filled by facts_from and turned back into
// system times by times_of. A failed file call returns false, in most cases with the reason in
// errno. The threads share one mutex, which guards the condition variables too.
constexpr unsigned long long billion = 1000000000;

// Times become one count of nanoseconds, so 1 s and 5 ns give 1000000005; times_of divides by the
// same billion to split them again. The mask 07777 still holds the set-ID and sticky bits, which
// kept_permissions drops when a copy is made.
platform::Facts facts_from(const struct stat& status)
{
    platform::Facts facts{};
    facts.kind = S_ISREG(status.st_mode)   ? platform::Kind::file
                 : S_ISDIR(status.st_mode) ? platform::Kind::folder
                 : S_ISLNK(status.st_mode) ? platform::Kind::link
                                           : platform::Kind::other;
    facts.permissions = status.st_mode & 07777;
    facts.accessed = status.st_atim.tv_sec * static_cast<long long>(billion) + status.st_atim.tv_nsec;
    facts.modified = status.st_mtim.tv_sec * static_cast<long long>(billion) + status.st_mtim.tv_nsec;
    facts.device = status.st_dev;
    facts.inode = status.st_ino;
    return facts;
}

// A failure of whatever cause gives Kind::missing, a refused search permission as much as an
// absent name; errno tells them apart. The other members of `facts` are then left as they were.
bool facts_at(int folder, const char* name, int flags, platform::Facts& facts)
{
    struct stat status;
    if (fstatat(folder, name, &status, flags) != 0) {
        facts.kind = platform::Kind::missing;
        return false;
    }
    facts = facts_from(status);
    return true;
}

// The times that a copy is given: the source's, to the nanosecond.
void times_of(const platform::Facts& facts, struct timespec (&times)[2])
{
    times[0] = {static_cast<time_t>(facts.accessed / static_cast<long long>(billion)),
                static_cast<long>(facts.accessed % static_cast<long long>(billion))};
    times[1] = {static_cast<time_t>(facts.modified / static_cast<long long>(billion)),
                static_cast<long>(facts.modified % static_cast<long long>(billion))};
}

// The permission bits that a copy keeps: never set-user-ID, set-group-ID or
// the sticky bit, which a copy made by another hand should not carry.
constexpr unsigned kept_permissions = 0777;

// One lock for the whole process. wait_a_while gives it up while it sleeps and has it again on
// return.
pthread_mutex_t the_lock = PTHREAD_MUTEX_INITIALIZER;
// Each sleeper's condition, made when it is first waited on or woken, under
// the lock.
pthread_cond_t woken[platform::sleeper_count];
bool woken_made[platform::sleeper_count];

// Call with the lock held: two threads could otherwise both find the condition unmade, and one
// would initialise it while the other already sleeps on it.
pthread_cond_t& condition_of(platform::Sleeper who)
{
    const unsigned i = static_cast<unsigned>(who);
    if (!woken_made[i]) {
        pthread_cond_init(&woken[i], nullptr);
        woken_made[i] = true;
    }
    return woken[i];
}

// What a thread of run_together is to do: on the caller's stack, which
// outlives the threads.
struct Start {
    void (*work)(unsigned, void*);
    unsigned number;
    void* context;
};

void* start_thread(void* start)
{
    const Start& what = *static_cast<Start*>(start);
    what.work(what.number, what.context);
    return nullptr;
}

} // namespace

// Follows a symbolic link, so a name given by the user reports what the link leads to; facts_in
// reports the link itself.
bool platform::facts_of_named(FileName name, Facts& facts)
{
    return facts_at(AT_FDCWD, static_cast<const char*>(name), 0, facts);
}

bool platform::facts_in(FileHandle folder, const char* name, Facts& facts)
{
    return facts_at(static_cast<int>(folder), name, AT_SYMLINK_NOFOLLOW, facts);
}

// On failure `folder` is overwritten with -1, so the result must be looked at before the handle is
// used.
bool platform::open_named_folder(FileName name, FileHandle& folder)
{
    const int descriptor = open(static_cast<const char*>(name), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder = descriptor;
    return descriptor >= 0;
}

// O_NOFOLLOW makes a symbolic link fail here, even one that leads to a folder, so a descent by
// this call stays within the tree it started in.
bool platform::open_folder_in(FileHandle folder, const char* name, FileHandle& opened)
{
    const int descriptor = openat(static_cast<int>(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    opened = descriptor;
    return descriptor >= 0;
}

// Fails where the name already exists, unlike make_named_folder. Mode 0700 keeps other users out
// until set_folder_facts gives the folder its final permissions. A false may also come after the
// folder was made, when opening it failed.
bool platform::make_folder_in(FileHandle folder, const char* name, FileHandle& made)
{
    return mkdirat(static_cast<int>(folder), name, 0700) == 0 && open_folder_in(folder, name, made);
}

bool platform::make_named_folder(FileName name, FileHandle& made)
{
    // An existing name is accepted here; if it is not a folder, the open that follows fails
    // through O_DIRECTORY.
    if (mkdir(static_cast<const char*>(name), 0700) != 0 && errno != EEXIST)
        return false;
    return open_named_folder(name, made);
}

bool platform::open_parent_of(FileName name, FileHandle& parent, char* last, unsigned room)
{
    // The name up to its last part: "a/b/" is b in a, "b" is in ".".
    const char* const text = static_cast<const char*>(name);
    // For "a/b/", `end` drops from 4 to 3 and `slash` stops at 2, which gives "b" in "a/". The
    // bound of 1 keeps the slash of "/" itself, whose last part then comes out empty.
    size_t end = strlen(text);
    while (end > 1 && text[end - 1] == '/')
        --end;
    size_t slash = end;
    while (slash > 0 && text[slash - 1] != '/')
        --slash;
    // Equal to `room` is already too long, since the ending zero needs a byte as well.
    if (end - slash >= room) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(last, text + slash, end - slash);
    last[end - slash] = '\0';
    // Static, so the function is for one thread at a time.
    static char folder[4096 + 1];
    if (slash == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        if (slash >= sizeof folder) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(folder, text, slash);
        folder[slash] = '\0';
    }
    return open_named_folder(folder, parent);
}

// At the root, ".." leads back to the same folder; equal device and inode show this, and the false
// ends a climb that goes up until it fails. errno says nothing in that case.
bool platform::open_folder_above(FileHandle folder, FileHandle& above)
{
    struct stat here, there;
    const int descriptor = openat(static_cast<int>(folder), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    if (fstat(static_cast<int>(folder), &here) != 0 || fstat(descriptor, &there) != 0 ||
        (here.st_dev == there.st_dev && here.st_ino == there.st_ino)) {
        close(descriptor);
        return false;
    }
    above = descriptor;
    return true;
}

bool platform::folder_is_empty(FileHandle folder, bool& empty)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's handle stays open. The 3 keeps the duplicate off the standard descriptors.
    const int descriptor = fcntl(static_cast<int>(folder), F_DUPFD_CLOEXEC, 3);
    DIR* const listing = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (listing == nullptr) {
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }
    empty = true;
    // readdir returns null both at the end and on an error, and only an errno that was zero
    // beforehand tells which.
    errno = 0;
    while (const dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    const bool read = errno == 0;
    closedir(listing);
    return read;
}

bool platform::start_walk(FileHandle folder, FolderWalk& walk)
{
    const int descriptor = fcntl(static_cast<int>(folder), F_DUPFD_CLOEXEC, 3);
    DIR* const listing = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (listing == nullptr && descriptor >= 0)
        close(descriptor);
    walk.state = listing;
    return listing != nullptr;
}

// False with `failed` false is the end of the folder; false with `failed` true is an error or a
// name that does not fit in `room`. `failed` is not written when a name is returned.
bool platform::next_name(FolderWalk& walk, char* name, unsigned room, Kind& kind, bool& failed)
{
    for (;;) {
        errno = 0;
        const dirent* const entry = readdir(static_cast<DIR*>(walk.state));
        if (entry == nullptr) {
            failed = errno != 0;
            return false;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const size_t length = strlen(entry->d_name);
        if (length >= room) {
            failed = true;
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(name, entry->d_name, length + 1);
        // Kind::missing here means only that the listing did not show a regular file: folders,
        // links and entries of unknown type all come out so, and facts_in has to be asked for the
        // real kind.
        kind = entry->d_type == DT_REG ? Kind::file : Kind::missing;
        return true;
    }
}

void platform::end_walk(FolderWalk& walk)
{
    closedir(static_cast<DIR*>(walk.state));
}

bool platform::open_file_in(FileHandle folder, const char* name, FileHandle& file, Facts& facts)
{
    // Not blocking on a FIFO, which a file's reads then never are.
    const int descriptor =
        openat(static_cast<int>(folder), name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    // What the walk saw as a file may have become a FIFO or a device since.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        // Set after the close, which could change errno, and used for a failed fstat too.
        errno = EINVAL;
        return false;
    }
    facts = facts_from(status);
    file = descriptor;
    return true;
}

bool platform::start_new_file(FileHandle folder, NewFile& file)
{
    // Only the handle is kept, not a duplicate, so the folder must stay open until the file is
    // finished or dropped.
    file.folder = folder;
    // An empty `temporary` marks a file without a name; finish_new_file and drop_new_file choose
    // their way by it.
    file.temporary[0] = '\0';
#ifdef O_TMPFILE
    const int unnamed = openat(static_cast<int>(folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        file.handle = unnamed;
        return true;
    }
    // These three are how a system or file system without O_TMPFILE answers, and lead on to the
    // named way. Another error, such as a full disk, would meet that way too, so it is returned at
    // once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
#endif
    // A name of its own that nothing else in the folder has, tried until one
    // is free.
    static unsigned long long counter;
    for (unsigned tries = 0; tries < 1000; ++tries) {
        snprintf(file.temporary, sizeof file.temporary, ".altconv-%d-%llu", getpid(),
                 __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED));
        const int descriptor =
            openat(static_cast<int>(folder), file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0) {
            file.handle = descriptor;
            return true;
        }
        // O_EXCL turns a name already in use into EEXIST, which is worth another try with the next
        // counter value; other errors would only repeat.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool platform::finish_new_file(NewFile& file, const char* name, const Facts& facts)
{
    const int descriptor = static_cast<int>(file.handle);
    struct timespec times[2];
    times_of(facts, times);
    // Done after the content is written, as a later write would stamp a new modification time, and
    // before the link, so that the final name never shows a file with unfinished permissions or
    // times.
    bool made = fchmod(descriptor, facts.permissions & kept_permissions) == 0 && futimens(descriptor, times) == 0;
    if (made && file.temporary[0] == '\0') {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
        // The link in /proc stands for the open file, and AT_SYMLINK_FOLLOW makes linkat link that
        // file rather than the /proc entry. An existing `name` makes it fail with EEXIST.
        made = linkat(AT_FDCWD, path, static_cast<int>(file.folder), name, AT_SYMLINK_FOLLOW) == 0;
    } else if (made) {
        // Linked under its name, never over another file, then unnamed.
        made = linkat(static_cast<int>(file.folder), file.temporary, static_cast<int>(file.folder), name, 0) == 0;
        const int saved = errno;
        unlinkat(static_cast<int>(file.folder), file.temporary, 0);
        errno = saved;
    }
    const int saved = errno;
    // Some file systems report a failed write only at close, so the name just given is taken away
    // again.
    if (close(descriptor) != 0 && made) {
        const int failure = errno;
        unlinkat(static_cast<int>(file.folder), name, 0);
        errno = failure;
        return false;
    }
    errno = saved;
    return made;
}

void platform::drop_new_file(NewFile& file)
{
    // Keeps the error that led to the drop for the caller to report. A file without a name
    // vanishes with the close.
    const int saved = errno;
    close(static_cast<int>(file.handle));
    if (file.temporary[0] != '\0')
        unlinkat(static_cast<int>(file.folder), file.temporary, 0);
    errno = saved;
}

bool platform::copy_link(FileHandle from_folder, const char* name, FileHandle to_folder)
{
    static char target[4096 + 1];
    const ssize_t length = readlinkat(static_cast<int>(from_folder), name, target, sizeof target - 1);
    if (length < 0)
        return false;
    // readlinkat cuts a long target without saying so. A result that fills all 4096 bytes may have
    // been cut and is refused, so 4095 is the longest accepted.
    if (static_cast<size_t>(length) >= sizeof target - 1) {
        errno = ENAMETOOLONG;
        return false;
    }
    target[length] = '\0';
    if (symlinkat(target, static_cast<int>(to_folder), name) != 0)
        return false;
    Facts facts;
    // The link is already made, so failing to read or set its times does not fail the copy.
    if (!facts_in(from_folder, name, facts))
        return true;
    struct timespec times[2];
    times_of(facts, times);
    utimensat(static_cast<int>(to_folder), name, times, AT_SYMLINK_NOFOLLOW);
    return true;
}

bool platform::set_folder_facts(FileHandle folder, const Facts& facts)
{
    struct timespec times[2];
    times_of(facts, times);
    return fchmod(static_cast<int>(folder), facts.permissions & kept_permissions) == 0 &&
           futimens(static_cast<int>(folder), times) == 0;
}

// Returns once `main_work` and all started threads are done. At most 64 threads start, and a
// failed creation stops further ones. If at least one runs, the remaining numbers are not run at
// all. If none does, `main_work` runs before any work, so it must be able to finish without
// waiting for it.
void platform::run_together(unsigned count, void (*work)(unsigned, void*), void (*main_work)(void*), void* context)
{
    pthread_t threads[64];
    Start starts[64];
    unsigned started = 0;
    for (; started < count && started < 64; ++started) {
        starts[started] = {work, started, context};
        if (pthread_create(&threads[started], nullptr, start_thread, &starts[started]) != 0)
            break;
    }
    main_work(context);
    // With no thread of its own, the work is done here, after the main work.
    for (unsigned i = started; i < count && started == 0; ++i)
        work(i, context);
    for (unsigned i = 0; i < started; ++i)
        pthread_join(threads[i], nullptr);
}

void platform::lock()
{
    pthread_mutex_lock(&the_lock);
}

void platform::unlock()
{
    pthread_mutex_unlock(&the_lock);
}

// Call with the lock held. The result of the wait is dropped and a wake-up may come without cause,
// so the caller has to check its condition again afterwards.
void platform::wait_a_while(Sleeper who, unsigned milliseconds)
{
    struct timespec until;
    // A condition made with default attributes measures its deadline on the realtime clock.
    clock_gettime(CLOCK_REALTIME, &until);
    // 1500 ms from a clock at 700000000 ns gives 1200000000 ns; the seconds then grow by 1 and a
    // carry of 1, and 200000000 ns remain. The carry must be added before the remainder is taken.
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    until.tv_sec += milliseconds / 1000 + until.tv_nsec / 1000000000;
    until.tv_nsec %= 1000000000;
    pthread_cond_timedwait(&condition_of(who), &the_lock, &until);
}

// Also needs the lock, since condition_of may make the condition here.
void platform::wake(Sleeper who, bool every_one)
{
    pthread_cond_t* const sleepers = &condition_of(who);
    every_one ? pthread_cond_broadcast(sleepers) : pthread_cond_signal(sleepers);
}

unsigned platform::processor_count()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, which counts as one processor.
    return online < 1 ? 1 : static_cast<unsigned>(online);
}

// The monotonic clock is not moved by setting the system's time, so differences between two calls
// hold; the value itself is no time of day.
unsigned long long platform::milliseconds_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000 + static_cast<unsigned long long>(now.tv_nsec) / 1000000;
}

bool platform::error_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}
