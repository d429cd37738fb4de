#include "kernels/kernels.hpp"
#include "translator/translator.hpp"

namespace {

void (*chosen_kernel)(unsigned char*, unsigned, const TranslationTable&) = translate_scalar;

} // namespace

void choose_translation_kernel(const TranslationTable& table)
{
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (fits(translation_kernels[i], table) && translation_kernels[i].supported()) {
            chosen_kernel = translation_kernels[i].translate;
            return;
        }
}

void translate_block(unsigned char* block, unsigned count, const TranslationTable& table)
{
    chosen_kernel(block, count, table);
}
