// The file and console services on Windows, through Win32 directly: every
// byte goes through as it is, and each message is written byte for byte.
#define _WIN32_WINNT 0x0602 // FILE_ID_INFO's type; the query itself is looked up
#include <windows.h>

#include "platform/one_file_through_a_view.hpp"
#include "platform/windows/long_names.hpp"
#include "platform/windows/file_identity.hpp"
#include "translator/messages.hpp"
#include "translator/services.hpp"
#include "translator/translator.hpp"

namespace {

HANDLE to_handle(platform::FileHandle handle)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

platform::FileHandle from_handle(HANDLE handle)
{
    return static_cast<platform::FileHandle>(reinterpret_cast<INT_PTR>(handle));
}

// FileIdInfo, the query for a file's whole 128-bit ID (ReFS needs all of it),
// is Windows 8's: looked up when first needed, so that the programs load on
// Windows XP, where it is missing.
using FileInformationQuery = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// A function of kernel32 by its name, or null where this Windows lacks it.
template <class Function>
Function kernel32_function(const char* name)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)))
                  : nullptr;
}

FileInformationQuery file_id_query()
{
    static const FileInformationQuery query =
        kernel32_function<FileInformationQuery>("GetFileInformationByHandleEx");
    return query;
}

// A standard handle that the program inherited may refuse the first query
// (wine refuses it for a file inherited from a Linux process) and still give
// its whole ID, with a volume of 0.
bool identify(HANDLE handle, FileIdentity& identity)
{
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    identity = {};
    BY_HANDLE_FILE_INFORMATION information;
    const bool indexed = GetFileInformationByHandle(handle, &information);
    if (indexed)
        take_index(identity, information.dwVolumeSerialNumber, information.nFileIndexHigh,
                   information.nFileIndexLow);
    FILE_ID_INFO whole;
    FILE_BASIC_INFO times;
    const FileInformationQuery query = file_id_query();
    if (query && query(handle, FileIdInfo, &whole, sizeof whole))
        take_whole_id(identity, whole.VolumeSerialNumber, whole.FileId.Identifier);
    if (indexed && query && query(handle, FileBasicInfo, &times, sizeof times))
        take_look(identity,
                  static_cast<unsigned long long>(information.nFileSizeHigh) << 32 |
                      information.nFileSizeLow,
                  static_cast<unsigned long long>(times.LastWriteTime.QuadPart),
                  static_cast<unsigned long long>(times.ChangeTime.QuadPart));
    return is_known(identity);
}

// Opened for no access at all: a name can be identified while another
// program has it open, and a folder too.
bool identify(platform::FileName name, FileIdentity& identity)
{
    const HANDLE handle =
        CreateFileW(openable(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool identified = identify(handle, identity);
    CloseHandle(handle);
    return identified;
}

// A stream's unknown volume counts as any: at worst a message goes to
// standard error.
bool is_stream_of(const FileIdentity& stream, platform::FileName name, platform::FileHandle handle)
{
    if (name == nullptr)
        return false;
    FileIdentity file;
    const bool identified = handle != platform::no_file ? identify(to_handle(handle), file)
                                                        : identify(name, file);
    return identified && is_same(stream, file, true);
}

// True when a message written to the standard handle would land in one of
// the run's files (`alttopc a b >> a`, `> b 2>&1`).
bool leads_into_the_run(DWORD standard_handle, const platform::RunFiles& files)
{
    FileIdentity stream;
    return identify(GetStdHandle(standard_handle), stream) &&
           (is_stream_of(stream, files.names.source, files.source) ||
            is_stream_of(stream, files.names.destination, files.destination));
}

// One read, of what the source has: the console gives a line a read, a pipe
// what its writer wrote. A pipe ends when its writer has gone, with a broken
// pipe; a message longer than asked gives its first part and
// ERROR_MORE_DATA. A pipe's writer may write nothing, which its reader reads
// as nothing: the pipe ends only when its writer has gone, as a peek at it
// tells.
bool writer_still_there(HANDLE handle)
{
    return GetFileType(handle) == FILE_TYPE_PIPE &&
           PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr);
}

bool read_some(HANDLE handle, unsigned char* buffer, unsigned count, unsigned& count_read)
{
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, count, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                count_read = 0;
                return true;
            }
            if (error != ERROR_MORE_DATA)
                return false;
        }
        if (got > 0 || !writer_still_there(handle)) {
            count_read = got;
            return true;
        }
    }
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
    const HANDLE opened = CreateFileW(openable(name), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    handle = from_handle(opened);
    return true;
}

