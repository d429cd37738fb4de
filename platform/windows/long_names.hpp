// A name given on the command line as CreateFileW takes it. One longer than
// MAX_PATH opens only as a full path behind \\?\ (\\?\UNC\ for
// \\server\share), which takes the path as it stands, so it is made full
// first. The answer stays until the next call, from one thread at a time.
#pragma once

#include <windows.h>

#include "translator/services.hpp"

inline const wchar_t* openable(platform::FileName name)
{
    static wchar_t long_name[32768];
    const wchar_t* const given = static_cast<const wchar_t*>(name);
    if (lstrlenW(given) < MAX_PATH - 12 || (given[0] == L'\\' && given[1] == L'\\' &&
                                            (given[2] == L'?' || given[2] == L'.')))
        return given;
    wchar_t* const full = long_name + 7;
    const DWORD length = GetFullPathNameW(given, 32768 - 8, full, nullptr);
    if (length == 0 || length >= 32768 - 8)
        return given;
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    wchar_t* const start = unc ? long_name + 1 : long_name + 3;
    CopyMemory(start, unc ? L"\\\\?\\UNC" : L"\\\\?\\", (unc ? 7 : 4) * sizeof(wchar_t));
    return start;
}
