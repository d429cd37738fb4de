// Each table as the vector kernels see it: what it changes. Both tables keep
// the bytes below 80h but for a few, so every kernel looks up the high half
// only and patches the low half's few changes byte by byte (a compare and a
// masked move or an xor each). The high half is looked up in one of two
// shapes, each with a model here of one byte translated as the kernels do it,
// checked against both tables when compiled:
// - whole (AVX-512 VBMI's vpermi2b looks up 128 entries in two registers,
//   NEON's tbl 64 in four): `LowHalfPatches`, the patches alone;
// - the lean shape (AVX2's vpshufb and WebAssembly's swizzle look up 16
//   entries): `HighHalfShape`, its rows of 16 and its patches.
#pragma once

#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"
#include "tables/translation_table.hpp"

// The change that the table makes to a byte: 0 where it keeps it.
constexpr unsigned char change_of(const TranslationTable& table, unsigned byte)
{
    return static_cast<unsigned char>(table.entry[byte] ^ byte);
}

struct LowHalfPatches {
    static constexpr unsigned max_patches = 4;

    unsigned count;
    unsigned char byte[max_patches];
    unsigned char change[max_patches];
    bool fits; // false when the low half changes in more places
};

constexpr LowHalfPatches low_half_patches(const TranslationTable& table)
{
    LowHalfPatches patches{};
    patches.fits = true;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        if (change_of(table, byte) == 0)
            continue;
        if (patches.count == LowHalfPatches::max_patches) {
            patches.fits = false;
            break;
        }
        patches.byte[patches.count] = static_cast<unsigned char>(byte);
        patches.change[patches.count] = change_of(table, byte);
        ++patches.count;
    }
    return patches;
}

// One byte as the kernels with the whole high half translate it: from 80h up,
// what the lookup gives (VBMI the entry, NEON the change from the byte: the
// same byte); below, the byte with whichever patch matches it.
constexpr unsigned char translate_by_patches(const TranslationTable& table, const LowHalfPatches& patches,
                                             unsigned char byte)
{
    if (byte & 0x80)
        return static_cast<unsigned char>(byte ^ change_of(table, byte));
    unsigned char result = byte;
    for (unsigned p = 0; p < patches.count; ++p)
        if (byte == patches.byte[p])
            result ^= patches.change[p];
    return result;
}

// True when a model of the kernels gives every byte the table's entry.
template <typename Model>
constexpr bool translates_every_byte(const TranslationTable& table, const Model& model)
{
    for (unsigned byte = 0; byte < 256; ++byte)
        if (model(static_cast<unsigned char>(byte)) != table.entry[byte])
            return false;
    return true;
}

constexpr bool patches_translate(const TranslationTable& table)
{
    const LowHalfPatches patches = low_half_patches(table);
    return patches.fits && translates_every_byte(table, [&](unsigned char byte) {
               return translate_by_patches(table, patches, byte);
           });
}

template <const TranslationTable& table>
inline constexpr LowHalfPatches patches_for = low_half_patches(table);

// A leaner shape for a table whose low half keeps its bytes but for a few:
// only the high half is looked up, with the index "the byte xor 80h, less 16
// times the row", which puts every byte below 80h out of range of every row.
// What the lookups give is xored onto a base, whichever costs the fewer
// operations:
// - low_seven: the byte's low seven bits, so that a high half that only
//   clears bit 7 (the alternate set's control codes) looks up nothing;
// - output: nothing; the lookups give the output itself, and the bytes below
//   80h keep their own value by a blend.
// A row that differs from the row below in one byte alone is made equal to
// it, and that byte is patched after the lookups, as are the low half's few
// changes. A row equal to the row below costs nothing, and the index of the
// next row that does is made by one subtraction.
enum class HighBase : unsigned char { low_seven, output };

struct HighHalfShape {
    static constexpr unsigned max_patches = 4;

    HighBase base;
    unsigned char step[8][16];
    bool used[8];
    unsigned patch_count;
    unsigned char patch_byte[max_patches];
    unsigned char patch_change[max_patches];
    bool fits; // false when the patches would be too many
};

constexpr unsigned char base_of(HighBase base, unsigned byte)
{
    return base == HighBase::low_seven ? static_cast<unsigned char>(byte & 0x7F) : 0;
}

