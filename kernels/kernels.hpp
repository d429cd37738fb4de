// The ways a program can translate a block in place through its own table.
// Each CPU family has its kernels in a folder of its own, as templates on the
// table (kernels/<family>/table_kernels.hpp, the build's folder on the include
// path): one for each level of the instruction set, fastest first, ending in
// one that runs everywhere. kernels/list_for.hpp makes a table's list (each
// program makes its own; kernels/lists.cpp both, for what translates both
// ways), and start-up picks the first kernel of the list that the CPU
// supports.
#pragma once

#include "tables/translation_table.hpp"

struct TranslationKernel {
    const char* name;
    bool (*supported)();
    void (*translate)(unsigned char* block, unsigned count);
};

struct KernelList {
    const TranslationTable& table;
    const TranslationKernel* kernel;
    unsigned count;
};

extern const KernelList alt_to_pc_kernels;
extern const KernelList pc_to_alt_kernels;

void choose_translation_kernel(const KernelList& kernels);

// Replaces each byte of the block by its entry in the chosen list's table, in
// place, with the kernel that choose_translation_kernel chose.
void translate_block(unsigned char* block, unsigned count);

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

// Sixteen bytes, as four words, from each half of the block a round: the two
// halves' loads and stores lie far apart, so that no load of the block waits
// behind a store to it that the processor cannot yet tell apart from it.
inline void translate_scalar(unsigned char* block, unsigned count, const TranslationTable& table)
{
    static_assert(sizeof(unsigned) == 4);
    const unsigned half = count / 32 * 16;
    unsigned char* const second = block + half;
    for (unsigned i = 0; i < half; i += 16) {
        unsigned first_words[4];
        unsigned second_words[4];
        __builtin_memcpy(first_words, block + i, 16);
        __builtin_memcpy(second_words, second + i, 16);
        translate_words(first_words, table);
        translate_words(second_words, table);
        __builtin_memcpy(block + i, first_words, 16);
        __builtin_memcpy(second + i, second_words, 16);
    }
    for (unsigned i = 2 * half; i < count; ++i)
        block[i] = table[block[i]];
}

template <const TranslationTable& table>
void translate_scalar_for(unsigned char* block, unsigned count)
{
    translate_scalar(block, count, table);
}

// Start-up takes the first kernel that the CPU supports: the last of a list
// runs everywhere, so that there is always one.
template <unsigned count>
constexpr bool ends_in_one_that_runs_everywhere(const TranslationKernel (&kernels)[count])
{
    return kernels[count - 1].supported == runs_everywhere;
}

template <unsigned count>
constexpr KernelList kernel_list(const TranslationTable& table, const TranslationKernel (&kernels)[count])
{
    return {table, kernels, count};
}