// cmd holds the file of `alttopc a b > b` without sharing its writing: when
// the destination is standard output, a copy of that handle is the
// destination, as a POSIX program opens the shell's file once more.
bool open_standard_output(platform::FileName name, platform::FileHandle& handle)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    FileIdentity stream;
    HANDLE copy;
    if (!identify(output, stream) || !is_stream_of(stream, name, platform::no_file) ||
        !DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    handle = from_handle(copy);
    return true;
}

} // namespace

// Standard output, or standard error when standard output leads into one of
// the run's files or cannot be written (closed at start), or nowhere when
// neither will do. A message that was begun is not begun again elsewhere.
void platform::print_message(const char* text, const RunFiles& files)
{
    static constexpr DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    unsigned length = 0;
    while (text[length] != '\0')
        ++length;
    for (DWORD stream : streams)
        if (!leads_into_the_run(stream, files)) {
            unsigned written;
            write_fully(GetStdHandle(stream), reinterpret_cast<const unsigned char*>(text), length,
                        written);
            if (written > 0)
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
// anew would be. Every name is a file's on Windows: standard output, reached
// by the name of the file it was sent to, is that file.
bool platform::open_destination(FileName name, FileHandle, FileHandle& handle, bool& is_given)
{
    is_given = false;
    // A file that another program holds without sharing its writing (cmd's
    // `>> source`) cannot be written; opened for no access at all, it can
    // still be recognised as the source, and emptying it fails.
    if (!open_with(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, handle))
        return GetLastError() == ERROR_SHARING_VIOLATION &&
               (open_standard_output(name, handle) ||
                open_with(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, handle));
    BY_HANDLE_FILE_INFORMATION information;
    if (GetLastError() != ERROR_ALREADY_EXISTS || GetFileType(to_handle(handle)) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(to_handle(handle), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0)
        return true;
    CloseHandle(to_handle(handle));
    handle = platform::no_file;
    return false;
}

namespace {

// ReOpenFile, Vista's: a second handle to an open file, with access of its
// own and a position of its own. Looked up when first needed, so that the
// programs load on Windows XP, where it is missing.
using Reopen = HANDLE(WINAPI*)(HANDLE, DWORD, DWORD, DWORD);

Reopen reopen_query()
{
    static const Reopen query = kernel32_function<Reopen>("ReOpenFile");
    return query;
}

HANDLE reopened(HANDLE handle, DWORD access)
{
    return reopen_query()(handle, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          0);
}

// The calls that tell two files apart through a view, on Windows: each on a
// second handle of its own (ReOpenFile), with the access it needs and a
// position of its own.
struct WindowsFiles {
    using Handle = HANDLE;
    using Time = LARGE_INTEGER;
    using Times = one_file_through_a_view::Times<Time>;

    static bool read_start(HANDLE file, unsigned char* buffer, unsigned size, unsigned& count_read)
    {
        count_read = 0;
        const HANDLE reader = reopened(file, GENERIC_READ);
        if (reader == INVALID_HANDLE_VALUE)
            return false;
        bool read = true;
        while (count_read < size) {
            DWORD count;
            if (!ReadFile(reader, buffer + count_read, size - count_read, &count, nullptr)) {
                read = false;
                break;
            }
            if (count == 0)
                break;
            count_read += count;
        }
        CloseHandle(reader);
        return read;
    }

    static bool times_now(HANDLE file, Times& times)
    {
        const HANDLE asked = reopened(file, FILE_READ_ATTRIBUTES);
        if (asked == INVALID_HANDLE_VALUE)
            return false;
        FILE_BASIC_INFO basic;
        const bool known = file_id_query()(asked, FileBasicInfo, &basic, sizeof basic);
        CloseHandle(asked);
        times = {basic.LastAccessTime, basic.LastWriteTime, basic.ChangeTime};
        return known;
    }

    // Within the last 20 ms (in the 100 ns of a FILETIME), or ahead of this
    // machine's clock.
    static bool is_recent(const Time& time)
    {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const long long at = static_cast<long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
        return at - time.QuadPart < 200000;
    }

    static void pause() { Sleep(20); }

    // 1980-01-01, which every file system can hold.
    static Time mark(const Times& own, const Times& other)
    {
        Time mark;
        mark.QuadPart = 119600064000000000LL;
        if (own.modified.QuadPart == mark.QuadPart || other.modified.QuadPart == mark.QuadPart)
            mark.QuadPart += 20000000;
        return mark;
    }

    static bool set_times(HANDLE file, const Time& accessed, const Time& modified)
    {
        const HANDLE changed = reopened(file, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
        if (changed == INVALID_HANDLE_VALUE)
            return false;
        const FILETIME access = {accessed.LowPart, static_cast<DWORD>(accessed.HighPart)};
        const FILETIME write = {modified.LowPart, static_cast<DWORD>(modified.HighPart)};
        const bool set = SetFileTime(changed, nullptr, &access, &write);
        CloseHandle(changed);
        return set;
    }

    static bool same_time(const Time& a, const Time& b) { return a.QuadPart == b.QuadPart; }
};

} // namespace

// Only a file on a disk can be destroyed by emptying it; NUL and CON are never
// refused. The two are compared as opened, so no other program can change
// what a name leads to between the comparison and the emptying. On one
// volume a file is known by its ID. Across two, where one may be a view of
// the other's (see on_two_volumes), two files are told apart as on POSIX
// (platform/one_file_through_a_view.hpp). On Windows XP, which cannot
// open a second handle to an open file, the same ID, size and times tell.
bool platform::is_same_file(FileHandle source, FileHandle destination)
{
    FileIdentity opened_source;
    FileIdentity opened_destination;
    const HANDLE source_handle = to_handle(source);
    const HANDLE destination_handle = to_handle(destination);
    if (!identify(source_handle, opened_source) ||
        !identify(destination_handle, opened_destination))
        return false;
    if (is_one_file(opened_source, opened_destination))
        return true;
    if (!on_two_volumes(opened_source, opened_destination))
        return false;
    if (!reopen_query() || !file_id_query())
        return is_same(opened_source, opened_destination);
    WindowsFiles files;
    return one_file_through_a_view::is_one_file(files, source_handle, destination_handle);
}

bool platform::empty_destination(FileHandle destination, bool)
{
    const HANDLE handle = to_handle(destination);
    return GetFileType(handle) != FILE_TYPE_DISK ||
           (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(handle));
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    return read_some(to_handle(handle), buffer, count, count_read);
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

namespace {

// A console that no other program shares (cmd shares its own), read and
// written by the program itself: Explorer started it, and the window closes
// when it ends.
bool console_is_its_own()
{
    DWORD processes[2];
    DWORD mode;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

void wait_for_a_key()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD count;
        if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0)
            return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
    }
}

} // namespace

// Double-clicked, the program would show its usage message in a window that
// closes at once: it says how to run it, and waits for a key.
void platform::end_program(int status)
{
    if (status == exit_usage && console_is_its_own()) {
        print_message(messages::run_from_a_command_prompt, RunFiles{});
        wait_for_a_key();
    }
    ExitProcess(static_cast<UINT>(status));
}
