#include <string.h>

#include "platform/posix/stream_names.hpp"

namespace stream_names {

namespace {

unsigned length(const char* text)
{
    return static_cast<unsigned>(strlen(text));
}

// The kernel follows at most 40 links in one name.
constexpr unsigned most_links = 40;

// The folder walked so far, absolute and free of links: "" is the root.
char walked[path_room];
unsigned walked_length;
// What is left to walk, and room to put a link's target before it.
char pending[2 * path_room];
char spliced[2 * path_room];
char target[path_room];

bool is(const char* part, unsigned length, const char* word)
{
    unsigned i = 0;
    for (; i < length; ++i)
        if (word[i] != part[i])
            return false;
    return word[i] == '\0';
}

bool copy(char* to, unsigned room, const char* first, const char* second)
{
    unsigned length = 0;
    const char* const texts[] = {first, second};
    for (const char* text : texts)
        for (; *text != '\0'; ++text) {
            if (length + 1 >= room)
                return false;
            to[length++] = *text;
        }
    to[length] = '\0';
    return true;
}

void drop_last_part()
{
    while (walked_length > 0 && walked[walked_length - 1] != '/')
        --walked_length;
    if (walked_length > 0)
        --walked_length;
    walked[walked_length] = '\0';
}

bool append_part(const char* part, unsigned length)
{
    if (walked_length + 1 + length >= path_room)
        return false;
    walked[walked_length++] = '/';
    for (unsigned i = 0; i < length; ++i)
        walked[walked_length++] = part[i];
    walked[walked_length] = '\0';
    return true;
}

// A number as the kernel takes it in a descriptor folder: decimal, with no
// sign and no leading zero; -1 for anything else.
int number_in(const char* digits, unsigned length)
{
    if (length == 0 || (digits[0] == '0' && length > 1))
        return -1;
    int number = 0;
    for (unsigned i = 0; i < length; ++i) {
        const int digit = digits[i] - '0';
        if (digit < 0 || digit > 9 || number > (0x7FFFFFFF - digit) / 10)
            return -1;
        number = number * 10 + digit;
    }
    return number;
}

bool is_text(const char* text, const char* word)
{
    return is(text, length(text), word);
}

// Where the last part of folder[0, end) starts, just after its slash; false
// for the root, "", which has none. A walked folder starts with a slash.
bool find_last_part(const char* folder, unsigned end, unsigned& start)
{
    if (end == 0)
        return false;
    start = end;
    while (folder[start - 1] != '/')
        --start;
    return true;
}

// Room for a procfs's "self" link and for what it leads to.
char self_link[path_room + sizeof "/self"];
char self_target[path_room];

// True when folder[0, root_end) is a procfs whose "self" leads to the number:
// that is this process as that procfs numbers it, which in a PID namespace
// of its own, or in a procfs of another namespace, is not what getpid() says.
bool is_own_number(const char* folder, unsigned root_end, const char* number, unsigned length,
                   const Lookups& lookups)
{
    for (unsigned i = 0; i < root_end; ++i)
        self_link[i] = folder[i];
    self_link[root_end] = '\0';
    return lookups.is_procfs(root_end > 0 ? self_link : "/") &&
           copy(self_link + root_end, sizeof self_link - root_end, "/self", "") &&
           lookups.read_link(self_link, self_target, sizeof self_target) &&
           is(number, length, self_target);
}

// A folder of this process's own descriptors, known by what it is, not by
// how it was named: <procfs>/<own number>/fd, or
// <procfs>/<own number>/task/<own number>/fd since the program's one thread
// has the process's number; or /dev/fd where that is a folder of its own
// (on Linux it is a link into /proc, and the walk has followed it).
bool is_descriptor_folder(const char* folder, const Lookups& lookups)
{
    if (is_text(folder, "/dev/fd"))
        return true;
    unsigned end = length(folder);
    unsigned start;
    if (!find_last_part(folder, end, start) || !is(folder + start, end - start, "fd"))
        return false;
    end = start - 1;
    if (!find_last_part(folder, end, start) || number_in(folder + start, end - start) < 0)
        return false;
    const char* const number = folder + start;
    const unsigned length = end - start;
    end = start - 1;
    if (is_own_number(folder, end, number, length, lookups))
        return true;
    unsigned process_start;
    if (!find_last_part(folder, end, start) || !is(folder + start, end - start, "task") ||
        !find_last_part(folder, start - 1, process_start) ||
        start - 1 - process_start != length)
        return false;
    for (unsigned i = 0; i < length; ++i)
        if (folder[process_start + i] != number[i])
            return false;
    return is_own_number(folder, process_start - 1, number, length, lookups);
}

// The descriptor that the name's last part stands for in the folder walked,
// or not_a_stream.
int descriptor_in_walked_folder(const char* part, unsigned length, const Lookups& lookups)
{
    if (is_text(walked, "/dev")) {
        const char* const streams[] = {"stdin", "stdout", "stderr"};
        for (int stream = 0; stream < 3; ++stream)
            if (is(part, length, streams[stream]))
                return stream;
    }
    if (is_descriptor_folder(walked, lookups)) {
        const int number = number_in(part, length);
        if (number >= 0)
            return number;
    }
    return not_a_stream;
}

bool start_walk(const char* name, const Lookups& lookups)
{
    if (length(name) >= path_room || !copy(pending, sizeof pending, name, ""))
        return false;
    walked_length = 0;
    walked[0] = '\0';
    if (name[0] == '/')
        return true;
    if (!lookups.current_folder(walked, path_room) || walked[0] != '/')
        return false;
    walked_length = length(walked);
    while (walked_length > 0 && walked[walked_length - 1] == '/')
        walked[--walked_length] = '\0';
    return true;
}

} // namespace

int descriptor_named(const char* name, const Lookups& lookups)
{
    if (!start_walk(name, lookups))
        return undecided;
    unsigned links = 0;
    const char* part = pending;
    for (;;) {
        while (*part == '/')
            ++part;
        if (*part == '\0')
            return not_a_stream;
        const char* end = part;
        while (*end != '\0' && *end != '/')
            ++end;
        const unsigned length = static_cast<unsigned>(end - part);
        if (is(part, length, ".") || is(part, length, "..")) {
            if (length == 2)
                drop_last_part();
            part = end;
            continue;
        }
        // Only a last part, with no slash after it, can be a stream.
        if (*end == '\0') {
            const int stream = descriptor_in_walked_folder(part, length, lookups);
            if (stream != not_a_stream)
                return stream;
        }
        if (!append_part(part, length))
            return undecided;
        switch (lookups.kind_of(walked)) {
        case Kind::folder:
            part = end;
            continue;
        case Kind::link:
            if (++links > most_links || !lookups.read_link(walked, target, sizeof target) ||
                !copy(spliced, sizeof spliced, target, end) ||
                !copy(pending, sizeof pending, spliced, ""))
                return undecided;
            drop_last_part();
            if (target[0] == '/') {
                walked_length = 0;
                walked[0] = '\0';
            }
            part = pending;
            continue;
        case Kind::missing:
        case Kind::file:
            return not_a_stream;
        case Kind::unknown:
            return undecided;
        }
        return undecided;
    }
}

} // namespace stream_names
