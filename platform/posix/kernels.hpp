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

inline void translate_words(unsigned (&words)[4], const TranslationTable& table)
{
    for (unsigned& word : words)
        word = translate_word(word, table);
}

// Sixteen bytes a round, as four words. Each round loads the next sixteen
// before it stores its own, so that no load of the block waits behind a store
// to it.
inline void translate_scalar(unsigned char* block, unsigned count, const TranslationTable& table)
{
    static_assert(sizeof(unsigned) == 4);
    unsigned i = 0;
    if (count >= 16) {
        unsigned words[4];
        __builtin_memcpy(words, block, 16);
        for (; i + 32 <= count; i += 16) {
            unsigned next[4];
            __builtin_memcpy(next, block + i + 16, 16);
            translate_words(words, table);
            __builtin_memcpy(block + i, words, 16);
            __builtin_memcpy(words, next, 16);
        }
        translate_words(words, table);
        __builtin_memcpy(block + i, words, 16);
        i += 16;
    }
    for (; i < count; ++i)
        block[i] = table[block[i]];
}
