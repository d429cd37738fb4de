// The choice of kernel for the benchmark's programs with one family of kernels
// forced: as the shipped programs choose, the first that the CPU runs, but only
// among the kernels whose name begins with the build's KERNEL_NAME_PREFIX.
#include "kernels/kernels.hpp"
#include "translator/translator.hpp"

namespace {

void (*chosen_kernel)(unsigned char*, unsigned) = nullptr;
constexpr char name_prefix[] = KERNEL_NAME_PREFIX;

} // namespace

void choose_translation_kernel(const KernelList& kernels)
{
    for (unsigned i = 0; i < kernels.count; ++i)
        if (__builtin_strncmp(kernels.kernel[i].name, name_prefix, sizeof name_prefix - 1) == 0 &&
            kernels.kernel[i].supported()) {
            chosen_kernel = kernels.kernel[i].translate;
            return;
        }
}

void translate_block(unsigned char* block, unsigned count)
{
    chosen_kernel(block, count);
}
