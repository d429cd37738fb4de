// The conversion module through iconv(3), as programs use it: each text fed
// in pieces of 1 to 37 bytes into output buffers of 1 to 64 bytes gives what
// one call gives, in both directions, through glibc's built-in steps (UTF-8,
// UTF-16) and through another module's (CP1252), whose function the module
// must find to hand its output on; and single calls return what glibc's own
// modules return (counts, EILSEQ, EINVAL, E2BIG). Run with GCONV_PATH at the
// build's module.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <sys/types.h>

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

// One iconv() call of all the input into a buffer of the room given: its
// return value, and errno where it failed.
struct OneCall {
    size_t result;
    int error;
    size_t input_left;
    std::string output;
};

OneCall call_once(const char* from, const char* to, const std::string& input, size_t room)
{
    iconv_t cd = iconv_open(to, from);
    std::string buffer(room, '\0');
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char* out = buffer.data();
    size_t out_left = room;
    errno = 0;
    const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    iconv_close(cd);
    return {result, error, in_left, std::string(buffer.data(), out)};
}

// What iconv() says, call after call, as a caller with a small buffer goes on
// until its input is used up: "E2BIG", "EILSEQ" or the count returned, each
// with what the call wrote.
std::string calls_until_done(const char* to, const std::string& input, size_t room)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string said;
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    for (int call = 0; call < 64; ++call) {
        char buffer[8];
        char* out = buffer;
        size_t out_left = room;
        const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
        const int error = errno;
        said += std::string(buffer, out) + ":";
        if (result != static_cast<size_t>(-1)) {
            said += std::to_string(result) + " ";
            if (in_left == 0)
                break;
        } else if (error == E2BIG || error == EILSEQ) {
            said += error == E2BIG ? "E2BIG " : "EILSEQ ";
        } else {
            said += strerror(error);
            break;
        }
    }
    iconv_close(cd);
    return said;
}

// The return values and errors of single calls, as glibc's own modules give
// them: what the pieces above never look at.
void check_what_calls_return()
{
    // Characters written by their replacement are counted, as irreversible.
    const OneCall translit = call_once("UTF-8", "ALTERNATE//TRANSLIT", "\u20AC x \u2026", 64);
    if (translit.result != 2)
        ++failures, printf("FAIL //TRANSLIT of two replaced characters returned %zd, not 2\n",
               static_cast<ssize_t>(translit.result));
    // A letter that the set lacks is written as the set's own letter of that
    // spelling where it has one: ő as the set's ö, not as the o of ASCII.
    const OneCall own = call_once("UTF-8", "ALTERNATE//TRANSLIT", "\u0151", 8);
    const OneCall o_umlaut = call_once("UTF-8", "ALTERNATE", "\u00F6", 8);
    if (own.result != 1 || own.output != o_umlaut.output || o_umlaut.output.size() != 1 ||
        static_cast<unsigned char>(o_umlaut.output[0]) < 0x80)
        ++failures, printf("FAIL //TRANSLIT of o with double acute: \"%s\", not \"%s\"\n",
               own.output.c_str(), o_umlaut.output.c_str());
    // What has no spelling in the set is a full stop, where glibc writes "?".
    const OneCall unspelled = call_once("UTF-8", "ALTERNATE//TRANSLIT", "\u5B57", 8);
    if (unspelled.result != 1 || unspelled.output != ".")
        ++failures, printf("FAIL //TRANSLIT of an ideograph: %zd, \"%s\"\n",
               static_cast<ssize_t>(unspelled.result), unspelled.output.c_str());
    // More than one of glibc's internal buffers (8160 characters) in one call,
    // with room for all of it: one success, everything written.
    std::string long_text;
    for (unsigned i = 0; i < 20000; ++i)
        long_text += static_cast<char>(0x41 + i % 26);
    const OneCall whole = call_once("ALTERNATE", "UTF-8", long_text, 40000);
    if (whole.result != 0 || whole.input_left != 0 || whole.output != long_text)
        ++failures, printf("FAIL 20000 characters into UTF-8 in one call: %zd (%s), %zu left\n",
               static_cast<ssize_t>(whole.result), strerror(whole.error), whole.input_left);
    // An output buffer that the input fills exactly is not too small.
    const OneCall exact = call_once("ALTERNATE", "WCHAR_T", "0123456789", 40);
    if (exact.result != 0 || exact.input_left != 0 || exact.output.size() != 40)
        ++failures, printf("FAIL 10 bytes into exactly 40 of WCHAR_T: %zd (%s)\n",
               static_cast<ssize_t>(exact.result), strerror(exact.error));
    // A character cut at the end of the input is incomplete, not invalid:
    // two whole characters in the machine's order, and two bytes of a third.
    std::string cut(10, '\0');
    const wchar_t two[2] = {L'a', L'b'};
    memcpy(cut.data(), two, sizeof two);
    const OneCall incomplete = call_once("WCHAR_T", "ALTERNATE", cut, 16);
    if (incomplete.result != static_cast<size_t>(-1) || incomplete.error != EINVAL ||
        incomplete.input_left != 2 || incomplete.output != "ab")
        ++failures, printf("FAIL a cut WCHAR_T character: %zd (%s), %zu left\n",
               static_cast<ssize_t>(incomplete.result), strerror(incomplete.error),
               incomplete.input_left);
    // //IGNORE says that it left characters out (EILSEQ), whatever the
    // buffer, as glibc's IBM437 does for the same text: a€b€€c.
    const std::string text = "a\u20ACb\u20AC\u20ACc";
    for (size_t room = 1; room <= 4; ++room) {
        const std::string ours = calls_until_done("ALTERNATE//IGNORE", text, room);
        const std::string glibc = calls_until_done("IBM437//IGNORE", text, room);
        if (ours != glibc || ours.find("EILSEQ") == std::string::npos)
            ++failures, printf("FAIL //IGNORE through %zu bytes: %s, where IBM437 says %s\n", room,
                   ours.c_str(), glibc.c_str());
    }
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

    check_what_calls_return();
    if (failures == 0)
        printf("the module converts alike in pieces of every size, both ways, and its calls "
               "return what glibc's own modules return\n");
    return failures == 0 ? 0 : 1;
}
