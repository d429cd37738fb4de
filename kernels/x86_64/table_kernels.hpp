// The x86-64 kernels for one table: AVX-512 VBMI, where the CPU has it (AMD
// Zen 4 and later, Intel Ice Lake and later), AVX2, and the scalar loop.
#pragma once

#include <cpuid.h>
#include <immintrin.h>

#include "kernels/kernels.hpp"
#include "kernels/table_shape.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

// In a namespace of its own, not an anonymous one: every file that includes
// the header shares one definition of each kernel and one probe of the CPU,
// as the lists of table_kernels, seen by any file, must.
namespace x86_64_kernels {

#define AVX2 __attribute__((target("avx2"), always_inline)) inline

// The block, 64 (when the lookup leaves registers for two at once) and then 32
// bytes at a time, through a lookup of 32 bytes; the few bytes after the last
// 32 one by one.
template <bool two_at_once, typename Lookup>
AVX2 void translate_by(unsigned char* block, unsigned count, const TranslationTable& table,
                       const Lookup& lookup)
{
    unsigned i = 0;
    for (; two_at_once && i + 64 <= count; i += 64) {
        __m256i* at = reinterpret_cast<__m256i*>(block + i);
        const __m256i first = lookup(_mm256_loadu_si256(at));
        const __m256i second = lookup(_mm256_loadu_si256(at + 1));
        _mm256_storeu_si256(at, first);
        _mm256_storeu_si256(at + 1, second);
    }
    for (; i + 32 <= count; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(block + i);
        _mm256_storeu_si256(at, lookup(_mm256_loadu_si256(at)));
    }
    translate_scalar(block + i, count - i, table);
}

AVX2 __m256i broadcast_row(const unsigned char* row)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

// The lean shape (table_shape.hpp): the high half alone looked up, onto the
// byte's low seven bits or blended over the byte, and a few bytes patched.
template <const HighHalfShape& shape>
struct LeanLookup {
    __m256i steps[8];

    AVX2 __m256i operator()(__m256i bytes) const
    {
        const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
        __m256i index = _mm256_xor_si256(bytes, top);
        __m256i looked_up = _mm256_setzero_si256();
        unsigned index_row = 0;
        for (unsigned r = 0; r < 8; ++r) {
            if (!shape.used[r])
                continue;
            if (r != index_row)
                index = _mm256_subs_epi8(index, _mm256_set1_epi8(static_cast<char>(16 * (r - index_row))));
            index_row = r;
            looked_up = _mm256_xor_si256(looked_up, _mm256_shuffle_epi8(steps[r], index));
        }
        __m256i result = shape.base == HighBase::low_seven
                             ? _mm256_xor_si256(_mm256_andnot_si256(top, bytes), looked_up)
                             : _mm256_blendv_epi8(bytes, looked_up, bytes);
        for (unsigned p = 0; p < shape.patch_count; ++p)
            result = _mm256_xor_si256(
                result, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(
                                                                      shape.patch_byte[p]))),
                                         _mm256_set1_epi8(static_cast<char>(shape.patch_change[p]))));
        return result;
    }
};

template <const TranslationTable& shaped_table>
__attribute__((target("avx2"))) void translate_lean_avx2(unsigned char* block, unsigned count)
{
    static_assert(lean_shape_for<shaped_table>.fits && lean_shape_translates(shaped_table));
    LeanLookup<lean_shape_for<shaped_table>> lean;
    for (unsigned r = 0; r < 8; ++r)
        lean.steps[r] = broadcast_row(lean_shape_for<shaped_table>.step[r]);
    translate_by<false>(block, count, shaped_table, lean);
}

// 6 lookups and 20 operations per 32 bytes for alt_to_pc_table, 6 and 25 for
// pc_to_alt_table, against 16 lookups and 7 blends for any table.
static_assert(high_half_lookups(lean_shape_for<alt_to_pc_table>) == 6 &&
              high_half_operations(lean_shape_for<alt_to_pc_table>) == 20);
static_assert(high_half_lookups(lean_shape_for<pc_to_alt_table>) == 6 &&
              high_half_operations(lean_shape_for<pc_to_alt_table>) == 25);

#define VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// The block 64 bytes at a time through a lookup of 64 bytes, and the rest of
// it through the same lookup with loads and stores masked to the bytes left.
template <typename Lookup>
VBMI void translate_by_64(unsigned char* block, unsigned count, const Lookup& lookup)
{
    unsigned i = 0;
    for (; i + 64 <= count; i += 64)
        _mm512_storeu_si512(block + i, lookup(_mm512_loadu_si512(block + i)));
    if (i < count) {
        const __mmask64 left = ~0ULL >> (64 - (count - i));
        _mm512_mask_storeu_epi8(block + i, left, lookup(_mm512_maskz_loadu_epi8(left, block + i)));
    }
}

// For a table that keeps its low half but for a few bytes: the high half in
// one lookup, merged over the bytes below 80h, which keep their value, and
// the low half's few changes patched.
template <const LowHalfPatches& patches>
struct ShapedVbmi {
    __m512i high_half[2];

    VBMI __m512i operator()(__m512i bytes) const
    {
        __m512i result = _mm512_mask2_permutex2var_epi8(high_half[0], bytes,
                                                        _mm512_movepi8_mask(bytes), high_half[1]);
        for (unsigned p = 0; p < patches.count; ++p)
            result = _mm512_mask_mov_epi8(
                result,
                _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(patches.byte[p]))),
                _mm512_set1_epi8(static_cast<char>(patches.byte[p] ^ patches.change[p])));
        return result;
    }
};

