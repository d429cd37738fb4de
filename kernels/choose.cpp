#include "kernels/kernels.hpp"
#include "translator/translator.hpp"

namespace {

void (*chosen_kernel)(unsigned char*, unsigned, const TranslationTable&) = translate_scalar;

// The kernels that this program may choose among: those whose name begins
// with the build's prefix. The shipped programs have the empty one, and so
// choose among all; the benchmark's own programs force one family.
constexpr char name_prefix[] = KERNEL_NAME_PREFIX;

bool may_choose(const TranslationKernel& kernel)
{
    return __builtin_strncmp(kernel.name, name_prefix, sizeof name_prefix - 1) == 0;
}

} // namespace

void choose_translation_kernel(const TranslationTable& table)
{
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (may_choose(translation_kernels[i]) && fits(translation_kernels[i], table) &&
            translation_kernels[i].supported()) {
            chosen_kernel = translation_kernels[i].translate;
            return;
        }
}

void translate_block(unsigned char* block, unsigned count, const TranslationTable& table)
{
    chosen_kernel(block, count, table);
}
