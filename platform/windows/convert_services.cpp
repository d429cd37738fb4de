// altconv's own services on Windows (convert/services.hpp). A folder is an
// open handle, and a name inside it is opened relative to that handle by
// the native NtCreateFile, so that a name never leads outside the tree it
// was found in, whatever is renamed above it, and no path grows past
// MAX_PATH however deep the tree. Names inside a folder are UTF-16 on disk
// and UTF-8 in the run: a lone surrogate, which a name may hold, is kept as
// the three bytes it would be, so that every name read opens again. The
// native calls are looked up in ntdll, which every Windows since NT has;
// Vista's are looked up where used, so that the program loads on XP.
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <winternl.h>

#include "convert/services.hpp"
#include "platform/windows/long_names.hpp"

namespace {

HANDLE to_handle(platform::FileHandle handle)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

platform::FileHandle from_handle(HANDLE handle)
{
    return static_cast<platform::FileHandle>(reinterpret_cast<INT_PTR>(handle));
}

// The native calls and the classes of what they say, as ntdll numbers them.
using CreateCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                    ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using QueryCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using ListCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG, BOOLEAN,
                                  PUNICODE_STRING, BOOLEAN);
using ErrorCall = ULONG(NTAPI*)(NTSTATUS);
constexpr ULONG full_directory_information = 2;
constexpr ULONG basic_information = 4;
constexpr ULONG rename_information = 10;
constexpr ULONG disposition_information = 13;
constexpr ULONG attribute_tag_information = 35;
constexpr NTSTATUS no_more_files = static_cast<NTSTATUS>(0x80000006L);

struct Native {
    CreateCall create;
    QueryCall query;
    QueryCall set;
    ListCall list;
    ErrorCall error_of;
};

const Native& native()
{
    static Native calls;
    if (calls.create == nullptr) {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto call = [ntdll](const char* name) {
            return reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name));
        };
        calls.query = reinterpret_cast<QueryCall>(call("NtQueryInformationFile"));
        calls.set = reinterpret_cast<QueryCall>(call("NtSetInformationFile"));
        calls.list = reinterpret_cast<ListCall>(call("NtQueryDirectoryFile"));
        calls.error_of = reinterpret_cast<ErrorCall>(call("RtlNtStatusToDosError"));
        calls.create = reinterpret_cast<CreateCall>(call("NtCreateFile"));
    }
    return calls;
}

// A native call's answer, as GetLastError gives it for the messages.
bool succeeded(NTSTATUS status)
{
    if (status >= 0)
        return true;
    SetLastError(native().error_of(status));
    return false;
}

// What the walk and the copy keep of a name's facts.
struct FullDirectoryEntry {
    ULONG next_entry_offset;
    ULONG file_index;
    LARGE_INTEGER creation_time, last_access_time, last_write_time, change_time;
    LARGE_INTEGER end_of_file, allocation_size;
    ULONG attributes;
    ULONG name_length;
    ULONG reparse_tag; // the EA size, but a reparse point's tag where it is one
    WCHAR name[1];
};
struct BasicFacts {
    LARGE_INTEGER creation_time, last_access_time, last_write_time, change_time;
    ULONG attributes;
};
struct AttributeTag {
    ULONG attributes;
    ULONG reparse_tag;
};
struct NewName {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG name_length;
    WCHAR name[256];
};
struct Disposition {
    BOOLEAN delete_file;
};

// A name of 255 UTF-16 units at most, as every Windows file system keeps.
constexpr unsigned longest_name = 255;

