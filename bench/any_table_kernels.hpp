// Kernels that translate through any table given them, which no program
// chooses: the benchmark measures them beside each table's own kernels.
#pragma once

#include "tables/translation_table.hpp"

struct AnyTableKernel {
    const char* name;
    bool (*supported)();
    void (*translate)(unsigned char* block, unsigned count, const TranslationTable& table);
};

extern const AnyTableKernel any_table_kernels[];
extern const unsigned any_table_kernel_count;
