/*
 * Defines the program that wmain runs, its kernels built over alt_to_pc_table.
 */
#include "kernels/list_for.hpp"
#include "tables/alt_to_pc.hpp"
#include "translator/program.hpp"

constexpr char program_name[] = "ALTTOPC";
constexpr Program program = {messages::usage_message(program_name), kernel_list_for<alt_to_pc_table>};
