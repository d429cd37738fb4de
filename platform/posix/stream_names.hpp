// Which names stand for a descriptor that the program was given: any name
// that leads, the way the kernel walks it (a part at a time, from the current
// folder for a relative name, through symbolic links and "." and ".."), to
// a number in a descriptor folder (/dev/fd, /proc/self/fd,
// /proc/thread-self/fd, /proc/<own process>/fd), or to /dev/stdin,
// /dev/stdout or /dev/stderr. Such a name is the descriptor itself: opened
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
    long own_process;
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

} // namespace stream_names
