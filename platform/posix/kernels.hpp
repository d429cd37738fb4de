// The ways this host can translate a block in place. Each CPU family has its
// own list, fastest first, ending in a kernel that runs everywhere; the build
// picks the list, and start-up picks the first kernel the CPU supports.
#pragma once

#include "tables/translation_table.hpp"

struct TranslationKernel {
    const char* name;
    bool (*supported)();
    void (*translate)(unsigned char* block, unsigned count, const TranslationTable& table);
};

extern const TranslationKernel translation_kernels[];
extern const unsigned translation_kernel_count;

void choose_translation_kernel();

inline bool runs_everywhere()
{
    return true;
}

// Eight bytes at a time: one load and one store for eight lookups.
inline void translate_scalar(unsigned char* block, unsigned count, const TranslationTable& table)
{
    unsigned i = 0;
    for (; i + 8 <= count; i += 8) {
        unsigned long long in;
        __builtin_memcpy(&in, block + i, 8);
        unsigned long long out = 0;
        for (unsigned shift = 0; shift < 64; shift += 8)
            out |= static_cast<unsigned long long>(table[static_cast<unsigned char>(in >> shift)])
                   << shift;
        __builtin_memcpy(block + i, &out, 8);
    }
    for (; i < count; ++i)
        block[i] = table[block[i]];
}