// UTF-8 into UTF-16 and back, a lone surrogate kept as three bytes.
bool to_wide(const char* name, WCHAR (&wide)[longest_name + 1], USHORT& length)
{
    unsigned count = 0;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(name); *at != 0;) {
        unsigned code;
        unsigned more;
        if (*at < 0x80)
            code = *at, more = 0;
        else if (*at >= 0xC2 && *at < 0xE0)
            code = *at & 0x1Fu, more = 1;
        else if (*at >= 0xE0 && *at < 0xF0)
            code = *at & 0x0Fu, more = 2;
        else if (*at >= 0xF0 && *at < 0xF5)
            code = *at & 0x07u, more = 3;
        else
            return false;
        ++at;
        for (; more > 0; --more, ++at) {
            if ((*at & 0xC0) != 0x80)
                return false;
            code = code << 6 | (*at & 0x3Fu);
        }
        if (count + (code >= 0x10000 ? 2 : 1) > longest_name)
            return false;
        if (code >= 0x10000) {
            wide[count++] = static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10));
            wide[count++] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide[count++] = static_cast<WCHAR>(code);
        }
    }
    wide[count] = 0;
    length = static_cast<USHORT>(count * sizeof(WCHAR));
    return count > 0;
}

bool to_utf8(const WCHAR* wide, unsigned count, char* name, unsigned room)
{
    unsigned length = 0;
    for (unsigned i = 0; i < count; ++i) {
        unsigned code = wide[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00u);
        const unsigned size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (length + size >= room)
            return false;
        if (size == 1) {
            name[length++] = static_cast<char>(code);
            continue;
        }
        static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (unsigned k = size; k-- > 1;)
            name[length + k] = static_cast<char>(0x80 | (code & 0x3F)), code >>= 6;
        name[length] = static_cast<char>(lead[size] | code);
        length += size;
    }
    name[length] = '\0';
    return true;
}

// Opens a name inside an open folder, never through a link (a reparse
// point is opened as itself), as NtCreateFile takes it.
bool open_in(HANDLE folder, const char* name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
             ULONG options, ULONG attributes, HANDLE& opened)
{
    WCHAR wide[longest_name + 1];
    UNICODE_STRING text;
    if (!to_wide(name, wide, text.Length)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    text.MaximumLength = text.Length;
    text.Buffer = wide;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    return succeeded(native().create(&opened, access | SYNCHRONIZE, &object, &io, nullptr, attributes, sharing,
                                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                                     nullptr, 0));
}

constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG open_existing = 1; // FILE_OPEN
constexpr ULONG non_directory = 0x40; // FILE_NON_DIRECTORY_FILE

// A folder as the walk and the copy use it: listed, written into, its facts
// read and set; held without sharing its deletion, so that nobody can move
// it while the run is inside it.
constexpr ACCESS_MASK folder_access =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK source_folder_access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE;
constexpr ULONG folder_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A reparse point that stands for another name (a symbolic link, a
// junction) is a link; any other (a file kept in the cloud, or
// deduplicated) is the file or folder it holds.
bool is_link(ULONG attributes, ULONG tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag & 0x20000000) != 0;
}

platform::Kind kind_of(ULONG attributes, ULONG tag)
{
    return is_link(attributes, tag)                        ? platform::Kind::link
           : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? platform::Kind::folder
                                                           : platform::Kind::file;
}

// The attributes that a copy keeps, as its permissions.
constexpr unsigned kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The attributes a copy is given: those it keeps, or none at all.
ULONG attributes_of(const platform::Facts& facts)
{
    const ULONG kept = facts.permissions & kept_attributes;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

long long ticks(const FILETIME& time)
{
    return static_cast<long long>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

// The facts of an open handle; a disk's file, folder or link only.
bool facts_of(HANDLE handle, platform::Facts& facts)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        facts = {};
        facts.kind = platform::Kind::other;
        return true;
    }
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    AttributeTag tag{};
    IO_STATUS_BLOCK io;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !succeeded(native().query(handle, &io, &tag, sizeof tag, attribute_tag_information)))
        return false;
    facts.kind = kind_of(information.dwFileAttributes, tag.reparse_tag);
    facts.permissions = information.dwFileAttributes & kept_attributes;
    facts.accessed = ticks(information.ftLastAccessTime);
    facts.modified = ticks(information.ftLastWriteTime);
    facts.device = information.dwVolumeSerialNumber;
    facts.inode = static_cast<unsigned long long>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return true;
}

