/*
 * Reads a block into vector registers and writes it back unchanged, in 64-byte or 32-byte steps;
 * each loop is listed with the CPU check that must pass before it is called, since its
 * instructions fault elsewhere.
 */
#include <immintrin.h>

#include "bench/load_and_store.hpp"

namespace {

// Nothing between the load and the store but what keeps the compiler from
// leaving them out.
__attribute__((target("avx512f"))) void load_and_store_64(unsigned char* bytes, unsigned count,
                                                          const TranslationTable&)
{
    // A tail under 64 bytes is not touched: a count of 100 moves bytes 0 to 63 only.
    for (unsigned i = 0; i + 64 <= count; i += 64) {
        __m512i line = _mm512_loadu_si512(bytes + i);
        asm volatile("" : "+v"(line));
        _mm512_storeu_si512(bytes + i, line);
    }
}

__attribute__((target("avx2"))) void load_and_store_32(unsigned char* bytes, unsigned count,
                                                       const TranslationTable&)
{
    for (unsigned i = 0; i + 32 <= count; i += 32) {
        __m256i line = _mm256_loadu_si256(reinterpret_cast<__m256i*>(bytes + i));
        asm volatile("" : "+v"(line));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), line);
    }
}

bool has_avx512f()
{
    return __builtin_cpu_supports("avx512f");
}

bool has_avx2()
{
    return __builtin_cpu_supports("avx2");
}

} // namespace

// The benchmark registers each supported row, so a CPU with both features times both widths.
const AnyTableKernel loads_and_stores[] = {
    {"load and store only, 64 bytes", has_avx512f, load_and_store_64},
    {"load and store only, 32 bytes", has_avx2, load_and_store_32},
};
const unsigned load_and_store_count = sizeof loads_and_stores / sizeof loads_and_stores[0];
