// A small file tree held in memory, laid out as Linux lays out /dev and
// /proc, for walking names without the real file system. The process is
// number 77 in /proc and 5 in a second procfs at /home/u/ns (as in a PID
// namespace of its own, where getpid() says neither); its current folder is
// /home/u. /home/u/like is shaped as a procfs but is not one.
#pragma once

#include <cstring>
#include <string>

#include "platform/posix/stream_names.hpp"

namespace fake_file_tree {

// Where /dev/fd is a folder of its own, not a link into /proc.
inline bool dev_fd_is_a_folder = false;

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
    {"/home/u/ns", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/self", stream_names::Kind::link, "5"},
    {"/home/u/ns/thread-self", stream_names::Kind::link, "5/task/5"},
    {"/home/u/ns/5", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/5/fd", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/5/task", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/5/task/5", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/5/task/5/fd", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/77", stream_names::Kind::folder, nullptr},
    {"/home/u/ns/77/fd", stream_names::Kind::folder, nullptr},
    {"/home/u/like", stream_names::Kind::folder, nullptr},
    {"/home/u/like/self", stream_names::Kind::link, "77"},
    {"/home/u/like/77", stream_names::Kind::folder, nullptr},
    {"/home/u/like/77/fd", stream_names::Kind::folder, nullptr},
};

// A chain of links: /home/u/chain/N leads to N+1, and 40 to /dev/stdout, so
// that N takes 41 - N links to reach the stream.
inline const std::string chain_folder = "/home/u/chain/";
inline std::string chain_link;

inline const Entry* find_in_chain(const char* path)
{
    static Entry entry;
    const std::string name = path;
    if (name.compare(0, chain_folder.size(), chain_folder) != 0)
        return nullptr;
    const std::string number = name.substr(chain_folder.size());
    if (number.empty() || number.size() > 2 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    const int n = std::stoi(number);
    if (n > 40)
        return nullptr;
    chain_link = n < 40 ? std::to_string(n + 1) : "/dev/stdout";
    entry = {path, stream_names::Kind::link, chain_link.c_str()};
    return &entry;
}

inline const Entry* find(const char* path)
{
    if (std::strcmp(path, "/home/u/chain") == 0) {
        static const Entry folder = {"/home/u/chain", stream_names::Kind::folder, nullptr};
        return &folder;
    }
    if (const Entry* link = find_in_chain(path))
        return link;
    for (const Entry& entry : entries)
        if (std::strcmp(entry.path, path) == 0)
            return &entry;
    return nullptr;
}

inline stream_names::Kind kind_of(const char* path)
{
    if (dev_fd_is_a_folder && std::strcmp(path, "/dev/fd") == 0)
        return stream_names::Kind::folder;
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

inline bool starts_with(const char* path, const char* folder)
{
    const std::size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 &&
           (path[length] == '\0' || path[length] == '/');
}

inline bool is_procfs(const char* folder)
{
    return starts_with(folder, "/proc") || starts_with(folder, "/home/u/ns");
}

inline const stream_names::Lookups lookups = {kind_of, read_link, current_folder, is_procfs};

} // namespace fake_file_tree
