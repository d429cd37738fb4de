// altguess's and altconv's services on Windows (guess/services.hpp): names
// come in UTF-16 and are printed in UTF-8, as are the system's words for a
// failure; on a console, as the characters they are.
#include <windows.h>

#include "guess/services.hpp"

namespace {

// A console shows bytes in its own code page (437 or 850, say), where a
// name in UTF-8 would be mojibake: it is given the text in UTF-16, a part
// of whole characters at a time.
bool write_to_console(HANDLE console, const char* text, DWORD length)
{
    wchar_t wide[4096];
    for (DWORD at = 0; at < length;) {
        DWORD part = length - at < 4000 ? length - at : 4000;
        while (part < length - at && part > 0 && (static_cast<unsigned char>(text[at + part]) & 0xC0) == 0x80)
            --part;
        const int count = MultiByteToWideChar(CP_UTF8, 0, text + at, static_cast<int>(part), wide, 4096);
        DWORD written;
        if (count <= 0 || !WriteConsoleW(console, wide, static_cast<DWORD>(count), &written, nullptr))
            return false;
        at += part;
    }
    return true;
}

// Through the translator's write: all of it, or false.
bool write_all(HANDLE handle, const char* text, DWORD length)
{
    DWORD mode;
    if (GetConsoleMode(handle, &mode))
        return write_to_console(handle, text, length);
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
