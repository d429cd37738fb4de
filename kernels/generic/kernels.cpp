/*
 * Offers the portable scalar loop as the one kernel to choose from.
 */
#include "kernels/kernels.hpp"

const TranslationKernel translation_kernels[] = {
    {"scalar", runs_everywhere, translate_scalar},
};
const unsigned translation_kernel_count = sizeof translation_kernels / sizeof translation_kernels[0];
