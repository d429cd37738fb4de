/*
 * The same program for the opposite direction, its kernels built over pc_to_alt_table.
 */
#include "kernels/list_for.hpp"
#include "tables/pc_to_alt.hpp"
#include "translator/program.hpp"

constexpr char program_name[] = "PCTOALT";
constexpr Program program = {messages::usage_message(program_name), kernel_list_for<pc_to_alt_table>};
