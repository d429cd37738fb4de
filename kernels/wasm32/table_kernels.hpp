// WebAssembly SIMD kernels for the web page, shaped by each shipped table as
// the lean AVX2 ones are (table_shape.hpp): i8x16.swizzle gives 0 for an
// index of 16 and up, so an index that a signed saturating subtraction puts
// below 0 looks up nothing. Built with -msimd128; where the browser lacks
// SIMD, the page loads the build of kernels/generic/ instead.
#pragma once

#include <wasm_simd128.h>

#include "kernels/kernels.hpp"
#include "kernels/table_shape.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

template <const HighHalfShape& shape>
v128_t lean_lookup(const v128_t (&steps)[8], v128_t bytes)
{
    const v128_t top = wasm_i8x16_splat(static_cast<signed char>(0x80));
    // Unlike pshufb, swizzle reads the whole index: a row's place is its low
    // four bits, and a negative index keeps its sign bit, so it is 16 or more.
    const v128_t nibble_and_sign = wasm_i8x16_splat(static_cast<signed char>(0x8F));
    v128_t index = wasm_v128_xor(bytes, top);
    v128_t looked_up = wasm_i8x16_splat(0);
    unsigned index_row = 0;
    for (unsigned r = 0; r < 8; ++r) {
        if (!shape.used[r])
            continue;
        if (r != index_row)
            index = wasm_i8x16_sub_sat(index, wasm_i8x16_splat(static_cast<signed char>(16 * (r - index_row))));
        index_row = r;
        looked_up = wasm_v128_xor(looked_up,
                                  wasm_i8x16_swizzle(steps[r], wasm_v128_and(index, nibble_and_sign)));
    }
    v128_t result = shape.base == HighBase::low_seven
                        ? wasm_v128_xor(wasm_v128_andnot(bytes, top), looked_up)
                        : wasm_v128_bitselect(looked_up, bytes, wasm_i8x16_shr(bytes, 7));
    for (unsigned p = 0; p < shape.patch_count; ++p)
        result = wasm_v128_xor(
            result, wasm_v128_and(wasm_i8x16_eq(bytes, wasm_i8x16_splat(static_cast<signed char>(
                                                           shape.patch_byte[p]))),
                                  wasm_i8x16_splat(static_cast<signed char>(shape.patch_change[p]))));
    return result;
}

template <const TranslationTable& shaped_table>
void translate_lean_simd(unsigned char* block, unsigned count)
{
    static_assert(lean_shape_for<shaped_table>.fits && lean_shape_translates(shaped_table));
    v128_t steps[8];
    for (unsigned r = 0; r < 8; ++r)
        steps[r] = wasm_v128_load(lean_shape_for<shaped_table>.step[r]);
    unsigned i = 0;
    for (; i + 16 <= count; i += 16)
        wasm_v128_store(block + i,
                        lean_lookup<lean_shape_for<shaped_table>>(steps, wasm_v128_load(block + i)));
    translate_scalar(block + i, count - i, shaped_table);
}

// Text is mostly ASCII, which both tables keep but for their few patched
// bytes: 64 bytes with nothing to change are left as they are, a few to
// change are changed one by one through the table, and only 64 with many are
// looked up whole, as `translate_lean_simd` does. Deciding for 64 bytes at a
// time keeps the choice the same from one to the next in text and in binary
// files alike, so that it is rarely mispredicted.
template <const TranslationTable& shaped_table>
void translate_text_simd(unsigned char* block, unsigned count)
{
    constexpr LowHalfPatches patches = low_half_patches(shaped_table);
    static_assert(patches.fits, "every byte that the table changes is from 80h up or a patch");
    constexpr unsigned few = 12;
    v128_t steps[8];
    for (unsigned r = 0; r < 8; ++r)
        steps[r] = wasm_v128_load(lean_shape_for<shaped_table>.step[r]);
    unsigned i = 0;
    for (; i + 64 <= count; i += 64) {
        v128_t bytes[4];
        unsigned long long mask = 0;
        for (unsigned v = 0; v < 4; ++v) {
            bytes[v] = wasm_v128_load(block + i + 16 * v);
            v128_t changed = bytes[v];
            for (unsigned p = 0; p < patches.count; ++p)
                changed = wasm_v128_or(changed, wasm_i8x16_eq(bytes[v], wasm_i8x16_splat(static_cast<signed char>(
                                                                           patches.byte[p]))));
            mask |= static_cast<unsigned long long>(wasm_i8x16_bitmask(changed)) << 16 * v;
        }
        if (mask == 0)
            continue;
        if (static_cast<unsigned>(__builtin_popcountll(mask)) > few) {
            for (unsigned v = 0; v < 4; ++v)
                wasm_v128_store(block + i + 16 * v, lean_lookup<lean_shape_for<shaped_table>>(steps, bytes[v]));
            continue;
        }
        for (; mask != 0; mask &= mask - 1) {
            unsigned char& byte = block[i + __builtin_ctzll(mask)];
            byte = shaped_table.entry[byte];
        }
    }
    translate_lean_simd<shaped_table>(block + i, count - i);
}

} // namespace

template <const TranslationTable& table>
inline constexpr TranslationKernel table_kernels[] = {
    {"simd128", runs_everywhere, translate_text_simd<table>},
    {"scalar", runs_everywhere, translate_scalar_for<table>},
};
