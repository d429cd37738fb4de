// The work shared by both programs.
#pragma once

#include "tables/translation_table.hpp"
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

// The DOS programs read 4096 bytes at a time, what their memory allows, and
// take a block shorter than that for the end of the source, as DOS's read
// gives it.
inline constexpr unsigned dos_block_size = 4096;

[[noreturn]] void run_program();

// Translates the source into the destination and reports any failure itself.
ExitStatus translate_file(const platform::FileNames& names);

// Replaces each byte of the block by its entry in the program's table, in
// place, with the fastest of the program's kernels that start-up chose.
void translate_block(unsigned char* block, unsigned count);

// True when the handle was not open or closed cleanly.
bool close_if_open(platform::FileHandle handle);
