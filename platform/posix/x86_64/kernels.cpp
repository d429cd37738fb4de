#include <immintrin.h>

#include "platform/posix/kernels.hpp"

namespace {

#define AVX2 __attribute__((target("avx2"), always_inline)) inline

// The table as 16 rows of 16 bytes, each in both halves of a register: a
// shuffle looks up the low four bits of every byte in one row at once.
struct Rows {
    __m256i row[16];
};

// Looks up eight rows and picks, for each byte, the row that bits 4 to 6 name:
// a blend takes its second operand where the top bit of the mask byte is set,
// and shifting the bytes left by 3, 2 and 1 brings bits 4, 5 and 6 there. A
// shuffle gives 0 for an index with bit 7 set.
AVX2 __m256i lookup_in_eight_rows(const __m256i* row, __m256i index)
{
    const __m256i bit4 = _mm256_slli_epi16(index, 3);
    const __m256i bit5 = _mm256_slli_epi16(index, 2);
    const __m256i bit6 = _mm256_slli_epi16(index, 1);
    __m256i pair[4];
    for (int i = 0; i < 4; ++i)
        pair[i] = _mm256_blendv_epi8(_mm256_shuffle_epi8(row[2 * i], index),
                                     _mm256_shuffle_epi8(row[2 * i + 1], index), bit4);
    const __m256i low = _mm256_blendv_epi8(pair[0], pair[1], bit5);
    const __m256i high = _mm256_blendv_epi8(pair[2], pair[3], bit5);
    return _mm256_blendv_epi8(low, high, bit6);
}

// Bytes below 80h find their entry in rows 0-7; the rest, with bit 7 flipped,
// in rows 8-15. Each half gives 0 for the other's bytes, so OR joins them.
AVX2 __m256i lookup(const Rows& rows, __m256i bytes)
{
    const __m256i flipped = _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_or_si256(lookup_in_eight_rows(rows.row, bytes),
                           lookup_in_eight_rows(rows.row + 8, flipped));
}

__attribute__((target("avx2"))) void translate_avx2(unsigned char* block, unsigned count,
                                                    const TranslationTable& table)
{
    Rows rows;
    for (int i = 0; i < 16; ++i)
        rows.row[i] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.entry + 16 * i)));
    unsigned i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(block + i);
        _mm256_storeu_si256(at, lookup(rows, _mm256_loadu_si256(at)));
    }
    translate_scalar(block + i, count - i, table);
}

bool cpu_has_avx2()
{
    return __builtin_cpu_supports("avx2");
}

} // namespace

const TranslationKernel translation_kernels[] = {
    {"avx2", cpu_has_avx2, translate_avx2},
    {"scalar", runs_everywhere, translate_scalar},
};
const unsigned translation_kernel_count = sizeof translation_kernels / sizeof translation_kernels[0];
