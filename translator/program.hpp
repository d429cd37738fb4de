// What tells the two programs apart: each program's definition supplies one.
#pragma once

#include "kernels/kernels.hpp"
#include "translator/messages.hpp"

struct Program {
    messages::UsageMessage usage;
    // The program's own table's kernels, the only ones it carries.
    const KernelList& kernels;
};

extern const Program program;
