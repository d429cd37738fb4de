// What a file keeps when it is translated one way and back: checked when the
// tables are compiled, so a mistyped entry cannot build.
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"

namespace {

constexpr unsigned char alt_round_trip(unsigned byte)
{
    return pc_to_alt_table[alt_to_pc_table[byte]];
}

constexpr unsigned char pc_round_trip(unsigned byte)
{
    return alt_to_pc_table[pc_to_alt_table[byte]];
}

// Alternate codes from 80h up that come back unchanged from the PC set.
constexpr ByteRange alt_codes_kept[] = {
    {0xAB, 0xAB}, {0xB3, 0xD1}, {0xD3, 0xD5}, {0xD7, 0xDE}, {0xEF, 0xF0},
    {0xF6, 0xFB}, {0xFD, 0xFF},
};

// Alternate codes that share a PC code with a character of the same look and
// come back as that character.
struct Substitution {
    unsigned char from;
    unsigned char to;
};
constexpr Substitution alt_codes_merged[] = {
    {0x95, 0xBD}, {0xAF, 0xBB}, {0xD2, 0xDA}, {0xD6, 0xCE}, {0xF1, 0xF0}, {0xFC, 0xAB},
};

constexpr int merged_into(unsigned byte)
{
    for (const Substitution& s : alt_codes_merged)
        if (s.from == byte)
            return s.to;
    return -1;
}

constexpr bool alt_round_trip_as_expected(unsigned byte)
{
    const unsigned back = alt_round_trip(byte);
    if (byte < 0x80)
        return back == (byte == 0x15 ? 0xBD : byte);
    if (in_ranges(byte, alt_codes_kept))
        return back == byte;
    if (merged_into(byte) >= 0)
        return back == static_cast<unsigned>(merged_into(byte));
    if (byte < 0xA0)
        return back == byte - 0x80;
    // Everything else became plain ASCII (a letter without its accent, a blank,
    // an ASCII accent) and stays so.
    return alt_to_pc_table[byte] < 0x80 && back == alt_to_pc_table[byte];
}

constexpr bool pc_round_trip_as_expected(unsigned byte)
{
    const unsigned back = pc_round_trip(byte);
    if (byte < 0x80)
        return back == byte;
    if (pc_to_alt_table[byte] == 0x2E)
        return back == 0x2E;
    return back == (byte == 0xE6 ? 0x75 : byte);
}

constexpr bool holds_for_every_byte(bool (*property)(unsigned))
{
    for (unsigned byte = 0; byte < 0x100; ++byte)
        if (!property(byte))
            return false;
    return true;
}

static_assert(holds_for_every_byte(alt_round_trip_as_expected));
static_assert(holds_for_every_byte(pc_round_trip_as_expected));

} // namespace
