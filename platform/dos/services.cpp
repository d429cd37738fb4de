// The file and console services under MS-DOS, through INT 21h.
#include "platform/platform.hpp"
#include "translator/command_tail.hpp"

extern CommandTail psp_command_tail;

namespace {

// One INT 21h call with AX, BX, CX and DS:DX; AX holds the result after it,
// and the functions called through it keep every other register. False when
// DOS reports a failure through the carry flag.
bool dos(unsigned& ax, unsigned bx, unsigned cx, const void* dx)
{
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(bx), "c"(cx), "d"(dx)
                 : "memory");
    return !failed;
}

// Open (AL = 0, for reading) and create (CX = 0, no attribute bits) alike.
bool open_with(unsigned function, const char* name, platform::FileHandle& handle)
{
    unsigned ax = function;
    if (!dos(ax, 0, 0, name))
        return false;
    handle = static_cast<platform::FileHandle>(ax & 0xFFFF);
    return true;
}

// A read or a write: the count done comes back in AX.
bool transfer(unsigned function, platform::FileHandle handle, const void* buffer, unsigned count,
              unsigned& done)
{
    unsigned ax = function;
    if (!dos(ax, static_cast<unsigned>(handle), count, buffer))
        return false;
    done = ax & 0xFFFF;
    return true;
}

// Function 30h also returns in BX and CX.
unsigned dos_major_version()
{
    unsigned ax = 0x3000;
    asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx");
    return ax & 0xFF;
}

// The full drive, path and name that DOS itself resolves a name to (TRUENAME).
char canonical_names[2][128];

bool canonicalise(const char* name, char* canonical)
{
    bool failed;
    unsigned ax = 0x6000;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax), "+S"(name), "+D"(canonical)
                 :
                 : "memory");
    return !failed;
}

char upper_case(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (upper_case(*a) != upper_case(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

} // namespace

bool platform::find_file_names(FileNames& names)
{
    return parse_command_tail(psp_command_tail, names);
}

void platform::print_string(const char* text)
{
    unsigned ax = 0x0900;
    dos(ax, 0, 0, text);
}

bool platform::open_file(const char* name, FileHandle& handle)
{
    return open_with(0x3D00, name, handle);
}

bool platform::create_file(const char* name, FileHandle& handle)
{
    return open_with(0x3C00, name, handle);
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    return transfer(0x3F00, handle, buffer, count, count_read);
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    return transfer(0x4000, handle, buffer, count, count_written);
}

void platform::close_file(FileHandle handle)
{
    unsigned ax = 0x3E00;
    dos(ax, static_cast<unsigned>(handle), 0, nullptr);
}

// DOS 3 and later resolve both names to the one form DOS uses; DOS 2 has no
// such service, and the names are compared as typed, in either case.
bool platform::is_same_file(FileHandle, const char* source_name, const char* destination_name)
{
    if (dos_major_version() < 3)
        return same_name(source_name, destination_name);
    return canonicalise(source_name, canonical_names[0]) &&
           canonicalise(destination_name, canonical_names[1]) &&
           same_name(canonical_names[0], canonical_names[1]);
}

void platform::end_program(int status)
{
    unsigned ax = 0x4C00 | static_cast<unsigned>(status);
    dos(ax, 0, 0, nullptr);
    __builtin_unreachable();
}
