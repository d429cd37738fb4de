// What a file is known by when two opens of it are compared, and what only
// the system can say of a file: on Linux from statx and the file system's
// type (file_identity_linux.cpp); on any other POSIX system from stat alone
// (file_identity_portable.cpp), which cannot say whether a file system shows
// the files of another, so that every other device is taken as one that may.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace file_identity {

struct Identity {
    dev_t device;
    ino_t inode;
    mode_t mode;
    // The device that a device file stands for.
    dev_t device_represented;
    long long size;
    struct timespec accessed;
    struct timespec modified;
    struct timespec changed;
    // The file lies on a file system that can show the files of another
    // under a device number of its own (FUSE, an overlay, the network's), or
    // on one whose type is not known.
    bool may_be_a_view;
    bool is_overlay;
};

// What stat says of a file, its file system's kind aside.
inline void take_stat(const struct stat& status, Identity& identity)
{
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.mode = status.st_mode;
    identity.device_represented = status.st_rdev;
    identity.size = static_cast<long long>(status.st_size);
    identity.accessed = status.st_atim;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
}

// The attributes as the file system has them now, not as a cache kept them:
// of the open file, or of what the name leads to, links followed.
bool identify(int descriptor, Identity& identity);
bool identify(const char* name, Identity& identity);

// A second descriptor, open for reading, on the file that the descriptor
// has open for writing only; -1 where the system gives no such way.
int open_for_reading(int descriptor);

// Whether the folder lies on a procfs, where a process's own number names its
// own folder (see stream_names.hpp).
bool is_procfs(const char* folder);

} // namespace file_identity
