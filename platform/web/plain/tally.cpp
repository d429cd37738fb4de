/*
 * Adds to the counts already in the caller's tally, so successive blocks accumulate.
 */
#include "platform/web/tally.hpp"

void tally_high_bytes(const unsigned char* bytes, unsigned count, unsigned (&tally)[256])
{
    for (unsigned i = 0; i < count; ++i)
        if (bytes[i] >= 0x80)
            ++tally[bytes[i]];
}
