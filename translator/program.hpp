// What tells the two programs apart: each program's definition supplies one.
#pragma once

#include "tables/translation_table.hpp"
#include "translator/messages.hpp"

struct Program {
    messages::UsageMessage usage;
    const TranslationTable& table;
};

extern const Program program;
