// File identity from POSIX's stat alone, for systems other than Linux. No
// call says what a file system is, so a file on another device may always
// be the same file seen through a view, and two such regular files are told
// apart by their bytes and times (platform/one_file_through_a_view.hpp);
// there is no procfs to find the program's own descriptors by, and no way
// to read a file open for writing only.
#include <sys/stat.h>

#include "platform/posix/file_identity.hpp"

namespace file_identity {
namespace {

// No call says what a file system is: every file may be seen through a view.
void take(const struct stat& status, Identity& identity)
{
    take_stat(status, identity);
    identity.may_be_a_view = true;
    identity.is_overlay = false;
}

} // namespace

bool identify(int descriptor, Identity& identity)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return false;
    take(status, identity);
    return true;
}

bool identify(const char* name, Identity& identity)
{
    struct stat status;
    if (stat(name, &status) != 0)
        return false;
    take(status, identity);
    return true;
}

int open_for_reading(int)
{
    return -1;
}

bool is_procfs(const char*)
{
    return false;
}

} // namespace file_identity
