// The CRC-32 of zip files (the polynomial EDB88320h, reflected), four bytes
// a step, for the page's zip of all its results. The tables are made when
// first needed, not kept in the module: they would weigh 4 KiB in the page.
#pragma once

namespace web {

struct Crc32Tables {
    unsigned entry[4][256];
};

constexpr void make_crc32_tables(Crc32Tables& tables)
{
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.entry[0][n] = c;
    }
    for (unsigned n = 0; n < 256; ++n)
        for (unsigned t = 1; t < 4; ++t)
            tables.entry[t][n] = tables.entry[0][tables.entry[t - 1][n] & 0xFF] ^
                                 (tables.entry[t - 1][n] >> 8);
}

constexpr unsigned crc32(const Crc32Tables& tables, unsigned crc, const unsigned char* bytes,
                         unsigned count)
{
    const auto& t = tables.entry;
    crc = ~crc;
    unsigned i = 0;
    for (; i + 4 <= count; i += 4) {
        crc ^= bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
               static_cast<unsigned>(bytes[i + 3]) << 24;
        crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^
              t[0][crc >> 24];
    }
    for (; i < count; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The check value that every CRC-32 of this kind gives for "123456789",
// whole and carried on from a first part.
constexpr bool crc32_gives_its_check_value()
{
    constexpr unsigned char text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Crc32Tables tables{};
    make_crc32_tables(tables);
    return crc32(tables, 0, text, 9) == 0xCBF43926u &&
           crc32(tables, crc32(tables, 0, text, 5), text + 5, 4) == 0xCBF43926u;
}
static_assert(crc32_gives_its_check_value(), "the zip CRC-32");

} // namespace web
