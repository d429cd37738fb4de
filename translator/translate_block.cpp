/*
 * Replaces the block's first count bytes in place with their table entries.
 */
#include "translator/translator.hpp"

void translate_block(unsigned char* block, unsigned count, const TranslationTable& table)
{
    for (unsigned i = 0; i < count; ++i)
        block[i] = table[block[i]];
}
