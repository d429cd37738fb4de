#include "kernels/kernels.hpp"

namespace {

void (*chosen_kernel)(unsigned char*, unsigned) = nullptr;

} // namespace

// The list ends in a kernel that runs everywhere (ends_in_one_that_runs_everywhere).
void choose_translation_kernel(const KernelList& kernels)
{
    for (unsigned i = 0; i < kernels.count; ++i)
        if (kernels.kernel[i].supported()) {
            chosen_kernel = kernels.kernel[i].translate;
            return;
        }
}

void translate_block(unsigned char* block, unsigned count)
{
    chosen_kernel(block, count);
}
