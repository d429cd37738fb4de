// The pc_to_alt table's kernels, of the CPU family that the build chose.
#include "table_kernels.hpp"
#include "tables/pc_to_alt.hpp"

static_assert(ends_in_one_that_runs_everywhere(table_kernels<pc_to_alt_table>));
const KernelList pc_to_alt_kernels = kernel_list(pc_to_alt_table, table_kernels<pc_to_alt_table>);
