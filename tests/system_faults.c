/* Put before the C library (LD_PRELOAD) to make the system fail as real
 * files cannot on demand, for the descriptor whose file's path ends in the
 * name an environment variable gives:
 *   ALTTOPC_FAIL_CLOSE      the close closes, then reports EIO, as NFS or a
 *                           quota reports a write that did not reach the file
 *   ALTTOPC_WRITE_NOTHING   every write takes nothing and reports no error
 *   ALTTOPC_WRITE_SHORT     every write takes at most 1000 bytes, as a pipe
 *                           or a signal may leave it
 * and, for every file:
 *   ALTTOPC_OVERLAY_AS_NFS  statfs and fstatfs say NFS where the file system
 *                           is an overlay, which shows one file under two
 *                           devices as an NFS mount of a local folder does */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

static int is_named(int descriptor, const char* variable)
{
    const char* name = getenv(variable);
    char link[64];
    char path[4096];
    if (name == NULL)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    const size_t name_length = strlen(name);
    return (size_t)length >= name_length && strcmp(path + length - name_length, name) == 0;
}

int close(int descriptor)
{
    int (*real_close)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const int fail = is_named(descriptor, "ALTTOPC_FAIL_CLOSE");
    const int result = real_close(descriptor);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

ssize_t write(int descriptor, const void* buffer, size_t count)
{
    ssize_t (*real_write)(int, const void*, size_t) =
        (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (count > 0 && is_named(descriptor, "ALTTOPC_WRITE_NOTHING"))
        return 0;
    if (count > 1000 && is_named(descriptor, "ALTTOPC_WRITE_SHORT"))
        count = 1000;
    return real_write(descriptor, buffer, count);
}

/* The programs ask by the names of 64-bit sizes, which a 32-bit system
 * answers with a struct of its own. */
#define OVERLAY_AS_NFS(result, status)                                                     \
    do {                                                                                   \
        if ((result) == 0 && getenv("ALTTOPC_OVERLAY_AS_NFS") != NULL &&                   \
            (unsigned long)(status)->f_type == OVERLAYFS_SUPER_MAGIC)                      \
            (status)->f_type = NFS_SUPER_MAGIC;                                            \
    } while (0)

#define STATFS_CALLS(statfs_name, fstatfs_name, type)                                     \
    int statfs_name(const char* path, type* status)                                        \
    {                                                                                      \
        int (*real)(const char*, type*) = (int (*)(const char*, type*))dlsym(RTLD_NEXT, #statfs_name); \
        const int result = real(path, status);                                             \
        OVERLAY_AS_NFS(result, status);                                                    \
        return result;                                                                     \
    }                                                                                      \
    int fstatfs_name(int descriptor, type* status)                                         \
    {                                                                                      \
        int (*real)(int, type*) = (int (*)(int, type*))dlsym(RTLD_NEXT, #fstatfs_name);    \
        const int result = real(descriptor, status);                                       \
        OVERLAY_AS_NFS(result, status);                                                    \
        return result;                                                                     \
    }

STATFS_CALLS(statfs, fstatfs, struct statfs)
STATFS_CALLS(statfs64, fstatfs64, struct statfs64)
