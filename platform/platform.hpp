// The services that the translator asks of the system it runs on. Each
// platform folder implements every one of them; the build links exactly one.
#pragma once

namespace platform {

// A handle to an open file, wide enough for any system's. 0 stands for no
// open file; no platform hands it out for a file that the translator opened.
using FileHandle = long long;
inline constexpr FileHandle no_file = 0;

// A file name as the system's file services take it: bytes on POSIX, UTF-16
// on Windows. The translator never looks inside one; it only hands it on.
using FileName = const void*;

struct FileNames {
    FileName source;
    FileName destination;
};

// The two file names of this run; false when the command line lacks one.
bool find_file_names(FileNames& names);

// Writes a text that ends in '$' to standard output, without the '$'.
void print_string(const char* text);

bool open_file(FileName name, FileHandle& handle);

// Creates the file, or empties it if it exists.
bool create_file(FileName name, FileHandle& handle);

// A count short of the one asked means the end of the source.
bool read_file(FileHandle handle, unsigned char* buffer, unsigned count, unsigned& count_read);

bool write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                unsigned& count_written);

// The result of a close is of no use to anyone; it is not returned.
void close_file(FileHandle handle);

// True when the destination name reaches the file already open as the source,
// so that creating it would destroy the source before it is read.
bool is_same_file(FileHandle source, FileName destination_name);

[[noreturn]] void end_program(int status);

} // namespace platform
