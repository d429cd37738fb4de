// The alt_to_pc table's kernels, of the CPU family that the build chose.
#include "table_kernels.hpp"
#include "tables/alt_to_pc.hpp"

static_assert(ends_in_one_that_runs_everywhere(table_kernels<alt_to_pc_table>));
const KernelList alt_to_pc_kernels = kernel_list(alt_to_pc_table, table_kernels<alt_to_pc_table>);
