// The AArch64 kernel for any table, which the programs do not choose (each
// has a kernel shaped for its own table): the benchmark's measure of what the
// shaped kernel gains.
#include "bench/any_table_kernels.hpp"
#include "kernels/aarch64/table_kernels.hpp"

namespace {

// The table as four quarters of 64 bytes. A lookup in a quarter gives, for an
// index past its 64 bytes, 0 (tbl) or the byte it is given (tbx); the index
// less 64, 128 or 192 lands in the next quarters, and wraps past them below.
struct Quarters {
    uint8x16x4_t quarter[4];
};

inline uint8x16_t lookup(const Quarters& table, uint8x16_t bytes)
{
    const uint8x16_t step = vdupq_n_u8(64);
    uint8x16_t result = vqtbl4q_u8(table.quarter[0], bytes);
    bytes = vsubq_u8(bytes, step);
    result = vqtbx4q_u8(result, table.quarter[1], bytes);
    bytes = vsubq_u8(bytes, step);
    result = vqtbx4q_u8(result, table.quarter[2], bytes);
    bytes = vsubq_u8(bytes, step);
    return vqtbx4q_u8(result, table.quarter[3], bytes);
}

void translate_neon(unsigned char* block, unsigned count, const TranslationTable& table)
{
    Quarters quarters;
    for (int i = 0; i < 4; ++i)
        quarters.quarter[i] = vld1q_u8_x4(table.entry + 64 * i);
    unsigned i = 0;
    for (; i + 32 <= count; i += 32) {
        const uint8x16_t first = lookup(quarters, vld1q_u8(block + i));
        const uint8x16_t second = lookup(quarters, vld1q_u8(block + i + 16));
        vst1q_u8(block + i, first);
        vst1q_u8(block + i + 16, second);
    }
    translate_scalar(block + i, count - i, table);
}

} // namespace

const AnyTableKernel any_table_kernels[] = {
    {"neon for any table", runs_everywhere, translate_neon},
};
const unsigned any_table_kernel_count = sizeof any_table_kernels / sizeof any_table_kernels[0];
