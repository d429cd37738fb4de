// The services that altguess asks of the system beside the translator's
// (translator/services.hpp: read_file, close_file). Each platform folder
// implements them in its guess_services.cpp.
#pragma once

#include "translator/services.hpp"

namespace platform {

// Opens a file for reading as it is, a folder included (whose read then fails).
bool open_to_read(FileName name, FileHandle& handle);

// Writes all of the text to standard output, in one write where the system
// takes it whole, so that the lines of programs that share the output do not
// mix; false when it cannot.
bool write_output(const char* text, unsigned length);

// Writes the text to standard error; what cannot be written is lost.
void write_error(const char* text);

// The name as it is printed: its bytes on POSIX, UTF-8 on Windows, ended by
// a zero byte, in `out` of `room` bytes; false when it does not fit.
bool printable_name(FileName name, char* out, unsigned room);

// The system's words for why the last call failed, without a full stop.
const char* reason_of_last_failure();

// How a line ends: "\n" on POSIX, "\r\n" on Windows.
extern const char line_end[];

} // namespace platform
