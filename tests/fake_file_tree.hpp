// A small file tree held in memory, laid out as Linux lays out /dev and
// /proc, for walking names without the real file system. The process is
// number 77, its current folder /home/u.
#pragma once

#include <cstring>
#include <string>

#include "platform/posix/stream_names.hpp"

namespace fake_file_tree {

inline constexpr long own_process = 77;

struct Entry {
    const char* path;
    stream_names::Kind kind;
    const char* target;
};

inline std::string long_target(4100, 'x');

inline const Entry entries[] = {
    {"/dev", stream_names::Kind::folder, nullptr},
    {"/dev/stdin", stream_names::Kind::link, "/proc/self/fd/0"},
    {"/dev/stdout", stream_names::Kind::link, "/proc/self/fd/1"},
    {"/dev/stderr", stream_names::Kind::link, "/proc/self/fd/2"},
    {"/dev/fd", stream_names::Kind::link, "/proc/self/fd"},
    {"/dev/null", stream_names::Kind::file, nullptr},
    {"/proc", stream_names::Kind::folder, nullptr},
    {"/proc/self", stream_names::Kind::link, "77"},
    {"/proc/thread-self", stream_names::Kind::link, "77/task/77"},
    {"/proc/77", stream_names::Kind::folder, nullptr},
    {"/proc/77/fd", stream_names::Kind::folder, nullptr},
    {"/proc/77/task", stream_names::Kind::folder, nullptr},
    {"/proc/77/task/77", stream_names::Kind::folder, nullptr},
    {"/proc/77/task/77/fd", stream_names::Kind::folder, nullptr},
    {"/proc/78", stream_names::Kind::folder, nullptr},
    {"/proc/78/fd", stream_names::Kind::folder, nullptr},
    {"/home", stream_names::Kind::folder, nullptr},
    {"/home/u", stream_names::Kind::folder, nullptr},
    {"/home/u/deep", stream_names::Kind::folder, nullptr},
    {"/home/u/file", stream_names::Kind::file, nullptr},
    {"/home/u/out", stream_names::Kind::link, "/dev/stdout"},
    {"/home/u/fd", stream_names::Kind::link, "../../dev/fd"},
    {"/home/u/up", stream_names::Kind::link, "../.."},
    {"/home/u/loop", stream_names::Kind::link, "loop"},
    {"/home/u/long", stream_names::Kind::link, long_target.c_str()},
    {"/home/u/closed", stream_names::Kind::unknown, nullptr},
};

inline const Entry* find(const char* path)
{
    for (const Entry& entry : entries)
        if (std::strcmp(entry.path, path) == 0)
            return &entry;
    return nullptr;
}

inline stream_names::Kind kind_of(const char* path)
{
    const Entry* entry = find(path);
    return entry != nullptr ? entry->kind : stream_names::Kind::missing;
}

inline bool read_link(const char* path, char* target, unsigned room)
{
    const Entry* entry = find(path);
    if (entry == nullptr || entry->target == nullptr || std::strlen(entry->target) >= room)
        return false;
    std::strcpy(target, entry->target);
    return true;
}

inline bool current_folder(char* folder, unsigned room)
{
    if (room < sizeof "/home/u")
        return false;
    std::strcpy(folder, "/home/u");
    return true;
}

inline const stream_names::Lookups lookups = {kind_of, read_link, current_folder, own_process};

} // namespace fake_file_tree
