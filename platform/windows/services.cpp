// The file and console services on Windows, through Win32 directly: every
// byte goes through as it is, and each message is written byte for byte.
#define _WIN32_WINNT 0x0602 // FILE_ID_INFO; where it is missing, only that query fails
#include <windows.h>

#include "translator/services.hpp"

namespace {

HANDLE to_handle(platform::FileHandle handle)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

platform::FileHandle from_handle(HANDLE handle)
{
    return static_cast<platform::FileHandle>(reinterpret_cast<INT_PTR>(handle));
}

const wchar_t* wide(platform::FileName name)
{
    return static_cast<const wchar_t*>(name);
}

// What makes a file the same file: its volume and its index there, whatever
// name, case, short 8.3 name or hard link reaches it. Devices (NUL, CON) and
// pipes have none.
struct FileIdentity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

// Some network redirectors give every file the index 0: it tells nothing.
bool known(const FileIdentity& identity)
{
    return identity.index_high != 0 || identity.index_low != 0;
}

bool identify(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return known(identity);
}

// Opened for no access at all: a name can be identified while another
// program has it open, and a folder too.
bool identify(platform::FileName name, FileIdentity& identity)
{
    const HANDLE handle =
        CreateFileW(wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool identified = identify(handle, identity);
    CloseHandle(handle);
    return identified;
}

bool is_same(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

// A standard handle that the program inherited may refuse the query above (wine
// refuses it for a file inherited from a Linux process) and still give its
// file ID, with no volume. Its volume then counts as any: at worst a message goes to standard
// error.
bool identify_stream(HANDLE handle, FileIdentity& identity)
{
    if (identify(handle, identity))
        return true;
    FILE_ID_INFO information;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information))
        return false;
    unsigned long long index;
    static_assert(sizeof index <= sizeof information.FileId.Identifier, "file ID too short");
    CopyMemory(&index, information.FileId.Identifier, sizeof index);
    identity = {static_cast<DWORD>(information.VolumeSerialNumber),
                static_cast<DWORD>(index >> 32), static_cast<DWORD>(index)};
    return known(identity);
}

bool is_stream_of(const FileIdentity& stream, platform::FileName name, platform::FileHandle handle)
{
    if (name == nullptr)
        return false;
    FileIdentity file;
    const bool identified = handle != platform::no_file ? identify(to_handle(handle), file)
                                                        : identify(name, file);
    return identified && (stream.volume == 0 || stream.volume == file.volume) &&
           stream.index_high == file.index_high && stream.index_low == file.index_low;
}

// True when a message written to the standard handle would land in one of
// the run's files (`alttopc a b >> a`, `> b 2>&1`).
bool leads_into_the_run(DWORD standard_handle, const platform::RunFiles& files)
{
    FileIdentity stream;
    return identify_stream(GetStdHandle(standard_handle), stream) &&
           (is_stream_of(stream, files.names.source, files.source) ||
            is_stream_of(stream, files.names.destination, files.destination));
}

// The console returns a line a read, and a pipe ends with a broken pipe, not
// a count of 0; only the end of the source may return short.
bool read_fully(HANDLE handle, unsigned char* buffer, unsigned count, unsigned& count_read)
{
    count_read = 0;
    while (count_read < count) {
        DWORD got;
        if (!ReadFile(handle, buffer + count_read, count - count_read, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE;
        if (got == 0)
            break;
        count_read += got;
    }
    return true;
}

bool write_fully(HANDLE handle, const unsigned char* buffer, unsigned count,
                 unsigned& count_written)
{
    count_written = 0;
    while (count_written < count) {
        DWORD put;
        if (!WriteFile(handle, buffer + count_written, count - count_written, &put, nullptr))
            return false;
        if (put == 0)
            break;
        count_written += put;
    }
    return true;
}

bool open_with(platform::FileName name, DWORD access, DWORD sharing, DWORD disposition,
               platform::FileHandle& handle)
{
    const HANDLE opened = CreateFileW(wide(name), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    handle = from_handle(opened);
    return true;
}

} // namespace

// Standard output, or standard error when standard output leads into one of
// the run's files, or nowhere when both do.
void platform::print_message(const char* text, const RunFiles& files)
{
    static constexpr DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD stream : streams)
        if (!leads_into_the_run(stream, files)) {
            unsigned length = 0;
            while (text[length] != '\0')
                ++length;
            unsigned written;
            write_fully(GetStdHandle(stream), reinterpret_cast<const unsigned char*>(text), length,
                        written);
            return;
        }
}

// A folder does not open this way: it is "Source file cannot be opened".
bool platform::open_source(FileName name, FileHandle& handle)
{
    return open_with(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                     handle);
}

// Opened, or created, without being emptied. Others may go on writing to it
// as cmd does with `> b`. A hidden or system file is refused, as creating it
// anew would be.
bool platform::open_destination(FileName name, FileHandle, FileHandle& handle)
{
    // A file that another program holds without sharing its writing (cmd's
    // `>> source`) cannot be written; opened for no access at all, it can
    // still be recognised as the source, and emptying it fails.
    if (!open_with(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, handle))
        return GetLastError() == ERROR_SHARING_VIOLATION &&
               open_with(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, handle);
    BY_HANDLE_FILE_INFORMATION information;
    if (GetLastError() != ERROR_ALREADY_EXISTS || GetFileType(to_handle(handle)) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(to_handle(handle), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0)
        return true;
    CloseHandle(to_handle(handle));
    return false;
}

// Only a file on a disk can be destroyed by emptying it; NUL and CON are never
// refused. The two are compared as opened, so no other program can change
// what a name leads to between the comparison and the emptying.
bool platform::is_same_file(FileHandle source, FileHandle destination)
{
    FileIdentity opened_source;
    FileIdentity opened_destination;
    return identify(to_handle(source), opened_source) &&
           identify(to_handle(destination), opened_destination) &&
           is_same(opened_source, opened_destination);
}

bool platform::empty_destination(FileHandle destination)
{
    const HANDLE handle = to_handle(destination);
    return GetFileType(handle) != FILE_TYPE_DISK ||
           (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(handle));
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    return read_fully(to_handle(handle), buffer, count, count_read);
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    return write_fully(to_handle(handle), buffer, count, count_written);
}

bool platform::close_file(FileHandle handle)
{
    return CloseHandle(to_handle(handle)) != 0;
}

void platform::end_program(int status)
{
    ExitProcess(static_cast<UINT>(status));
}
