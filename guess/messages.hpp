// Every text that altguess prints but its verdicts.
#pragma once

namespace guess::messages {

// The pieces of altguess's standard error messages, which run.cpp joins around the file's name and
// the system's reason; the usage text alone holds its line ends, as run.cpp adds
// platform::line_end to the others.
inline constexpr char usage[] =
    "usage: altguess FILE...\n"
    "Says which character set each file is in: one line per file, its name, a colon\n"
    "and a space, then one of empty, ascii, utf-8, utf-16, alternate, pc, other,\n"
    "binary or unsure, and words for people.\n";
inline constexpr char program[] = "altguess: ";
inline constexpr char cannot_be_opened[] = ": cannot be opened";
inline constexpr char cannot_be_read[] = ": cannot be read";
inline constexpr char cannot_write_output[] = "standard output cannot be written";

} // namespace guess::messages
