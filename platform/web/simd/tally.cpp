// Sixteen bytes at a time: the sign bits say which bytes are from 80h up, and
// only those are counted, so that text, mostly ASCII, costs next to nothing.
#include <wasm_simd128.h>

#include "platform/web/tally.hpp"

void tally_high_bytes(const unsigned char* bytes, unsigned count, unsigned (&tally)[256])
{
    unsigned i = 0;
    for (; i + 16 <= count; i += 16)
        for (unsigned high = wasm_i8x16_bitmask(wasm_v128_load(bytes + i)); high != 0;
             high &= high - 1)
            ++tally[bytes[i + __builtin_ctz(high)]];
    for (; i < count; ++i)
        if (bytes[i] >= 0x80)
            ++tally[bytes[i]];
}
