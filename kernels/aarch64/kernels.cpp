#include <arm_neon.h>

#include "kernels/kernels.hpp"
#include "kernels/table_shape.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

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

// A table that changes few bytes below 80h (table_shape.hpp): its change from
// the identity is looked up in the high half only, two 64-byte quarters (tbl
// gives 0 past the first, and for every byte below 80h, whose index wraps
// past both), and the low half's few changes are patched byte by byte. Half
// the lookups of the kernel above.
template <const TranslationTable& table>
struct HighHalfChange {
    unsigned char change[128];
};

template <const TranslationTable& table>
constexpr HighHalfChange<table> high_half_change()
{
    HighHalfChange<table> high{};
    for (unsigned i = 0; i < 128; ++i)
        high.change[i] = change_of(table, 0x80 + i);
    return high;
}

template <const TranslationTable& table>
inline constexpr HighHalfChange<table> high_change = high_half_change<table>();

template <const TranslationTable& table>
inline uint8x16_t shaped_lookup(const uint8x16x4_t (&high)[2], uint8x16_t bytes)
{
    constexpr const TableShape& shape = shape_for<table>;
    static_assert(!has_steps(shape, 0, 8), "the low half must be patched");
    uint8x16_t change = vqtbl4q_u8(high[0], vsubq_u8(bytes, vdupq_n_u8(0x80)));
    change = vqtbx4q_u8(change, high[1], vsubq_u8(bytes, vdupq_n_u8(0xC0)));
    for (unsigned p = 0; p < shape.patch_count; ++p)
        change = veorq_u8(change, vandq_u8(vceqq_u8(bytes, vdupq_n_u8(shape.patch_byte[p])),
                                           vdupq_n_u8(shape.patch_change[p])));
    return veorq_u8(bytes, change);
}

template <const TranslationTable& shaped_table>
void translate_shaped_neon(unsigned char* block, unsigned count, const TranslationTable& table)
{
    const uint8x16x4_t high[2] = {vld1q_u8_x4(high_change<shaped_table>.change),
                                  vld1q_u8_x4(high_change<shaped_table>.change + 64)};
    unsigned i = 0;
    for (; i + 32 <= count; i += 32) {
        const uint8x16_t first = shaped_lookup<shaped_table>(high, vld1q_u8(block + i));
        const uint8x16_t second = shaped_lookup<shaped_table>(high, vld1q_u8(block + i + 16));
        vst1q_u8(block + i, first);
        vst1q_u8(block + i + 16, second);
    }
    translate_scalar(block + i, count - i, table);
}

} // namespace

// Every AArch64 processor has NEON.
const TranslationKernel translation_kernels[] = {
    {"neon shaped for alt_to_pc", runs_everywhere, translate_shaped_neon<alt_to_pc_table>,
     &alt_to_pc_table},
    {"neon shaped for pc_to_alt", runs_everywhere, translate_shaped_neon<pc_to_alt_table>,
     &pc_to_alt_table},
    {"neon", runs_everywhere, translate_neon},
    {"scalar", runs_everywhere, translate_scalar},
};
const unsigned translation_kernel_count = sizeof translation_kernels / sizeof translation_kernels[0];
