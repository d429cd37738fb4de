// Every translation kernel this CPU can run, and the scalar one forced, must
// agree with one plain lookup per byte on every table it fits, wherever the
// block starts and ends, on every byte value, random bytes and text. It needs
// no test framework, so that it also runs, built for another CPU family,
// under an emulator.
#include <cstdio>
#include <vector>

#include "kernels/kernels.hpp"
#include "kernels/table_shape.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

constexpr TranslationTable identity()
{
    TranslationTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table.entry[i] = static_cast<unsigned char>(i);
    return table;
}

// Every entry different, and none of them near its own index.
constexpr TranslationTable permutation()
{
    TranslationTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table.entry[i] = static_cast<unsigned char>(i * 167 + 89);
    return table;
}

// The shape of any table translates it: the shipped ones, one with no shape
// at all, and one whose low half changes in more places than are patched.
constexpr TranslationTable low_half_changed()
{
    TranslationTable table = identity();
    for (unsigned i = 0; i < 0x80; i += 9)
        table.entry[i] = static_cast<unsigned char>(0xFF - i);
    return table;
}
static_assert(shape_translates(alt_to_pc_table) && shape_translates(pc_to_alt_table) &&
              shape_translates(identity()) && shape_translates(permutation()) &&
              shape_translates(low_half_changed()));
static_assert(lookups_of(shape_of(identity())) == 0 && lookups_of(shape_of(permutation())) == 16);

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

// Every length to 200, and the longest blocks.
std::vector<unsigned> lengths()
{
    std::vector<unsigned> all;
    for (unsigned length = 0; length <= 200; ++length)
        all.push_back(length);
    all.insert(all.end(), {4095, 4096});
    return all;
}

// A fixed generator, so that a failure repeats.
unsigned next_random(unsigned& state)
{
    state = state * 1103515245 + 12345;
    return state >> 16;
}

// Every byte value, in an order that puts each at every position mod 32.
unsigned char every_value(std::size_t i, unsigned&)
{
    return static_cast<unsigned char>(i * 37 + i / 256);
}

unsigned char random_byte(std::size_t, unsigned& state)
{
    return static_cast<unsigned char>(next_random(state));
}

// Printable ASCII with line ends, and 5% of the bytes from 80h up.
unsigned char text_byte(std::size_t, unsigned& state)
{
    const unsigned value = next_random(state);
    if (value % 20 == 0)
        return static_cast<unsigned char>(0x80 + value / 20 % 128);
    return value % 40 == 1 ? '\n' : static_cast<unsigned char>(' ' + value / 40 % 95);
}

struct Data {
    const char* name;
    unsigned char (*byte)(std::size_t, unsigned&);
};

const Data data_kinds[] = {{"every value", every_value}, {"random", random_byte},
                           {"text", text_byte}};

// Reports the first byte that differs from one lookup per byte, if any.
bool agrees(const TranslationKernel& kernel, const NamedTable& table, const Data& data,
            unsigned offset, unsigned length)
{
    // Guard bytes on both sides must stay as they are.
    std::vector<unsigned char> memory(offset + length + 64);
    unsigned state = offset * 7919 + length;
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = data.byte(i, state);
    std::vector<unsigned char> expected = memory;
    for (unsigned i = offset; i < offset + length; ++i)
        expected[i] = table.table.entry[expected[i]];
    kernel.translate(memory.data() + offset, length, table.table);
    for (std::size_t i = 0; i < memory.size(); ++i)
        if (memory[i] != expected[i]) {
            std::printf("%s, %s table, %s, offset %u, length %u: byte %zu is %02X, not %02X\n",
                        kernel.name, table.name, data.name, offset, length, i, memory[i],
                        expected[i]);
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
    // A kernel whose CPU features this CPU lacks cannot run here: it is named,
    // and every other kernel runs.
    std::vector<TranslationKernel> kernels{{"scalar forced", runs_everywhere, translate_scalar}};
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (translation_kernels[i].supported())
            kernels.push_back(translation_kernels[i]);
        else
            std::printf("%s: not run, this CPU lacks the features it needs\n",
                        translation_kernels[i].name);

    bool all_agree = true;
    for (const TranslationKernel& kernel : kernels) {
        unsigned tables_fitted = 0;
        bool kernel_agrees = true;
        for (const NamedTable& table : tables) {
            if (!fits(kernel, table.table))
                continue;
            ++tables_fitted;
            // The first disagreement of a table and kind of data is enough.
            for (const Data& data : data_kinds)
                for (unsigned offset = 0; offset < 32; ++offset)
                    for (unsigned length : lengths())
                        if (!agrees(kernel, table, data, offset, length)) {
                            kernel_agrees = false;
                            offset = 32;
                            break;
                        }
        }
        if (tables_fitted == 0)
            kernel_agrees = false;
        std::printf("%s: %u tables, %s\n", kernel.name, tables_fitted,
                    kernel_agrees ? "agrees" : "DISAGREES");
        all_agree &= kernel_agrees;
    }
    return all_agree ? 0 : 1;
}
