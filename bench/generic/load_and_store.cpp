/*
 * Passes a block through a general register 8 bytes at a time and writes it back unchanged,
 * leaving only the memory traffic to time.
 */
#include <cstring>

#include "bench/load_and_store.hpp"

namespace {

void load_and_store_8(unsigned char* bytes, unsigned count, const TranslationTable&)
{
    for (unsigned i = 0; i + 8 <= count; i += 8) {
        unsigned long long word;
        std::memcpy(&word, bytes + i, 8);
        // Claims to change word, so both copies must stay.
        asm volatile("" : "+r"(word));
        std::memcpy(bytes + i, &word, 8);
    }
}

} // namespace

const AnyTableKernel loads_and_stores[] = {
    {"load and store only, 8 bytes", [] { return true; }, load_and_store_8},
};
const unsigned load_and_store_count = sizeof loads_and_stores / sizeof loads_and_stores[0];
