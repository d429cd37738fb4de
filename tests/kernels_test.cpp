// Every translation kernel this CPU can run, and the scalar one forced, must
// agree with one plain lookup per byte, wherever the block starts and ends.
// It needs no test framework, so that it also runs, built for another CPU
// family, under an emulator.
#include <cstdio>
#include <vector>

#include "kernels/kernels.hpp"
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

const unsigned lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 96, 97, 4095, 4096};

// Reports the first byte that differs from one lookup per byte, if any.
bool agrees(const TranslationKernel& kernel, const NamedTable& table, unsigned offset,
            unsigned length)
{
    // Every byte value, in an order that puts each at every position mod 32,
    // with guard bytes on both sides that must stay as they are.
    std::vector<unsigned char> memory(offset + length + 64);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<unsigned char>(i * 37 + i / 256);
    std::vector<unsigned char> expected = memory;
    for (unsigned i = offset; i < offset + length; ++i)
        expected[i] = table.table.entry[expected[i]];
    kernel.translate(memory.data() + offset, length, table.table);
    for (std::size_t i = 0; i < memory.size(); ++i)
        if (memory[i] != expected[i]) {
            std::printf("%s, %s table, offset %u, length %u: byte %zu is %02X, not %02X\n",
                        kernel.name, table.name, offset, length, i, memory[i], expected[i]);
            return false;
        }
    return true;
}

} // namespace

int main()
{
    if (translation_kernels[translation_kernel_count - 1].supported != runs_everywhere) {
        std::printf("the last kernel must run everywhere\n");
        return 1;
    }
    std::vector<TranslationKernel> kernels{{"scalar forced", runs_everywhere, translate_scalar}};
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (translation_kernels[i].supported())
            kernels.push_back(translation_kernels[i]);

    bool all_agree = true;
    for (const TranslationKernel& kernel : kernels) {
        bool kernel_agrees = true;
        for (const NamedTable& table : tables)
            for (unsigned offset = 0; offset < 32; ++offset)
                for (unsigned length : lengths)
                    kernel_agrees &= agrees(kernel, table, offset, length);
        std::printf("%s: %s\n", kernel.name, kernel_agrees ? "agrees" : "DISAGREES");
        all_agree &= kernel_agrees;
    }
    return all_agree ? 0 : 1;
}