// An open handle kept as a folder's, or closed where it is no folder.
bool as_folder(HANDLE handle, platform::FileHandle& folder)
{
    platform::Facts facts;
    if (!facts_of(handle, facts) || facts.kind != platform::Kind::folder) {
        CloseHandle(handle);
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    folder = from_handle(handle);
    return true;
}

// The times and attributes of the facts onto an open handle; 0 leaves a
// time as it is.
bool set_facts(HANDLE handle, const platform::Facts& facts, ULONG attributes)
{
    BasicFacts basic{};
    basic.last_access_time.QuadPart = facts.accessed;
    basic.last_write_time.QuadPart = facts.modified;
    basic.attributes = attributes;
    IO_STATUS_BLOCK io;
    return succeeded(native().set(handle, &io, &basic, sizeof basic, basic_information));
}

bool set_deleted(HANDLE handle, bool deleted)
{
    Disposition disposition{deleted};
    IO_STATUS_BLOCK io;
    return succeeded(native().set(handle, &io, &disposition, sizeof disposition, disposition_information));
}

// The walks of folders: one for each folder the walk is inside, and one to
// see whether the destination is empty; used by the walk's thread alone.
constexpr unsigned walk_room = 520;
struct Walk {
    bool in_use;
    bool started;
    HANDLE folder;
    ULONG at, filled;
    alignas(8) unsigned char listing[4096];
};
Walk walks[walk_room];

// The next entry of the listing, read in as it runs out.
const FullDirectoryEntry* next_entry(Walk& walk, bool& failed)
{
    failed = false;
    if (walk.at >= walk.filled) {
        IO_STATUS_BLOCK io;
        const NTSTATUS status = native().list(walk.folder, nullptr, nullptr, nullptr, &io, walk.listing,
                                              sizeof walk.listing, full_directory_information, FALSE, nullptr,
                                              walk.started ? FALSE : TRUE);
        walk.started = true;
        if (status == no_more_files || status == static_cast<NTSTATUS>(0xC000000FL)) // no such file: empty
            return nullptr;
        if (!succeeded(status)) {
            failed = true;
            return nullptr;
        }
        walk.at = 0;
        walk.filled = static_cast<ULONG>(io.Information);
        if (walk.filled == 0)
            return nullptr;
    }
    const auto* const entry = reinterpret_cast<const FullDirectoryEntry*>(walk.listing + walk.at);
    walk.at = entry->next_entry_offset == 0 ? walk.filled : walk.at + entry->next_entry_offset;
    return entry;
}

bool is_dot_or_dots(const FullDirectoryEntry& entry)
{
    return (entry.name_length == 2 && entry.name[0] == L'.') ||
           (entry.name_length == 4 && entry.name[0] == L'.' && entry.name[1] == L'.');
}

bool open_named(platform::FileName name, DWORD access, DWORD sharing, HANDLE& opened)
{
    opened = CreateFileW(openable(name), access, sharing, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return opened != INVALID_HANDLE_VALUE;
}

// The lock and the sleepers, made when first asked for: Windows XP has no
// condition variables, so a sleeper is a count of those who wait and a
// semaphore that lets them go.
CRITICAL_SECTION the_lock;
volatile LONG lock_made;
struct Sleepers {
    HANDLE semaphore;
    LONG waiting;
};
Sleepers sleepers[platform::sleeper_count];

void make_the_lock()
{
    if (InterlockedCompareExchange(&lock_made, 1, 0) == 0) {
        InitializeCriticalSection(&the_lock);
        for (Sleepers& each : sleepers)
            each.semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
        InterlockedExchange(&lock_made, 2);
    }
    while (lock_made != 2)
        Sleep(0);
}

struct Start {
    void (*work)(unsigned, void*);
    unsigned number;
    void* context;
};

DWORD WINAPI start_thread(void* start)
{
    const Start& what = *static_cast<Start*>(start);
    what.work(what.number, what.context);
    return 0;
}

} // namespace

bool platform::facts_of_named(FileName name, Facts& facts)
{
    HANDLE handle;
    facts = {};
    facts.kind = Kind::missing;
    if (!open_named(name, FILE_READ_ATTRIBUTES, share_all, handle))
        return false;
    const bool known = facts_of(handle, facts);
    CloseHandle(handle);
    // What the name leads to: a link that it is was followed.
    if (known && facts.kind == Kind::link)
        facts.kind = Kind::other;
    return known;
}

bool platform::facts_in(FileHandle folder, const char* name, Facts& facts)
{
    if (name[0] == '.' && name[1] == '\0')
        return facts_of(to_handle(folder), facts);
    HANDLE handle;
    if (!open_in(to_handle(folder), name, FILE_READ_ATTRIBUTES, share_all, open_existing, 0, 0, handle)) {
        facts.kind = Kind::missing;
        return false;
    }
    const bool known = facts_of(handle, facts);
    CloseHandle(handle);
    return known;
}

bool platform::open_named_folder(FileName name, FileHandle& folder)
{
    HANDLE handle;
    if (!open_named(name, source_folder_access, folder_sharing, handle))
        return false;
    return as_folder(handle, folder);
}

bool platform::open_folder_in(FileHandle folder, const char* name, FileHandle& opened)
{
    HANDLE handle;
    if (!open_in(to_handle(folder), name, source_folder_access, folder_sharing, open_existing, FILE_DIRECTORY_FILE, 0,
                 handle))
        return false;
    return as_folder(handle, opened);
}

bool platform::make_folder_in(FileHandle folder, const char* name, FileHandle& made)
{
    HANDLE handle;
    if (!open_in(to_handle(folder), name, folder_access, folder_sharing, FILE_CREATE, FILE_DIRECTORY_FILE,
                 FILE_ATTRIBUTE_NORMAL, handle))
        return false;
    made = from_handle(handle);
    return true;
}

bool platform::make_named_folder(FileName name, FileHandle& made)
{
    if (!CreateDirectoryW(openable(name), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    HANDLE handle;
    if (!open_named(name, folder_access, folder_sharing, handle))
        return false;
    made = from_handle(handle);
    return true;
}

bool platform::open_parent_of(FileName name, FileHandle& parent, char* last, unsigned room)
{
    static wchar_t full[32768];
    DWORD length = GetFullPathNameW(openable(name), 32768, full, nullptr);
    if (length == 0 || length >= 32768)
        return false;
    // "C:\a\b\" is b in C:\a.
    while (length > 3 && (full[length - 1] == L'\\' || full[length - 1] == L'/'))
        full[--length] = L'\0';
    DWORD slash = length;
    while (slash > 0 && full[slash - 1] != L'\\' && full[slash - 1] != L'/')
        --slash;
    if (slash == 0 || slash == length || !to_utf8(full + slash, length - slash, last, room)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const wchar_t kept = full[slash];
    full[slash] = L'\0';
    HANDLE handle;
    const bool opened = open_named(full, folder_access, folder_sharing, handle);
    full[slash] = kept;
    if (!opened)
        return false;
    parent = from_handle(handle);
    return true;
}

// Through the folder's own full name (Vista's GetFinalPathNameByHandleW),
// which follows every link and junction above it to where it is. Windows
// XP cannot tell: there the check of a destination stops at its own folder.
bool platform::open_folder_above(FileHandle folder, FileHandle& above)
{
    using FinalName = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const FinalName final_name = reinterpret_cast<FinalName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    static wchar_t path[32768];
    if (final_name == nullptr)
        return false;
    DWORD length = final_name(to_handle(folder), path, 32768, 0);
    if (length == 0 || length >= 32768)
        return false;
    while (length > 0 && path[length - 1] == L'\\')
        --length;
    // The root of a volume: \\?\C: or \\?\UNC\server\share.
    DWORD root = 0;
    const bool unc = length > 8 && path[4] == L'U' && path[5] == L'N' && path[6] == L'C' && path[7] == L'\\';
    for (DWORD at = 4, parts = 0; at < length && parts < (unc ? 3u : 1u); ++at)
        if (path[at] == L'\\' && ++parts == (unc ? 3u : 1u))
            root = at;
    if (root == 0)
        return false;
    DWORD slash = length;
    while (slash > root && path[slash - 1] != L'\\')
        --slash;
    if (slash <= root)
        return false;
    path[slash] = L'\0';
    HANDLE handle;
    if (!open_named(path, FILE_READ_ATTRIBUTES, share_all, handle))
        return false;
    above = from_handle(handle);
    return true;
}

bool platform::folder_is_empty(FileHandle folder, bool& empty)
{
    FolderWalk walk;
    if (!start_walk(folder, walk))
        return false;
    char name[4 * longest_name];
    Kind kind;
    bool failed = false;
    empty = !next_name(walk, name, sizeof name, kind, failed);
    end_walk(walk);
    return !failed;
}

bool platform::start_walk(FileHandle folder, FolderWalk& walk)
{
    for (Walk& each : walks)
        if (!each.in_use) {
            each = Walk{true, false, to_handle(folder), 0, 0, {}};
            walk.state = &each;
            return true;
        }
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return false;
}

bool platform::next_name(FolderWalk& walk, char* name, unsigned room, Kind& kind, bool& failed)
{
    Walk& state = *static_cast<Walk*>(walk.state);
    for (;;) {
        const FullDirectoryEntry* const entry = next_entry(state, failed);
        if (entry == nullptr)
            return false;
        if (is_dot_or_dots(*entry))
            continue;
        if (!to_utf8(entry->name, entry->name_length / sizeof(WCHAR), name, room)) {
            failed = true;
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        const Kind listed = kind_of(entry->attributes, entry->reparse_tag);
        kind = listed == Kind::file ? Kind::file : Kind::missing;
        return true;
    }
}

void platform::end_walk(FolderWalk& walk)
{
    static_cast<Walk*>(walk.state)->in_use = false;
}

bool platform::open_file_in(FileHandle folder, const char* name, FileHandle& file, Facts& facts)
{
    HANDLE handle;
    if (!open_in(to_handle(folder), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, share_all, open_existing,
                 non_directory | FILE_SEQUENTIAL_ONLY, 0, handle))
        return false;
    // What the walk saw as a file may have become a link since.
    if (!facts_of(handle, facts) || facts.kind != Kind::file) {
        CloseHandle(handle);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    file = from_handle(handle);
    return true;
}

// Made under a hidden name of its own and marked to go when closed, so that
// nothing is left behind if the program dies; the mark is taken off as it
// takes its name.
bool platform::start_new_file(FileHandle folder, NewFile& file)
{
    static volatile LONG counter;
    file.folder = folder;
    for (unsigned tries = 0; tries < 1000; ++tries) {
        char* at = file.temporary;
        for (const char* prefix = ".altconv-"; *prefix != '\0'; ++prefix)
            *at++ = *prefix;
        unsigned long numbers[2] = {GetCurrentProcessId(), static_cast<unsigned long>(InterlockedIncrement(&counter))};
        for (unsigned long number : numbers) {
            char digits[12];
            unsigned count = 0;
            do
                digits[count++] = static_cast<char>('0' + number % 10);
            while ((number /= 10) != 0);
            while (count > 0)
                *at++ = digits[--count];
            *at++ = '-';
        }
        at[-1] = '\0';
        HANDLE handle;
        if (open_in(to_handle(folder), file.temporary, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                    non_directory, FILE_ATTRIBUTE_HIDDEN, handle)) {
            file.handle = from_handle(handle);
            if (!set_deleted(handle, true))
                file.temporary[0] = '\0';
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// Named first, and given its facts after: a file made read-only could not
// be marked to go again.
bool platform::finish_new_file(NewFile& file, const char* name, const Facts& facts)
{
    const HANDLE handle = to_handle(file.handle);
    NewName rename{};
    rename.replace_if_exists = FALSE;
    rename.root_directory = to_handle(file.folder);
    USHORT length;
    if (!to_wide(name, rename.name, length)) {
        drop_new_file(file);
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    rename.name_length = length;
    IO_STATUS_BLOCK io;
    const bool made = (file.temporary[0] == '\0' || set_deleted(handle, false)) &&
                      succeeded(native().set(handle, &io, &rename, sizeof rename, rename_information)) &&
                      set_facts(handle, facts, attributes_of(facts));
    if (!made) {
        drop_new_file(file);
        return false;
    }
    return CloseHandle(handle) != 0;
}

void platform::drop_new_file(NewFile& file)
{
    const DWORD error = GetLastError();
    set_deleted(to_handle(file.handle), true);
    CloseHandle(to_handle(file.handle));
    SetLastError(error);
}

// A symbolic link or a junction as what it says: its reparse data, written
// into a new file or folder of its own. A symbolic link takes the right to
// make one (an administrator's, or developer mode's); a junction none.
bool platform::copy_link(FileHandle from_folder, const char* name, FileHandle to_folder)
{
    static unsigned char data[16 * 1024];
    HANDLE from;
    if (!open_in(to_handle(from_folder), name, FILE_READ_ATTRIBUTES | FILE_READ_EA, share_all, open_existing, 0, 0,
                 from))
        return false;
    Facts facts;
    DWORD length = 0;
    const bool read = facts_of(from, facts) &&
                      DeviceIoControl(from, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &length, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool folder = GetFileInformationByHandle(from, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(from);
    if (!read)
        return false;
    HANDLE to;
    if (!open_in(to_handle(to_folder), name, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                 folder ? FILE_DIRECTORY_FILE : non_directory, FILE_ATTRIBUTE_NORMAL, to))
        return false;
    DWORD returned;
    if (!DeviceIoControl(to, FSCTL_SET_REPARSE_POINT, data, length, nullptr, 0, &returned, nullptr)) {
        const DWORD error = GetLastError();
        set_deleted(to, true);
        CloseHandle(to);
        SetLastError(error);
        return false;
    }
    set_facts(to, facts, 0);
    CloseHandle(to);
    return true;
}

bool platform::set_folder_facts(FileHandle folder, const Facts& facts)
{
    return set_facts(to_handle(folder), facts, attributes_of(facts));
}

void platform::run_together(unsigned count, void (*work)(unsigned, void*), void (*main_work)(void*), void* context)
{
    HANDLE threads[64];
    Start starts[64];
    unsigned started = 0;
    for (; started < count && started < 64; ++started) {
        starts[started] = {work, started, context};
        threads[started] = CreateThread(nullptr, 0, start_thread, &starts[started], 0, nullptr);
        if (threads[started] == nullptr)
            break;
    }
    main_work(context);
    for (unsigned i = started; i < count && started == 0; ++i)
        work(i, context);
    for (unsigned i = 0; i < started; ++i) {
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
}

void platform::lock()
{
    make_the_lock();
    EnterCriticalSection(&the_lock);
}

void platform::unlock()
{
    LeaveCriticalSection(&the_lock);
}

// Each who waits is one count of `waiting` until it leaves; a wake moves
// counts into the semaphore. One whose time ran out takes a count that a
// wake let go meanwhile, if there is one, in place of its own: either way
// each leaves with one count gone, and a wake is never lost.
void platform::wait_a_while(Sleeper who, unsigned milliseconds)
{
    Sleepers& those = sleepers[static_cast<unsigned>(who)];
    ++those.waiting;
    LeaveCriticalSection(&the_lock);
    const DWORD waited = WaitForSingleObject(those.semaphore, milliseconds);
    EnterCriticalSection(&the_lock);
    if (waited != WAIT_OBJECT_0 && WaitForSingleObject(those.semaphore, 0) != WAIT_OBJECT_0)
        --those.waiting;
}

void platform::wake(Sleeper who, bool every_one)
{
    Sleepers& those = sleepers[static_cast<unsigned>(who)];
    const LONG let_go = every_one ? those.waiting : those.waiting > 0 ? 1 : 0;
    if (let_go == 0)
        return;
    those.waiting -= let_go;
    ReleaseSemaphore(those.semaphore, let_go, nullptr);
}

unsigned platform::processor_count()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors < 1 ? 1 : system.dwNumberOfProcessors;
}

unsigned long long platform::milliseconds_now()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<unsigned long long>(now.QuadPart) / (static_cast<unsigned long long>(frequency.QuadPart) / 1000);
}

// A console that takes the escape that clears a line (Windows 10's), and
// only there: an older console would show it.
bool platform::error_is_terminal()
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return GetConsoleMode(error, &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING || SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}
