#include "platform/posix/stream_names.hpp"

namespace stream_names {

namespace {

// The kernel follows at most 40 links in one name.
constexpr unsigned most_links = 40;

// The folder walked so far, absolute and free of links: "" is the root.
char walked[path_room];
unsigned walked_length;
// What is left to walk, and room to put a link's target before it.
char pending[2 * path_room];
char spliced[2 * path_room];
char target[path_room];

unsigned length_of(const char* text)
{
    unsigned length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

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

// The text after the prefix, or nullptr.
const char* after(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++text)
        if (*text != *prefix)
            return nullptr;
    return text;
}

// The text after the process's own number, or nullptr.
const char* after_own_process(const char* text, long own_process)
{
    if (text == nullptr)
        return nullptr;
    unsigned length = 0;
    while (text[length] >= '0' && text[length] <= '9')
        ++length;
    const int number = number_in(text, length);
    return number >= 0 && number == own_process ? text + length : nullptr;
}

bool is_text(const char* text, const char* word)
{
    const char* rest = text != nullptr ? after(text, word) : nullptr;
    return rest != nullptr && *rest == '\0';
}

// The program runs in one thread, whose number is the process's own.
bool is_descriptor_folder(const char* folder, long own_process)
{
    if (is_text(folder, "/dev/fd") || is_text(folder, "/proc/self/fd") ||
        is_text(folder, "/proc/thread-self/fd"))
        return true;
    const char* const process = after_own_process(after(folder, "/proc/"), own_process);
    return is_text(process, "/fd") ||
           is_text(after_own_process(process != nullptr ? after(process, "/task/") : nullptr,
                                     own_process),
                   "/fd");
}

// The descriptor that the name's last part stands for in the folder walked,
// or not_a_stream.
int descriptor_in_walked_folder(const char* part, unsigned length, long own_process)
{
    if (is_text(walked, "/dev")) {
        const char* const streams[] = {"stdin", "stdout", "stderr"};
        for (int stream = 0; stream < 3; ++stream)
            if (is(part, length, streams[stream]))
                return stream;
    }
    if (is_descriptor_folder(walked, own_process)) {
        const int number = number_in(part, length);
        if (number >= 0)
            return number;
    }
    return not_a_stream;
}

bool start_walk(const char* name, const Lookups& lookups)
{
    if (length_of(name) >= path_room || !copy(pending, sizeof pending, name, ""))
        return false;
    walked_length = 0;
    walked[0] = '\0';
    if (name[0] == '/')
        return true;
    if (!lookups.current_folder(walked, path_room) || walked[0] != '/')
        return false;
    walked_length = length_of(walked);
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
            const int stream = descriptor_in_walked_folder(part, length, lookups.own_process);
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
