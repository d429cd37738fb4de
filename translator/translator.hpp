// The work shared by both programs.
#pragma once

#include "translator/program.hpp"
#include "translator/services.hpp"

enum ExitStatus : unsigned char {
    exit_translated = 0,
    exit_file_failure = 1,
    exit_usage = 2,
};

// The hosts read what the system gives, up to 128 KiB at a time, the block at
// which the reads and writes no longer cost more than the translation; a
// read that gives nothing is the end.
inline constexpr unsigned block_size = 128 * 1024;

// The program's run on the names its command line gave: the usage message
// when it gave no names (not exactly two), else the translation. The kernel
// is chosen before.
[[noreturn]] void run(const Program& program, const platform::FileNames& names);

// Translates the source into the destination and reports any failure itself.
ExitStatus translate_file(const platform::FileNames& names);

// True when the handle was not open or closed cleanly.
bool close_if_open(platform::FileHandle handle);
