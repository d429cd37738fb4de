// Loops that only load and store a block in place, with the widest registers
// the CPU has: the ceiling of any kernel in place. One file per CPU family,
// as the kernels are.
#pragma once

#include "bench/any_table_kernels.hpp"

extern const AnyTableKernel loads_and_stores[];
extern const unsigned load_and_store_count;