template <const TranslationTable& shaped_table>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
translate_shaped_vbmi(unsigned char* block, unsigned count)
{
    static_assert(patches_for<shaped_table>.fits, "the low half is patched byte by byte");
    ShapedVbmi<patches_for<shaped_table>> shaped;
    shaped.high_half[0] = _mm512_loadu_si512(shaped_table.entry + 128);
    shaped.high_half[1] = _mm512_loadu_si512(shaped_table.entry + 192);
    translate_by_64(block, count, shaped);
}

// Asked of the CPU directly, once a run: libgcc's probe behind
// __builtin_cpu_supports runs as a static constructor in every program that
// links it. Three cpuid (the highest leaf, 1 and 7) and one xgetbv. AVX2 is
// usable when the CPU has it (leaf 7, EBX bit 5) and the system saves the YMM
// registers (OSXSAVE, then XCR0 bits 1 and 2); AVX-512 VBMI when the CPU has
// AVX-512 F, BW (EBX bits 16 and 30) and VBMI (ECX bit 1) and the system
// saves the opmask and ZMM registers too (XCR0 bits 5, 6 and 7).
struct CpuFeatures {
    bool avx2;
    bool avx512_vbmi;
};

// What the probe reads: the highest leaf, leaf 1's ECX, leaf 7's EBX and ECX,
// and XCR0's low half (read only where OSXSAVE says it may be).
struct CpuidBits {
    unsigned highest_leaf;
    unsigned leaf1_ecx;
    unsigned leaf7_ebx;
    unsigned leaf7_ecx;
    unsigned xcr0;
};

constexpr CpuFeatures features_from(const CpuidBits& bits)
{
    if (bits.highest_leaf < 7 || !(bits.leaf1_ecx & bit_OSXSAVE))
        return {};
    const bool ymm_saved = (bits.xcr0 & 0x6) == 0x6;
    const bool zmm_saved = (bits.xcr0 & 0xE6) == 0xE6;
    return {ymm_saved && (bits.leaf7_ebx & bit_AVX2),
            zmm_saved && (bits.leaf7_ebx & bit_AVX512F) && (bits.leaf7_ebx & bit_AVX512BW) &&
                (bits.leaf7_ecx & bit_AVX512VBMI)};
}

namespace cpu_cases {
constexpr unsigned every_ebx = bit_AVX2 | bit_AVX512F | bit_AVX512BW;
constexpr CpuidBits every = {7, bit_OSXSAVE, every_ebx, bit_AVX512VBMI, 0xE7};
constexpr bool are(const CpuFeatures& features, bool avx2, bool vbmi)
{
    return features.avx2 == avx2 && features.avx512_vbmi == vbmi;
}
static_assert(are(features_from(every), true, true));
// A system that saves the YMM registers but not the opmask and ZMM ones.
static_assert(are(features_from({7, bit_OSXSAVE, every_ebx, bit_AVX512VBMI, 0x07}), true, false));
static_assert(are(features_from({7, bit_OSXSAVE, every_ebx, bit_AVX512VBMI, 0x67}), true, false));
static_assert(are(features_from({7, bit_OSXSAVE, every_ebx, bit_AVX512VBMI, 0x03}), false, false));
static_assert(are(features_from({7, 0, every_ebx, bit_AVX512VBMI, 0xE7}), false, false));
static_assert(are(features_from({6, bit_OSXSAVE, every_ebx, bit_AVX512VBMI, 0xE7}), false, false));
static_assert(are(features_from({7, bit_OSXSAVE, every_ebx, 0, 0xE7}), true, false));
static_assert(are(features_from({7, bit_OSXSAVE, bit_AVX2 | bit_AVX512F, bit_AVX512VBMI, 0xE7}),
                  true, false));
static_assert(are(features_from({7, bit_OSXSAVE, bit_AVX512F | bit_AVX512BW, bit_AVX512VBMI, 0xE7}),
                  false, true));
} // namespace cpu_cases

inline __attribute__((noinline)) CpuFeatures probe_cpu()
{
    CpuidBits bits{};
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    bits.highest_leaf = eax;
    if (bits.highest_leaf < 7)
        return {};
    __cpuid(1, eax, ebx, ecx, edx);
    bits.leaf1_ecx = ecx;
    if (!(ecx & bit_OSXSAVE))
        return {};
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    bits.leaf7_ebx = ebx;
    bits.leaf7_ecx = ecx;
    unsigned xcr0_high;
    asm("xgetbv" : "=a"(bits.xcr0), "=d"(xcr0_high) : "c"(0));
    return features_from(bits);
}

inline bool probed = false;
inline CpuFeatures cpu;

inline const CpuFeatures& cpu_features()
{
    if (!probed) {
        cpu = probe_cpu();
        probed = true;
    }
    return cpu;
}

inline bool cpu_has_avx2()
{
    return cpu_features().avx2;
}

inline bool cpu_has_avx512_vbmi()
{
    return cpu_features().avx512_vbmi;
}

} // namespace x86_64_kernels

template <const TranslationTable& table>
inline constexpr TranslationKernel table_kernels[] = {
    {"avx-512 vbmi", x86_64_kernels::cpu_has_avx512_vbmi, x86_64_kernels::translate_shaped_vbmi<table>},
    {"avx2", x86_64_kernels::cpu_has_avx2, x86_64_kernels::translate_lean_avx2<table>},
    {"scalar", runs_everywhere, translate_scalar_for<table>},
};

#undef AVX2
#undef VBMI
