/* The module through iconv(3) as a program holds it, in whatever setup
 * glibc found it (its cache, as installed, or GCONV_PATH): many descriptors
 * of the set open at once, each converting into or out of a step of another
 * module; a descriptor closed among others, which takes nothing from them;
 * and calls over what is not a character. With --global-module FILE, glibc's
 * module FILE is first put into the program's global scope, where a name
 * looked up in it would find that module's functions, not the next step's.
 * With --unknown-next-step MODULE, the module's own step is called as glibc
 * would call it, before a step whose module glibc's record names but the
 * loader does not hold: the step cannot be found, and the call must fail
 * with the one status of a fault that iconv() reports rather than aborts on.
 * Prints a line for each fault; the status is 1 when there was any.
 *
 *   gconv_descriptors [--global-module FILE | --unknown-next-step MODULE]
 */
#include <dlfcn.h>
#include <errno.h>
#include <gconv.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

static int failures;

static void fail(const char* what, const char* from, const char* to)
{
    ++failures;
    printf("FAIL %s: %s to %s (%s)\n", what, from, to, strerror(errno));
}

/* Opens from FROM to TO, or says why not. */
static iconv_t open_pair(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        fail("iconv_open", from, to);
    return cd;
}

/* Converts IN (LENGTH bytes) in one call and checks that it made EXPECTED
 * (EXPECTED_LENGTH bytes) with all the input taken and no error. */
static void converts(iconv_t cd, const char* from, const char* to, const char* in, size_t length,
                     const char* expected, size_t expected_length)
{
    char out[64];
    char* at_in = (char*)in;
    char* at_out = out;
    size_t in_left = length, out_left = sizeof out;
    errno = 0;
    if (iconv(cd, &at_in, &in_left, &at_out, &out_left) == (size_t)-1 || in_left != 0 ||
        (size_t)(at_out - out) != expected_length || memcmp(out, expected, expected_length) != 0)
        fail("not the bytes expected", from, to);
}

/* The set's é, C5h, and the same in each set these checks use. */
static const char alternate_text[] = "ab\xc5";
static const char utf16le_text[] = "a\0b\0\xe9\0";
static const char utf8_text[] = "ab\xc3\xa9";
static const char cp1252_text[] = "ab\xe9";

/* 200 descriptors of two pairs open at once, each converting after the
 * others were opened, then each again in the other order. */
static void many_open_at_once(void)
{
    enum { pairs = 100 };
    iconv_t from_set[pairs], into_set[pairs];
    for (int i = 0; i < pairs; ++i) {
        from_set[i] = open_pair("UTF-16LE", "ALTERNATE");
        into_set[i] = open_pair("ALTERNATE", "UTF-16LE");
        if (from_set[i] == (iconv_t)-1 || into_set[i] == (iconv_t)-1)
            return;
    }
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < pairs; ++n) {
            const int i = round == 0 ? n : pairs - 1 - n;
            converts(from_set[i], "ALTERNATE", "UTF-16LE", alternate_text, 3, utf16le_text, 6);
            converts(into_set[i], "UTF-16LE", "ALTERNATE", utf16le_text, 6, alternate_text, 3);
        }
    for (int i = 0; i < pairs; ++i) {
        iconv_close(from_set[i]);
        iconv_close(into_set[i]);
    }
}

/* A descriptor closed between others opened before and after it leaves
 * each of them converting as before. */
static void one_closed_among_others(void)
{
    iconv_t to_utf8 = open_pair("UTF-8", "ALTERNATE");
    iconv_t from_utf8 = open_pair("ALTERNATE", "UTF-8");
    iconv_t to_cp1252 = open_pair("CP1252", "ALTERNATE");
    if (to_utf8 == (iconv_t)-1 || from_utf8 == (iconv_t)-1 || to_cp1252 == (iconv_t)-1)
        return;
    converts(from_utf8, "UTF-8", "ALTERNATE", utf8_text, 4, alternate_text, 3);
    iconv_close(from_utf8);
    iconv_t from_utf16 = open_pair("ALTERNATE", "UTF-16LE");
    if (from_utf16 == (iconv_t)-1)
        return;
    converts(to_utf8, "ALTERNATE", "UTF-8", alternate_text, 3, utf8_text, 4);
    converts(to_cp1252, "ALTERNATE", "CP1252", alternate_text, 3, cp1252_text, 3);
    converts(from_utf16, "UTF-16LE", "ALTERNATE", utf16le_text, 6, alternate_text, 3);
    iconv_close(to_utf8);
    iconv_close(to_cp1252);
    iconv_close(from_utf16);
}

