// What tells the two programs apart: each program's definition supplies one.
#pragma once

#include "kernels/kernels.hpp"
#include "translator/messages.hpp"

struct Program {
    messages::UsageMessage usage;
    // The program's table, and the kernels that translate through it.
    const KernelList& kernels;
};

extern const Program program;
