// The AArch64 kernels for one table: NEON, which every AArch64 processor
// has, and the scalar loop.
#pragma once

#include <arm_neon.h>

#include "kernels/kernels.hpp"
#include "kernels/table_shape.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

// A table that changes few bytes below 80h (table_shape.hpp): its change from
// the identity is looked up in the high half only, two 64-byte quarters (tbl
// gives 0 past the first, and for every byte below 80h, whose index wraps
// past both), and the low half's few changes are patched byte by byte. Half
// the lookups of a kernel for any table (bench/aarch64/any_table_kernels.cpp),
// which looks up all four quarters.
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
    constexpr const LowHalfPatches& patches = patches_for<table>;
    static_assert(patches.fits, "the low half is patched byte by byte");
    uint8x16_t change = vqtbl4q_u8(high[0], vsubq_u8(bytes, vdupq_n_u8(0x80)));
    change = vqtbx4q_u8(change, high[1], vsubq_u8(bytes, vdupq_n_u8(0xC0)));
    for (unsigned p = 0; p < patches.count; ++p)
        change = veorq_u8(change, vandq_u8(vceqq_u8(bytes, vdupq_n_u8(patches.byte[p])),
                                           vdupq_n_u8(patches.change[p])));
    return veorq_u8(bytes, change);
}

template <const TranslationTable& shaped_table>
void translate_shaped_neon(unsigned char* block, unsigned count)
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
    translate_scalar(block + i, count - i, shaped_table);
}

} // namespace

template <const TranslationTable& table>
inline constexpr TranslationKernel table_kernels[] = {
    {"neon", runs_everywhere, translate_shaped_neon<table>},
    {"scalar", runs_everywhere, translate_scalar_for<table>},
};
