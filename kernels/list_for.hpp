// The list of kernels of one table, made by the file that names the table: a
// program makes its own table's list only, so that it carries no other
// table and no kernel of another. The build puts the CPU family's folder
// (kernels/<family>/) on the include path.
#pragma once

#include "kernels/kernels.hpp"
#include "table_kernels.hpp"

template <const TranslationTable& table>
constexpr KernelList checked_kernel_list()
{
    static_assert(ends_in_one_that_runs_everywhere(table_kernels<table>),
                  "choose_translation_kernel needs a last kernel that every CPU runs");
    return kernel_list(table, table_kernels<table>);
}

template <const TranslationTable& table>
inline constexpr KernelList kernel_list_for = checked_kernel_list<table>();
