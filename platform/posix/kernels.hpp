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

// Four bytes looked up and put back together in a register, so that four
// lookups cost one load and one store of the block.
inline unsigned translate_word(unsigned word, const TranslationTable& table)
{
    return static_cast<unsigned>(table[static_cast<unsigned char>(word)]) |
           static_cast<unsigned>(table[static_cast<unsigned char>(word >> 8)]) << 8 |
           static_cast<unsigned>(table[static_cast<unsigned char>(word >> 16)]) << 16 |
           static_cast<unsigned>(table[static_cast<unsigned char>(word >> 24)]) << 24;
}

// Sixteen bytes a round, as four words.
inline void translate_scalar(unsigned char* block, unsigned count, const TranslationTable& table)
{
    static_assert(sizeof(unsigned) == 4);
    unsigned i = 0;
    for (; i + 16 <= count; i += 16) {
        unsigned words[4];
        __builtin_memcpy(words, block + i, 16);
        for (unsigned& word : words)
            word = translate_word(word, table);
        __builtin_memcpy(block + i, words, 16);
    }
    for (; i < count; ++i)
        block[i] = table[block[i]];
}
