// altguess on Windows: each file named read through once, a line for each on
// standard output, in the order given, the names written in UTF-8. The C
// runtime's wmain hands over the command line in UTF-16; nothing else of the
// runtime is used.
#include <windows.h>

#include "guess/guess.hpp"
#include "guess/messages.hpp"

namespace {

unsigned char block[1 << 16];
guess::Guesser guesser;
char utf8_name[3 * 32768 + 1];

bool write_all(HANDLE handle, const char* text, DWORD length)
{
    while (length > 0) {
        DWORD put = 0;
        if (!WriteFile(handle, text, length, &put, nullptr) || put == 0)
            return false;
        text += put;
        length -= put;
    }
    return true;
}

bool print(HANDLE handle, const char* text)
{
    DWORD length = 0;
    while (text[length] != '\0')
        ++length;
    return write_all(handle, text, length);
}

// The name as UTF-8, for the lines printed.
const char* utf8_of(const wchar_t* name)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8_name, sizeof utf8_name, nullptr, nullptr);
    return length > 0 ? utf8_name : "?";
}

// The system's words for an error, in UTF-8, without the full stop and line
// end that Windows ends them with, as strerror gives them on POSIX.
const char* reason_of(DWORD error)
{
    static wchar_t wide_reason[512];
    static char reason[3 * 512 + 1];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, wide_reason, 512, nullptr);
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

void report_failure(const wchar_t* name, const char* what)
{
    const DWORD failure = GetLastError();
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    print(error, guess::messages::program);
    print(error, utf8_of(name));
    print(error, what);
    print(error, " (");
    print(error, reason_of(failure));
    print(error, ")\r\n");
}

bool judge(const wchar_t* name, guess::Result& result)
{
    const HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report_failure(name, guess::messages::cannot_be_opened);
        return false;
    }
    guesser.start();
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            const DWORD failure = GetLastError();
            CloseHandle(file);
            SetLastError(failure);
            report_failure(name, guess::messages::cannot_be_read);
            return false;
        }
        if (got == 0)
            break;
        guesser.read(block, got);
    }
    CloseHandle(file);
    result = guesser.result();
    return true;
}

} // namespace

// cmd hands a pattern over as it was typed (`altguess mixed\*.txt`): the C
// runtime expands it into the names it matches, each with its folder, as
// Windows users expect of a command-line tool; a pattern that matches
// nothing stays the name given, which then cannot be opened. The translators
// take exactly two names, never expanded.
extern "C" {
int _dowildcard = -1;
}

extern "C" int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        print(GetStdHandle(STD_ERROR_HANDLE), guess::messages::usage);
        return 2;
    }
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        guess::Result result;
        if (!judge(argv[i], result)) {
            status = 1;
            continue;
        }
        char line[160];
        const unsigned length = guess::describe(result, line);
        if (!print(output, utf8_of(argv[i])) || !print(output, ": ") || !write_all(output, line, length) ||
            !print(output, "\r\n")) {
            const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
            print(error, guess::messages::program);
            print(error, guess::messages::cannot_write_output);
            print(error, "\r\n");
            return 1;
        }
    }
    return status;
}
