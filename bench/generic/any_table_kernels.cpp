// A CPU family without vector kernels has no kernel for any table.
#include "bench/any_table_kernels.hpp"

const AnyTableKernel any_table_kernels[] = {{nullptr, nullptr, nullptr}};
const unsigned any_table_kernel_count = 0;
