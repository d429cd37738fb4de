// A table as the vector kernels need it: only what it changes.
//
// A kernel works on the change D[x] = T[x] xor x, which is 0 wherever the
// table keeps a byte, and translates x into x xor D[x]. Each half of the byte
// values (below 80h, from 80h) is 8 rows of 16. A row q is looked up with the
// index "the byte's place in its half, less 16q", saturated as a signed byte:
// for a byte in row q itself or above, it keeps the low four bits and bit 7
// clear; for a byte below row q, or in the other half, bit 7 is set, and a
// 16-entry lookup (x86 vpshufb, AArch64 tbl) gives 0. So each row is stored as
// its step from the row below it: the lookups of rows 0 to q, joined by xor,
// give row q. A step of zeros needs no lookup, a step of one value needs only
// the test of bit 7, and a low half that keeps all but a few bytes is patched
// byte by byte instead.
#pragma once

#include "tables/translation_table.hpp"

enum class StepKind : unsigned char {
    none,     // all zero: nothing to do
    constant, // one value: the value wherever the index has bit 7 clear
    row,      // a 16-entry lookup
};

struct TableShape {
    static constexpr unsigned max_patches = 4;

    // Steps 0-7 are the low half's rows, 8-15 the high half's.
    unsigned char step[16][16];
    StepKind kind[16];
    // The low half's changed bytes, when there are so few of them; its steps
    // are then all none.
    unsigned patch_count;
    unsigned char patch_byte[max_patches];
    unsigned char patch_change[max_patches];
};

constexpr unsigned char change_of(const TranslationTable& table, unsigned byte)
{
    return static_cast<unsigned char>(table.entry[byte] ^ byte);
}

constexpr unsigned low_half_changes(const TranslationTable& table)
{
    unsigned count = 0;
    for (unsigned byte = 0; byte < 0x80; ++byte)
        count += change_of(table, byte) != 0;
    return count;
}

constexpr StepKind kind_of(const unsigned char (&step)[16])
{
    bool all_zero = true;
    bool all_same = true;
    for (unsigned char value : step) {
        all_zero &= value == 0;
        all_same &= value == step[0];
    }
    return all_zero ? StepKind::none : all_same ? StepKind::constant : StepKind::row;
}

constexpr TableShape shape_of(const TranslationTable& table)
{
    TableShape shape{};
    const bool low_by_patches = low_half_changes(table) <= TableShape::max_patches;
    for (unsigned byte = 0; byte < 0x80; ++byte)
        if (low_by_patches && change_of(table, byte) != 0) {
            shape.patch_byte[shape.patch_count] = static_cast<unsigned char>(byte);
            shape.patch_change[shape.patch_count] = change_of(table, byte);
            ++shape.patch_count;
        }
    for (unsigned s = low_by_patches ? 8 : 0; s < 16; ++s) {
        const unsigned first = s / 8 * 0x80 + s % 8 * 16;
        for (unsigned column = 0; column < 16; ++column)
            shape.step[s][column] = static_cast<unsigned char>(
                change_of(table, first + column) ^ (s % 8 ? change_of(table, first + column - 16) : 0));
        shape.kind[s] = kind_of(shape.step[s]);
    }
    return shape;
}

// The index that step s looks up for a byte, as the vector kernels make it:
// the byte, with bit 7 flipped for the high half, less 16 times the row,
// saturated as a signed byte.
constexpr unsigned char step_index(unsigned step, unsigned char byte)
{
    const unsigned char in_half = step < 8 ? byte : static_cast<unsigned char>(byte ^ 0x80);
    int index = static_cast<signed char>(in_half) - static_cast<int>(step % 8 * 16);
    if (index < -128)
        index = -128;
    return static_cast<unsigned char>(index);
}

// One byte translated exactly as the kernels do it, step by step.
constexpr unsigned char translate_by_shape(const TableShape& shape, unsigned char byte)
{
    unsigned char change = 0;
    for (unsigned s = 0; s < 16; ++s) {
        const unsigned char index = step_index(s, byte);
        if (shape.kind[s] != StepKind::none && !(index & 0x80))
            change ^= shape.step[s][index & 15];
    }
    for (unsigned p = 0; p < shape.patch_count; ++p)
        if (byte == shape.patch_byte[p])
            change ^= shape.patch_change[p];
    return static_cast<unsigned char>(byte ^ change);
}

constexpr bool shape_translates(const TranslationTable& table)
{
    const TableShape shape = shape_of(table);
    for (unsigned byte = 0; byte < 256; ++byte)
        if (translate_by_shape(shape, static_cast<unsigned char>(byte)) != table.entry[byte])
            return false;
    return true;
}

constexpr unsigned lookups_of(const TableShape& shape)
{
    unsigned count = 0;
    for (StepKind kind : shape.kind)
        count += kind == StepKind::row;
    return count;
}

// True when any of the steps first to end - 1 does some work; steps 0-7 all
// none means the low half is patched, or kept.
constexpr bool has_steps(const TableShape& shape, unsigned first, unsigned end)
{
    for (unsigned s = first; s < end; ++s)
        if (shape.kind[s] != StepKind::none)
            return true;
    return false;
}

template <const TranslationTable& table>
inline constexpr TableShape shape_for = shape_of(table);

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
    if (!shape.fits)
        return false;
    for (unsigned byte = 0; byte < 256; ++byte)
        if (translate_by_lean_shape(shape, static_cast<unsigned char>(byte)) != table.entry[byte])
            return false;
    return true;
}

template <const TranslationTable& table>
inline constexpr HighHalfShape lean_shape_for = lean_shape_of(table);
