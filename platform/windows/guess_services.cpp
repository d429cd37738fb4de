// altguess's own services on Windows (guess/services.hpp): names come in
// UTF-16 and are printed in UTF-8, as are the system's words for a failure.
#include <windows.h>

#include "guess/services.hpp"

namespace {

// Through the translator's write: all of it, or false.
bool write_all(HANDLE handle, const char* text, DWORD length)
{
    unsigned written;
    return platform::write_file(static_cast<platform::FileHandle>(reinterpret_cast<INT_PTR>(handle)),
                                reinterpret_cast<const unsigned char*>(text), length, written) &&
           written == length;
}

} // namespace

const char platform::line_end[] = "\r\n";

bool platform::open_to_read(FileName name, FileHandle& handle)
{
    const HANDLE file = CreateFileW(static_cast<const wchar_t*>(name), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    handle = static_cast<FileHandle>(reinterpret_cast<INT_PTR>(file));
    return true;
}

bool platform::write_output(const char* text, unsigned length)
{
    return write_all(GetStdHandle(STD_OUTPUT_HANDLE), text, length);
}

void platform::write_error(const char* text)
{
    DWORD length = 0;
    while (text[length] != '\0')
        ++length;
    write_all(GetStdHandle(STD_ERROR_HANDLE), text, length);
}

bool platform::printable_name(FileName name, char* out, unsigned room)
{
    return WideCharToMultiByte(CP_UTF8, 0, static_cast<const wchar_t*>(name), -1, out,
                               static_cast<int>(room), nullptr, nullptr) > 0;
}

// Without the full stop and line end that Windows ends them with, as
// strerror gives them on POSIX.
const char* platform::reason_of_last_failure()
{
    static wchar_t wide_reason[512];
    static char reason[3 * 512 + 1];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, GetLastError(), 0, wide_reason, 512, nullptr);
    while (length > 0 && (wide_reason[length - 1] == L'\r' || wide_reason[length - 1] == L'\n' ||
                          wide_reason[length - 1] == L' ' || wide_reason[length - 1] == L'.'))
        --length;
    if (length == 0)
        return "an error the system does not name";
    wide_reason[length] = L'\0';
    return WideCharToMultiByte(CP_UTF8, 0, wide_reason, -1, reason, sizeof reason, nullptr,
                               nullptr) > 0
               ? reason
               : "an error the system does not name";
}
