// A platform held in memory, for the failures that real files cannot be made
// to show on demand: a read that fails in the middle, a write that fails or
// comes up short, a close that reports a lost write.
#pragma once

#include <csetjmp>
#include <string>
#include <vector>

#include "translator/services.hpp"

struct FakeSystem {
    // What the fake holds and how it is to fail; a call number counts the
    // reads (or writes) from 1.
    std::vector<unsigned char> source;
    bool source_opens = true;
    bool destination_creates = true;
    bool names_same_file = false;
    int failing_read = 0;
    // Each read gives at most this many bytes, as a pipe does; 0 for the count asked.
    unsigned read_limit = 0;
    int failing_write = 0;
    int short_write = 0;
    unsigned short_write_count = 0;
    // Or the N-th service call of any kind, counted from 1: it fails, or, for
    // a write, writes only half its count (rounded down) when short_instead
    // is set. The comparison of the two files is a question, not a call.
    int failing_call = 0;
    bool short_instead = false;

    // Where the end of the program jumps to, if anywhere; else it exits.
    std::jmp_buf* on_end = nullptr;

    // What the translator did.
    std::string source_name;
    std::string destination_name;
    int exit_status = -1;
    std::vector<unsigned char> destination;
    std::string printed;
    std::vector<std::string> calls;
};

// Reset before each test.
extern FakeSystem fake;

inline constexpr platform::FileHandle fake_source_handle = 5;
inline constexpr platform::FileHandle fake_destination_handle = 6;
