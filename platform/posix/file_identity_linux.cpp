// File identity on Linux: statx, which reads past a FUSE view's cache, and
// the file system's type, which says which files can be views of another's.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/magic.h>

#include "platform/posix/file_identity.hpp"

namespace file_identity {
namespace {

// File systems that can show the files of another under a device number of
// their own, with the files' own inodes: FUSE (bindfs, and virtiofs), an
// overlay, and the network's, which can reach a folder of this machine.
bool can_be_a_view(const struct statfs& file_system)
{
    switch (static_cast<unsigned long>(file_system.f_type)) {
    case FUSE_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
        return true;
    default:
        return false;
    }
}

struct timespec time_of(const struct statx_timestamp& time)
{
    struct timespec converted = {};
    converted.tv_sec = static_cast<time_t>(time.tv_sec);
    converted.tv_nsec = static_cast<long>(time.tv_nsec);
    return converted;
}

// A kernel before 4.11, or a sandbox that forbids the call, has no statx:
// there the attributes are stat's.
bool identify_without_statx(int folder, const char* name, int flags, Identity& identity)
{
    struct stat status;
    if ((errno != ENOSYS && errno != EPERM) || fstatat(folder, name, &status, flags) != 0)
        return false;
    take_stat(status, identity);
    return true;
}

// A FUSE view holds a file's size and times for about a second, and a change
// made through the file's own folder in that time is not yet seen through
// the view: AT_STATX_FORCE_SYNC asks past it. A name is followed; "" with
// AT_EMPTY_PATH is the descriptor.
bool identify(int folder, const char* name, int flags, Identity& identity)
{
    struct statx status;
    if (statx(folder, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &status) == 0) {
        identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
        identity.inode = status.stx_ino;
        identity.mode = status.stx_mode;
        identity.device_represented = makedev(status.stx_rdev_major, status.stx_rdev_minor);
        identity.size = static_cast<long long>(status.stx_size);
        identity.accessed = time_of(status.stx_atime);
        identity.modified = time_of(status.stx_mtime);
        identity.changed = time_of(status.stx_ctime);
    } else if (!identify_without_statx(folder, name, flags, identity)) {
        return false;
    }
    struct statfs file_system;
    const bool file_system_known = (flags & AT_EMPTY_PATH) != 0
                                       ? fstatfs(folder, &file_system) == 0
                                       : statfs(name, &file_system) == 0;
    identity.may_be_a_view = !file_system_known || can_be_a_view(file_system);
    identity.is_overlay = file_system_known &&
                          static_cast<unsigned long>(file_system.f_type) == OVERLAYFS_SUPER_MAGIC;
    return true;
}

} // namespace

bool identify(int descriptor, Identity& identity)
{
    return identify(descriptor, "", AT_EMPTY_PATH, identity);
}

bool identify(const char* name, Identity& identity)
{
    return identify(AT_FDCWD, name, 0, identity);
}

// By the descriptor's name in /proc, which opens the file anew.
int open_for_reading(int descriptor)
{
    char name[sizeof "/proc/self/fd/" + 10] = "/proc/self/fd/";
    char digits[10];
    unsigned count = 0;
    for (unsigned rest = static_cast<unsigned>(descriptor); count == 0 || rest != 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    char* end = name + sizeof "/proc/self/fd/" - 1;
    while (count > 0)
        *end++ = digits[--count];
    *end = '\0';
    int reader;
    do
        reader = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (reader < 0 && errno == EINTR);
    return reader;
}

bool is_procfs(const char* folder)
{
    struct statfs file_system;
    return statfs(folder, &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC;
}

} // namespace file_identity