constexpr HighHalfShape high_half_shape(const TranslationTable& table, HighBase base)
{
    HighHalfShape shape{};
    shape.base = base;
    shape.fits = true;
    auto patch = [&](unsigned byte, unsigned char change) {
        if (shape.patch_count == HighHalfShape::max_patches) {
            shape.fits = false;
            return;
        }
        shape.patch_byte[shape.patch_count] = static_cast<unsigned char>(byte);
        shape.patch_change[shape.patch_count] = change;
        ++shape.patch_count;
    };
    for (unsigned byte = 0; byte < 0x80; ++byte)
        if (change_of(table, byte) != 0)
            patch(byte, change_of(table, byte));
    unsigned char row[8][16] = {};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned column = 0; column < 16; ++column) {
            const unsigned byte = 0x80 + 16 * r + column;
            row[r][column] = static_cast<unsigned char>(table.entry[byte] ^ base_of(base, byte));
        }
    for (unsigned r = 0; r < 8; ++r) {
        unsigned differences = 0;
        unsigned last = 0;
        for (unsigned column = 0; column < 16; ++column)
            if (row[r][column] != (r ? row[r - 1][column] : 0)) {
                ++differences;
                last = column;
            }
        if (differences == 1) {
            const unsigned char below = r ? row[r - 1][last] : 0;
            patch(0x80 + 16 * r + last, static_cast<unsigned char>(row[r][last] ^ below));
            row[r][last] = below;
        }
        for (unsigned column = 0; column < 16; ++column) {
            shape.step[r][column] =
                static_cast<unsigned char>(row[r][column] ^ (r ? row[r - 1][column] : 0));
            shape.used[r] |= shape.step[r][column] != 0;
        }
    }
    return shape;
}

constexpr unsigned high_half_lookups(const HighHalfShape& shape)
{
    unsigned count = 0;
    for (bool used : shape.used)
        count += used;
    return count;
}

// Vector operations per register of bytes: the index, a lookup, an xor and
// (after the first) a subtraction for each row used, three for a patch, and
// the base or the blend.
constexpr unsigned high_half_operations(const HighHalfShape& shape)
{
    const unsigned lookups = high_half_lookups(shape);
    return 1 + lookups * 3 - (lookups > 0) + shape.patch_count * 3 + 1 +
           (shape.base == HighBase::low_seven);
}

constexpr HighHalfShape lean_shape_of(const TranslationTable& table)
{
    const HighHalfShape low_seven = high_half_shape(table, HighBase::low_seven);
    const HighHalfShape output = high_half_shape(table, HighBase::output);
    if (!output.fits)
        return low_seven;
    if (!low_seven.fits)
        return output;
    return high_half_operations(output) < high_half_operations(low_seven) ? output : low_seven;
}

// One byte translated exactly as the kernels do it with a lean shape.
constexpr unsigned char translate_by_lean_shape(const HighHalfShape& shape, unsigned char byte)
{
    unsigned char looked_up = 0;
    for (unsigned r = 0; r < 8; ++r) {
        int index = static_cast<signed char>(byte ^ 0x80) - static_cast<int>(16 * r);
        if (index < -128)
            index = -128;
        if (shape.used[r] && index >= 0)
            looked_up ^= shape.step[r][index & 15];
    }
    unsigned char result;
    if (shape.base == HighBase::low_seven)
        result = static_cast<unsigned char>(base_of(shape.base, byte) ^ looked_up);
    else
        result = byte & 0x80 ? looked_up : byte;
    for (unsigned p = 0; p < shape.patch_count; ++p)
        if (byte == shape.patch_byte[p])
            result ^= shape.patch_change[p];
    return result;
}

constexpr bool lean_shape_translates(const TranslationTable& table)
{
    const HighHalfShape shape = lean_shape_of(table);
    return shape.fits && translates_every_byte(table, [&](unsigned char byte) {
               return translate_by_lean_shape(shape, byte);
           });
}

template <const TranslationTable& table>
inline constexpr HighHalfShape lean_shape_for = lean_shape_of(table);

static_assert(patches_translate(alt_to_pc_table) && patches_translate(pc_to_alt_table),
              "each table keeps its low half but for a few bytes");
static_assert(lean_shape_translates(alt_to_pc_table) && lean_shape_translates(pc_to_alt_table));
