// The x86-64 kernels for any table, which the programs do not choose (each
// has a kernel shaped for its own table): the benchmark's measure of what the
// shaped kernels gain.
#include "bench/any_table_kernels.hpp"
#include "kernels/x86_64/table_kernels.hpp"

#define AVX2 __attribute__((target("avx2"), always_inline)) inline
#define VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

using namespace x86_64_kernels;

// The table as 16 rows of 16 bytes, each in both 128-bit halves of a register,
// since a shuffle looks up within each half.
struct Rows {
    __m256i row[16];
};

// A shuffle looks up the low four bits of each byte in one row, and gives 0
// where the index has bit 7 set. Rows 2j and 2j+1 differ in bit 4 alone: with
// bit 4 copied into bit 7 of the index for the one and its inverse for the
// other, one of the two gives 0 and OR joins them. Of the eight pairs that
// leaves, bits 5, 6 and 7 choose by blends, which take their second operand
// where the top bit of the mask byte is set: the byte shifted left by 2, 1 and
// 0 brings those bits there.
AVX2 __m256i lookup(const Rows& rows, __m256i bytes)
{
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bit4_on_top = _mm256_and_si256(_mm256_slli_epi16(bytes, 3), top);
    const __m256i even = _mm256_or_si256(_mm256_andnot_si256(top, bytes), bit4_on_top);
    const __m256i odd = _mm256_xor_si256(even, top);

    __m256i pair[8];
    for (int j = 0; j < 8; ++j)
        pair[j] = _mm256_or_si256(_mm256_shuffle_epi8(rows.row[2 * j], even),
                                  _mm256_shuffle_epi8(rows.row[2 * j + 1], odd));

    const __m256i bit5 = _mm256_slli_epi16(bytes, 2);
    __m256i quad[4];
    for (int k = 0; k < 4; ++k)
        quad[k] = _mm256_blendv_epi8(pair[2 * k], pair[2 * k + 1], bit5);

    const __m256i bit6 = _mm256_slli_epi16(bytes, 1);
    const __m256i low = _mm256_blendv_epi8(quad[0], quad[1], bit6);
    const __m256i high = _mm256_blendv_epi8(quad[2], quad[3], bit6);
    return _mm256_blendv_epi8(low, high, bytes);
}

struct AnyTableLookup {
    Rows rows;

    AVX2 __m256i operator()(__m256i bytes) const { return lookup(rows, bytes); }
};

__attribute__((target("avx2"))) void translate_avx2(unsigned char* block, unsigned count,
                                                    const TranslationTable& table)
{
    AnyTableLookup any_table;
    for (int i = 0; i < 16; ++i)
        any_table.rows.row[i] = broadcast_row(table.entry + 16 * i);
    translate_by<true>(block, count, table, any_table);
}

// vpermi2b looks up the low 7 bits of each byte in 128 entries held in two
// registers: one lookup for each half of the table, bit 7 choosing.
struct AnyTableVbmi {
    __m512i quarter[4];

    VBMI __m512i operator()(__m512i bytes) const
    {
        const __m512i low = _mm512_permutex2var_epi8(quarter[0], bytes, quarter[1]);
        const __m512i high = _mm512_permutex2var_epi8(quarter[2], bytes, quarter[3]);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
    }
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
translate_vbmi(unsigned char* block, unsigned count, const TranslationTable& table)
{
    AnyTableVbmi any_table;
    for (int q = 0; q < 4; ++q)
        any_table.quarter[q] = _mm512_loadu_si512(table.entry + 64 * q);
    translate_by_64(block, count, any_table);
}

} // namespace

const AnyTableKernel any_table_kernels[] = {
    {"avx-512 vbmi for any table", x86_64_kernels::cpu_has_avx512_vbmi, translate_vbmi},
    {"avx2 for any table", x86_64_kernels::cpu_has_avx2, translate_avx2},
};
const unsigned any_table_kernel_count = sizeof any_table_kernels / sizeof any_table_kernels[0];
