// The conversion module through iconv(3), as programs use it: each text fed
// in pieces of 1 to 37 bytes into output buffers of 1 to 64 bytes gives what
// one call gives, in both directions, through glibc's built-in steps (UTF-8,
// UTF-16) and through another module's (CP1252), whose function the module
// must find to hand its output on. Run with GCONV_PATH at the build's module.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

int failures = 0;

void fail(const char* what, const char* from, const char* to, unsigned piece, unsigned room)
{
    if (++failures <= 10)
        printf("FAIL %s: %s to %s, pieces of %u, output of %u\n", what, from, to, piece, room);
}

// The whole input at once, into a buffer that takes it all; false when
// iconv refuses anything.
bool convert_at_once(const char* from, const char* to, const std::string& input, std::string& output)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        printf("FAIL iconv_open(%s, %s): %s\n", to, from, strerror(errno));
        return false;
    }
    std::string buffer(input.size() * 8 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char* out = buffer.data();
    size_t out_left = buffer.size();
    const bool whole = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                       iconv(cd, nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1);
    iconv_close(cd);
    output.assign(buffer.data(), out);
    return whole && in_left == 0;
}

// The input a piece at a time, the output a small buffer at a time, as a
// program reading a file in blocks does: what a piece ends inside of waits
// for the next piece.
bool convert_in_pieces(iconv_t cd, const std::string& input, unsigned piece, unsigned room,
                       std::string& output)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    output.clear();
    std::string pending;
    char buffer[64];
    for (size_t at = 0; at < input.size() || !pending.empty();) {
        const size_t take = at < input.size() ? std::min<size_t>(piece, input.size() - at) : 0;
        pending.append(input, at, take);
        at += take;
        char* in = pending.data();
        size_t in_left = pending.size();
        for (;;) {
            char* out = buffer;
            size_t out_left = room;
            const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
            output.append(buffer, out);
            if (result != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG && out != buffer)
                continue;
            if (errno == EINVAL && at < input.size())
                break;
            return false;
        }
        pending.erase(0, pending.size() - in_left);
        if (take == 0 && !pending.empty())
            return false;
    }
    char* out = buffer;
    size_t out_left = room;
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1))
        return false;
    output.append(buffer, out);
    return true;
}

// Output buffers from `smallest` bytes, the most that one character of the
// target may take: iconv cannot write a character into less.
void check_pieces(const char* from, const char* to, const std::string& input, unsigned smallest)
{
    std::string whole;
    if (!convert_at_once(from, to, input, whole)) {
        fail("at once", from, to, 0, 0);
        return;
    }
    iconv_t cd = iconv_open(to, from);
    for (unsigned piece = 1; piece <= 37; ++piece)
        for (unsigned room = smallest; room <= 64; ++room) {
            std::string output;
            if (!convert_in_pieces(cd, input, piece, room, output))
                fail("refused", from, to, piece, room);
            else if (output != whole)
                fail("differs", from, to, piece, room);
        }
    iconv_close(cd);
}

} // namespace

int main()
{
    std::string every_code;
    for (unsigned code = 0; code < 256; ++code)
        every_code += static_cast<char>(code);

    // Every code comes back as it went, through UTF-8 and UTF-16.
    std::string utf8, utf16, back;
    if (!convert_at_once("ALTERNATE", "UTF-8", every_code, utf8) ||
        !convert_at_once("UTF-8", "ALTERNATE", utf8, back) || back != every_code)
        fail("every code through UTF-8 and back", "ALTERNATE", "UTF-8", 0, 0);
    if (!convert_at_once("ALTERNATE", "UTF-16LE", every_code, utf16) ||
        !convert_at_once("UTF-16LE", "ALTERNATE", utf16, back) || back != every_code)
        fail("every code through UTF-16 and back", "ALTERNATE", "UTF-16LE", 0, 0);

    // Text of today into the alternate set, replaced where the set lacks it.
    const std::string today = "Le c\u0153ur \u201Csage\u201D \u2013 5 \u20AC \u2026 l\u2019\u00E9t\u00E9 \u00C0";
    std::string made;
    if (!convert_at_once("UTF-8", "ALTERNATE//TRANSLIT", today, made) ||
        made != "Le coeur \"sage\" - 5 EUR ... l'\xC5t\xC5 \xA1")
        fail("today's text", "UTF-8", "ALTERNATE//TRANSLIT", 0, 0);

    const std::string mixed = today + " \u5B57 \uFEFF\u00A0\u0150\u0151 \uFB01 " + utf8;
    check_pieces("ALTERNATE", "UTF-8", every_code + every_code, 3);
    check_pieces("ALTERNATE", "UTF-16", every_code, 2);
    check_pieces("UTF-8", "ALTERNATE", utf8 + utf8, 1);
    check_pieces("UTF-8", "ALTERNATE//TRANSLIT", mixed, 3);
    check_pieces("ALTERNATE", "CP1252//TRANSLIT", every_code.substr(0x20), 3);
    std::string cp1252;
    for (unsigned code = 0x20; code < 256; ++code)
        if (code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 && code != 0x9D)
            cp1252 += static_cast<char>(code);
    check_pieces("CP1252", "ALTERNATE//TRANSLIT", cp1252, 3);

    if (failures == 0)
        printf("the module converts alike in pieces of every size, both ways\n");
    return failures == 0 ? 0 : 1;
}