/* U+10FFFF is a character, which //TRANSLIT writes as the full stop; a
 * value beyond it is not, which every way of asking refuses, and //IGNORE
 * leaves out, taking the whole input and saying EILSEQ. */
static void values_at_the_end_of_unicode(void)
{
    static const char last[] = "a\0\0\0\xff\xff\x10\0b\0\0\0";
    static const char beyond[] = "a\0\0\0\0\0\x11\0b\0\0\0";
    struct {
        const char* to;
        const char* in;
        size_t status_error; /* 0: the call succeeds; else EILSEQ */
        size_t in_left;
        const char* made;
    } cases[] = {
        {"ALTERNATE//TRANSLIT", last, 0, 0, "a.b"},
        {"ALTERNATE//TRANSLIT", beyond, 1, 8, "a"},
        {"ALTERNATE", last, 1, 8, "a"},
        {"ALTERNATE", beyond, 1, 8, "a"},
        {"ALTERNATE//IGNORE", last, 1, 0, "ab"},
        {"ALTERNATE//IGNORE", beyond, 1, 0, "ab"},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        iconv_t cd = open_pair(cases[c].to, "UCS-4LE");
        if (cd == (iconv_t)-1)
            continue;
        char out[16];
        char* at_in = (char*)cases[c].in;
        char* at_out = out;
        size_t in_left = 12, out_left = sizeof out;
        errno = 0;
        const size_t result = iconv(cd, &at_in, &in_left, &at_out, &out_left);
        const int refused = result == (size_t)-1 && errno == EILSEQ;
        const size_t made = (size_t)(at_out - out);
        if (refused != (int)cases[c].status_error || (result == (size_t)-1 && !refused) ||
            in_left != cases[c].in_left || made != strlen(cases[c].made) ||
            memcmp(out, cases[c].made, made) != 0) {
            printf("    %s: made %.*s, %zu bytes left\n", cases[c].in == last ? "U+10FFFF" : "U+110000",
                   (int)made, out, in_left);
            fail("at the end of Unicode", "UCS-4LE", cases[c].to);
        }
        iconv_close(cd);
    }
}

/* The module's decoding step before a step of a module that is not loaded:
 * glibc's record of a loaded module begins with the file's name. */
static void unknown_next_step(const char* module_file)
{
    void* module = dlopen(module_file, RTLD_NOW);
    if (module == NULL) {
        printf("FAIL %s\n", dlerror());
        ++failures;
        return;
    }
    __gconv_init_fct init = (__gconv_init_fct)dlsym(module, "gconv_init");
    __gconv_fct convert = (__gconv_fct)dlsym(module, "gconv");
    static const char* const record[] = {"/nonexistent/NOT-LOADED.so"};
    struct __gconv_step steps[2];
    struct __gconv_step_data data[2];
    memset(steps, 0, sizeof steps);
    memset(data, 0, sizeof data);
    steps[0].__from_name = (char*)"ALTERNATE//";
    steps[0].__to_name = (char*)"INTERNAL";
    steps[1].__from_name = (char*)"INTERNAL";
    steps[1].__to_name = (char*)"NOT-LOADED//";
    steps[1].__shlib_handle = (struct __gconv_loaded_object*)record;
    unsigned char made[64];
    data[0].__outbuf = made;
    data[0].__outbufend = made + sizeof made;
    data[0].__statep = &data[0].__state;
    data[1].__flags = __GCONV_IS_LAST;
    data[1].__statep = &data[1].__state;
    const unsigned char* in = (const unsigned char*)alternate_text;
    size_t irreversible = 0;
    if (init == NULL || convert == NULL || init(&steps[0]) != __GCONV_OK) {
        printf("FAIL the module's step could not be made\n");
        ++failures;
        return;
    }
    const int status = convert(&steps[0], &data[0], &in, in + 3, NULL, &irreversible, 0, 0);
    if (status != __GCONV_ILLEGAL_DESCRIPTOR) {
        printf("FAIL a step that cannot be found: status %d\n", status);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--unknown-next-step") == 0) {
        unknown_next_step(argv[2]);
        if (failures == 0)
            printf("a step that cannot be found is refused as iconv() reports it\n");
        return failures != 0;
    }
    if (argc == 3 && strcmp(argv[1], "--global-module") == 0) {
        if (dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL) == NULL) {
            printf("FAIL %s\n", dlerror());
            return 1;
        }
    } else if (argc != 1) {
        fprintf(stderr, "usage: gconv_descriptors [--global-module FILE | --unknown-next-step MODULE]\n");
        return 2;
    }
    many_open_at_once();
    one_closed_among_others();
    values_at_the_end_of_unicode();
    if (failures == 0)
        printf("every descriptor converted as it should\n");
    return failures != 0;
}
