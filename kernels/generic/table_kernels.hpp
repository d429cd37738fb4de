// The kernel for one table on a CPU family without kernels of its own, and in
// the web page's build for a browser without SIMD: the scalar loop.
#pragma once

#include "kernels/kernels.hpp"

template <const TranslationTable& table>
inline constexpr TranslationKernel table_kernels[] = {
    {"scalar", runs_everywhere, translate_scalar_for<table>},
};
