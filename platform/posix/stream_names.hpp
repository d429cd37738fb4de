// Which names stand for a descriptor that the program was given: any name
// that leads, the way the kernel walks it (a part at a time, from the current
// folder for a relative name, through symbolic links and "." and ".."), to
// a number in a folder of the process's own descriptors (<procfs>/<own
// number>/fd, <procfs>/<own number>/task/<own number>/fd, where the own
// number is what that procfs's "self" leads to, so /dev/fd, /proc/self/fd and
// /proc/thread-self/fd among them), or to /dev/stdin, /dev/stdout or
// /dev/stderr. Such a name is the descriptor itself: opened
// again, it would empty a file opened for appending (`>> log`).
//
// The walk asks the file system through Lookups, so that a test can give it
// a tree of its own.
#pragma once

namespace stream_names {

// What a path is: missing, a folder, a symbolic link, any other file, or
// unknown when the system would not say.
enum class Kind { missing, folder, link, file, unknown };

struct Lookups {
    // What the absolute, link-free path is; for a link, its target in
    // target, ended by a zero byte (false from read_link when it does not fit).
    Kind (*kind_of)(const char* path);
    bool (*read_link)(const char* path, char* target, unsigned room);
    // The current folder, absolute; false when it cannot be had or does not fit.
    bool (*current_folder)(char* folder, unsigned room);
    // Whether the folder lies on a procfs, where a process's own number
    // names its own folder.
    bool (*is_procfs)(const char* folder);
};

inline constexpr int not_a_stream = -1;
// The walk could not be finished (too long, too many links): the name must
// not be opened, since it might lead to a stream.
inline constexpr int undecided = -2;

// The longest path the walk holds, its zero byte included; the kernel's own
// limit for a name.
inline constexpr unsigned path_room = 4096;

// The descriptor's number, or not_a_stream, or undecided.
int descriptor_named(const char* name, const Lookups& lookups);

// The same, walked through this system's own files (platform/posix/services.cpp).
int descriptor_named_here(const char* name);

} // namespace stream_names
