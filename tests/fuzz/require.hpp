// A fuzz target's check: a failed one stops the run as a crash, which the
// fuzzer reports and keeps the input of.
#pragma once

inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
