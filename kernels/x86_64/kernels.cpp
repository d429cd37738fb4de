#include <cpuid.h>
#include <immintrin.h>

#include "kernels/kernels.hpp"

namespace {

#define AVX2 __attribute__((target("avx2"), always_inline)) inline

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

__attribute__((target("avx2"))) void translate_avx2(unsigned char* block, unsigned count,
                                                    const TranslationTable& table)
{
    Rows rows;
    for (int i = 0; i < 16; ++i)
        rows.row[i] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.entry + 16 * i)));
    unsigned i = 0;
    for (; i + 64 <= count; i += 64) {
        __m256i* at = reinterpret_cast<__m256i*>(block + i);
        const __m256i first = lookup(rows, _mm256_loadu_si256(at));
        const __m256i second = lookup(rows, _mm256_loadu_si256(at + 1));
        _mm256_storeu_si256(at, first);
        _mm256_storeu_si256(at + 1, second);
    }
    for (; i + 32 <= count; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(block + i);
        _mm256_storeu_si256(at, lookup(rows, _mm256_loadu_si256(at)));
    }
    translate_scalar(block + i, count - i, table);
}

// Asked of the CPU directly: libgcc's probe behind __builtin_cpu_supports runs
// as a static constructor in every program that links it. AVX2 is usable when
// the CPU has it (leaf 7, EBX bit 5) and the system saves the YMM registers
// (OSXSAVE, then XCR0 bits 1 and 2).
bool cpu_has_avx2()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) ||
        !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) || !(ebx & bit_AVX2))
        return false;
    unsigned xcr0_low, xcr0_high;
    asm("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 0x6) == 0x6;
}

} // namespace

const TranslationKernel translation_kernels[] = {
    {"avx2", cpu_has_avx2, translate_avx2},
    {"scalar", runs_everywhere, translate_scalar},
};
const unsigned translation_kernel_count = sizeof translation_kernels / sizeof translation_kernels[0];
