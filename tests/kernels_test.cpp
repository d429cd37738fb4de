// Every translation kernel this CPU can run, and the scalar one forced, must
// agree with one plain lookup per byte, wherever the block starts and ends.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/posix/kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

TranslationTable identity()
{
    TranslationTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table.entry[i] = static_cast<unsigned char>(i);
    return table;
}

// Every entry different, and none of them near its own index.
TranslationTable permutation()
{
    TranslationTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table.entry[i] = static_cast<unsigned char>(i * 167 + 89);
    return table;
}

struct NamedTable {
    const char* name;
    TranslationTable table;
};

const NamedTable tables[] = {
    {"identity", identity()},
    {"permutation", permutation()},
    {"alt_to_pc", alt_to_pc_table},
    {"pc_to_alt", pc_to_alt_table},
};

std::vector<TranslationKernel> kernels_to_test()
{
    std::vector<TranslationKernel> kernels{{"scalar forced", runs_everywhere, translate_scalar}};
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (translation_kernels[i].supported())
            kernels.push_back(translation_kernels[i]);
    return kernels;
}

TEST(Kernels, AgreeWithOneLookupPerByte)
{
    const unsigned lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 4095, 4096};
    for (const TranslationKernel& kernel : kernels_to_test())
        for (const NamedTable& table : tables)
            for (unsigned offset = 0; offset < 32; ++offset)
                for (unsigned length : lengths) {
                    SCOPED_TRACE(std::string(kernel.name) + " " + table.name + " offset " +
                                 std::to_string(offset) + " length " + std::to_string(length));
                    // Every byte value, in an order that puts each at every position mod 32.
                    std::vector<unsigned char> memory(offset + length + 64);
                    for (std::size_t i = 0; i < memory.size(); ++i)
                        memory[i] = static_cast<unsigned char>(i * 37 + i / 256);
                    std::vector<unsigned char> expected = memory;
                    for (unsigned i = offset; i < offset + length; ++i)
                        expected[i] = table.table.entry[expected[i]];
                    kernel.translate(memory.data() + offset, length, table.table);
                    ASSERT_EQ(memory, expected);
                }
}

TEST(Kernels, TheLastOneRunsEverywhere)
{
    ASSERT_GT(translation_kernel_count, 0u);
    EXPECT_EQ(translation_kernels[translation_kernel_count - 1].supported, runs_everywhere);
}

} // namespace
