// The services that the translator asks of the system it runs on. Each
// platform folder implements every one of them; the build links exactly one.
#pragma once

namespace platform {

// A handle to an open file, wide enough for any system's. -1 stands for no
// open file: POSIX never gives it as a descriptor, and Windows gives it
// (INVALID_HANDLE_VALUE) only for an open that failed.
using FileHandle = long long;
inline constexpr FileHandle no_file = -1;

// A file name as the system's file services take it: bytes on POSIX, UTF-16
// on Windows. The translator never looks inside one; it only hands it on.
using FileName = const void*;

struct FileNames {
    FileName source = nullptr;
    FileName destination = nullptr;
};

// The files of a run as far as it has come: their names, where it has them,
// and the handles it has open (no_file for one not open, or no longer).
struct RunFiles {
    FileNames names;
    FileHandle source = no_file;
    FileHandle destination = no_file;
    // The destination is a stream that the program was given open (`>> log`,
    // standard output), to be written where it stands.
    bool destination_is_given = false;
};

// Writes a message where it cannot land inside one of the run's files:
// standard output, else standard error, else nowhere. A message that cannot
// be delivered changes nothing else.
void print_message(const char* text, const RunFiles& files);

bool open_source(FileName name, FileHandle& handle);

// Opens the destination for writing, creating it when it is missing, but
// leaves what it holds: it may yet turn out to be the source. A new file
// takes the permissions of the open source. Says whether the name stood for
// a stream that the program was given open.
bool open_destination(FileName name, FileHandle source, FileHandle& handle, bool& is_given);

// True when the two open files are one file, so that emptying the
// destination would destroy the source before it is read. Devices and pipes
// are never the same file.
bool is_same_file(FileHandle source, FileHandle destination);

// Empties the destination when it is a file that the translation replaces;
// a device, a pipe or a stream the run was given stays as it is.
bool empty_destination(FileHandle destination, bool is_given);

// Reads what the source gives, up to the count asked: a pipe or a terminal
// gives what it has, as it comes. A count of 0 is the end of the source.
bool read_file(FileHandle handle, unsigned char* buffer, unsigned count, unsigned& count_read);

bool write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                unsigned& count_written);

// False when the system reports, at the close, that what was written may not
// all have reached the file.
bool close_file(FileHandle handle);

[[noreturn]] void end_program(int status);

} // namespace platform
