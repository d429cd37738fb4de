/*
 * Gives the shared translator this program's name and PC-to-alternate table.
 */
#include "tables/pc_to_alt.hpp"
#include "translator/program.hpp"

constexpr char program_name[] = "PCTOALT";
constexpr Program program = {messages::usage_message(program_name), pc_to_alt_table};
