// Each table's kernels, of the CPU family that the build chose, and the way
// from a table to its list.
#include "table_kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

static_assert(ends_in_one_that_runs_everywhere(table_kernels<alt_to_pc_table>));
static_assert(ends_in_one_that_runs_everywhere(table_kernels<pc_to_alt_table>));
const KernelList alt_to_pc_kernels = kernel_list(alt_to_pc_table, table_kernels<alt_to_pc_table>);
const KernelList pc_to_alt_kernels = kernel_list(pc_to_alt_table, table_kernels<pc_to_alt_table>);

const KernelList& kernels_for(const TranslationTable& table)
{
    return &table == &alt_to_pc_table ? alt_to_pc_kernels : pc_to_alt_kernels;
}
