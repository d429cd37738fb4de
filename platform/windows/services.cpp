// The file and console services on Windows, through Win32 directly: every
// byte goes through as it is, and each message is written byte for byte.
#define _WIN32_WINNT 0x0602 // FILE_ID_INFO; where it is missing, only that query fails
#include <windows.h>

#include "platform/platform.hpp"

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

bool identify(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return true;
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
    return true;
}

bool is_stream_of(const FileIdentity& stream, platform::FileName name)
{
    FileIdentity file;
    return identify(name, file) && (stream.volume == 0 || stream.volume == file.volume) &&
           stream.index_high == file.index_high && stream.index_low == file.index_low;
}

// A message must never land in the files of the run: when standard output is
// the source or the destination (`alttopc a b >> a`), it goes to standard
// error.
HANDLE message_stream()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    platform::FileNames names;
    FileIdentity stream;
    if (platform::find_file_names(names) && identify_stream(output, stream) &&
        (is_stream_of(stream, names.source) || is_stream_of(stream, names.destination)))
        return GetStdHandle(STD_ERROR_HANDLE);
    return output;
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

void platform::print_string(const char* text)
{
    unsigned length = 0;
    while (text[length] != '$')
        ++length;
    unsigned written;
    write_fully(message_stream(), reinterpret_cast<const unsigned char*>(text), length, written);
}

// A folder does not open this way: it is "Source file cannot be opened".
bool platform::open_file(FileName name, FileHandle& handle)
{
    return open_with(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                     handle);
}

bool platform::create_file(FileName name, FileHandle& handle)
{
    return open_with(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, handle);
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

void platform::close_file(FileHandle handle)
{
    CloseHandle(to_handle(handle));
}

// Only a file on a disk can be destroyed by creating it again; NUL and CON
// are never refused.
bool platform::is_same_file(FileHandle source, FileName destination_name)
{
    FileIdentity opened;
    FileIdentity named;
    return identify(to_handle(source), opened) && identify(destination_name, named) &&
           is_same(opened, named);
}

void platform::end_program(int status)
{
    ExitProcess(static_cast<UINT>(status));
}
