// The kernels' check on an emulated PC with nothing but itself: its report on
// the first serial port, a line "every kernel ran and agrees" at the end when
// all did, and the machine then turned off through the emulator's shutdown
// port. Every kernel must run: the emulated CPU has every feature.
#include "tests/kernels_check.hpp"

extern "C" {
// The compiler may call these for copies and fills of its own.
void* memcpy(void* to, const void* from, unsigned long count)
{
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (count--)
        *out++ = *in++;
    return to;
}
void* memset(void* to, int value, unsigned long count)
{
    auto* out = static_cast<unsigned char*>(to);
    while (count--)
        *out++ = static_cast<unsigned char>(value);
    return to;
}
int memcmp(const void* a, const void* b, unsigned long count)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; count--; ++x, ++y)
        if (*x != *y)
            return *x - *y;
    return 0;
}
}

namespace {

void out(unsigned short port, unsigned char value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

unsigned char in(unsigned short port)
{
    unsigned char value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

constexpr unsigned short com1 = 0x3f8;

// Waits until the port's line status has this bit: 20h, room for a byte;
// 40h, everything sent.
void wait_for(unsigned char bit)
{
    while (!(in(com1 + 5) & bit)) {
    }
}

void send(const char* text)
{
    for (; *text; ++text) {
        wait_for(0x20);
        out(com1, static_cast<unsigned char>(*text));
    }
}

void say(const char* line)
{
    send(line);
    send("\n");
}

} // namespace

extern "C" char bss_start[], bss_end[];

extern "C" __attribute__((section(".text.start"), used)) void start()
{
    for (char* byte = bss_start; byte < bss_end; ++byte)
        *byte = 0;
    out(com1 + 3, 3); // 8 data bits, no parity, one stop bit
    say(check_kernels(say, true) ? "every kernel ran and agrees" : "the kernels FAILED");
    wait_for(0x40);
    for (const char* word = "Shutdown"; *word; ++word)
        out(0x8900, static_cast<unsigned char>(*word));
}
