// Both tables' kernels, of the CPU family that the build chose, for what
// translates both ways (the web page's module, the tests, the benchmark).
#include "kernels/list_for.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

const KernelList alt_to_pc_kernels = kernel_list_for<alt_to_pc_table>;
const KernelList pc_to_alt_kernels = kernel_list_for<pc_to_alt_table>;
