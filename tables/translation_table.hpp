// A translation table: entry i is the byte written for the byte i read.
#pragma once

struct TranslationTable {
    unsigned char entry[256];

    constexpr unsigned char operator[](unsigned char byte) const { return entry[byte]; }
};

// A closed range of byte values, used to state a table's properties as lists of
// ranges that are independent of the table data itself.
struct ByteRange {
    unsigned first;
    unsigned last;
};

template <unsigned N>
constexpr bool in_ranges(unsigned byte, const ByteRange (&ranges)[N])
{
    for (const ByteRange& range : ranges)
        if (range.first <= byte && byte <= range.last)
            return true;
    return false;
}

template <unsigned N>
constexpr unsigned count_of(const ByteRange (&ranges)[N])
{
    unsigned count = 0;
    for (const ByteRange& range : ranges)
        count += range.last - range.first + 1;
    return count;
}
