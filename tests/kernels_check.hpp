// Every kernel of each table that this CPU can run must agree with one plain
// lookup per byte, wherever the block starts and ends, on every byte value,
// random bytes and text. It needs
// no C or C++ library, so that it also runs, built for another CPU family,
// under an emulator, and on an emulated machine with nothing but itself.
#pragma once

#include "kernels/kernels.hpp"

namespace {

struct NamedList {
    const char* name;
    const KernelList& kernels;
};

const NamedList lists[] = {
    {"alt_to_pc", alt_to_pc_kernels},
    {"pc_to_alt", pc_to_alt_kernels},
};

// Every length to 200, and the longest blocks.
constexpr unsigned length_count = 203;
constexpr unsigned length_at(unsigned i)
{
    return i <= 200 ? i : 4095 + (i - 201);
}
constexpr unsigned longest = 4096;

// A fixed generator, so that a failure repeats.
unsigned next_random(unsigned& state)
{
    state = state * 1103515245 + 12345;
    return state >> 16;
}

// Every byte value, in an order that puts each at every position mod 32.
unsigned char every_value(unsigned i, unsigned&)
{
    return static_cast<unsigned char>(i * 37 + i / 256);
}

unsigned char random_byte(unsigned, unsigned& state)
{
    return static_cast<unsigned char>(next_random(state));
}

// Printable ASCII with line ends, and 5% of the bytes from 80h up.
unsigned char text_byte(unsigned, unsigned& state)
{
    const unsigned value = next_random(state);
    if (value % 20 == 0)
        return static_cast<unsigned char>(0x80 + value / 20 % 128);
    return value % 40 == 1 ? '\n' : static_cast<unsigned char>(' ' + value / 40 % 95);
}

struct Data {
    const char* name;
    unsigned char (*byte)(unsigned, unsigned&);
};

const Data data_kinds[] = {{"every value", every_value}, {"random", random_byte},
                           {"text", text_byte}};

// What the check says, a line at a time, put together without a C library.
class Line {
public:
    explicit Line(void (*say)(const char*)) : say_(say) {}
    ~Line() { text_[length_] = 0; say_(text_); }
    Line& operator<<(const char* words)
    {
        while (*words && length_ < sizeof text_ - 2)
            text_[length_++] = *words++;
        return *this;
    }
    Line& operator<<(unsigned number)
    {
        char digits[10];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number);
        while (count && length_ < sizeof text_ - 2)
            text_[length_++] = digits[--count];
        return *this;
    }
    // A byte as two hexadecimal digits.
    Line& hex(unsigned char byte)
    {
        const char digits[] = "0123456789ABCDEF";
        const char both[] = {digits[byte >> 4], digits[byte & 15], 0};
        return *this << both;
    }

private:
    void (*say_)(const char*);
    char text_[200];
    unsigned length_ = 0;
};

// Guard bytes on both sides of the block must stay as they are.
unsigned char memory[32 + longest + 64];
unsigned char expected[sizeof memory];

// Reports the first byte that differs from one lookup per byte, if any.
bool agrees(const TranslationKernel& kernel, const NamedList& list, const Data& data,
            unsigned offset, unsigned length, void (*say)(const char*))
{
    const unsigned size = offset + length + 64;
    unsigned state = offset * 7919 + length;
    for (unsigned i = 0; i < size; ++i)
        memory[i] = expected[i] = data.byte(i, state);
    for (unsigned i = offset; i < offset + length; ++i)
        expected[i] = list.kernels.table.entry[expected[i]];
    kernel.translate(memory + offset, length);
    for (unsigned i = 0; i < size; ++i)
        if (memory[i] != expected[i]) {
            Line line(say);
            line << kernel.name << " for " << list.name << ", " << data.name << ", offset "
                 << offset << ", length " << length << ": byte " << i << " is ";
            line.hex(memory[i]) << ", not ";
            line.hex(expected[i]);
            return false;
        }
    return true;
}

} // namespace

// Every kernel of each table's list that this CPU can run against one
// lookup per byte; `say` takes each line of the report. A kernel whose
// features this CPU lacks is named; it fails the check when
// `every_kernel_must_run`, where the machine is one made to have them all.
bool check_kernels(void (*say)(const char*), bool every_kernel_must_run)
{
    bool all_agree = true;
    for (const NamedList& list : lists) {
        const KernelList& kernels = list.kernels;
        if (kernels.kernel[kernels.count - 1].supported != runs_everywhere) {
            Line(say) << list.name << ": the last kernel must run everywhere";
            all_agree = false;
        }
        for (unsigned k = 0; k < kernels.count; ++k) {
            const TranslationKernel& kernel = kernels.kernel[k];
            if (!kernel.supported()) {
                Line(say) << kernel.name << " for " << list.name
                          << ": not run, this CPU lacks the features it needs"
                          << (every_kernel_must_run ? " (FAILS: this machine must have them)" : "");
                all_agree &= !every_kernel_must_run;
                continue;
            }
            // The first disagreement is enough: it ends the kernel's check,
            // and the offsets, lengths and kinds of data after it are not
            // tried.
            bool kernel_agrees = true;
            for (const Data& data : data_kinds)
                for (unsigned offset = 0; offset < 32 && kernel_agrees; ++offset)
                    for (unsigned i = 0; i < length_count && kernel_agrees; ++i)
                        kernel_agrees = agrees(kernel, list, data, offset, length_at(i), say);
            Line(say) << kernel.name << " for " << list.name << ": "
                      << (kernel_agrees ? "agrees" : "DISAGREES");
            all_agree &= kernel_agrees;
        }
    }
    return all_agree;
}
