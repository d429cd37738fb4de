// The alternate set for the GNU C library's iconv, by the name ALTERNATE: a
// conversion module that glibc loads for `iconv -f ALTERNATE` and every
// program that calls iconv_open. It converts between the set and glibc's
// INTERNAL form (one UCS-4 code point in the machine's order per character),
// from the characters and replacement table that the programs and the web
// page are made from. It uses only the module interface of <gconv.h>, so it
// loads in any glibc of that interface.
#include <dlfcn.h>
#include <stdint.h>
#include <gconv.h>
#include <string.h>

#include "tables/from_unicode.hpp"

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

constexpr char set_name[] = "ALTERNATE//";

enum class Direction { alternate_to_ucs4, ucs4_to_alternate };

// gconv_init gives each direction widths of its own, kept in the step, so
// that a step says its direction without any storage of the module's.
constexpr int ucs4_width = 4;

Direction direction_of(const __gconv_step* step)
{
    return step->__min_needed_from == 1 ? Direction::alternate_to_ucs4 : Direction::ucs4_to_alternate;
}

struct Run {
    const unsigned char* in;
    const unsigned char* in_end;
    unsigned char* out;
    unsigned char* out_end;
};

// Takes: a run. Returns: __GCONV_EMPTY_INPUT when every byte is converted,
// else __GCONV_FULL_OUTPUT; the run's `in` and `out` moved past what was done.
int decode(Run& run)
{
    size_t count = static_cast<size_t>(run.in_end - run.in);
    const size_t room = static_cast<size_t>(run.out_end - run.out) / 4;
    const bool fits = count <= room;
    if (!fits)
        count = room;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t character = alternate_characters[run.in[i]];
        memcpy(run.out + 4 * i, &character, 4);
    }
    run.in += count;
    run.out += 4 * count;
    return fits ? __GCONV_EMPTY_INPUT : __GCONV_FULL_OUTPUT;
}

// glibc 2.41 and later read this bit of a step's flags (their internal
// __GCONV_ENCOUNTERED_ILLEGAL_INPUT), which a module sets where it left a
// character out, so that `iconv -c` ends with a failure even when the call
// that left it out ended for a full output; an older glibc reads nothing
// of it.
constexpr int encountered_illegal_input = 1 << 30;

// Takes: a run of UCS-4 characters, the step's data (its flags), and the count of
// characters converted irreversibly (null where the caller has none, and
// then every character the set lacks stops the run). Returns the status as
// glibc's own 8-bit modules do: a character the set lacks is written as its
// replacement under //TRANSLIT, skipped and counted under //IGNORE (the run
// then ends with __GCONV_ILLEGAL_INPUT, so that iconv says so, and the
// step's flags keep that it left one out), else stops.
//
// A full output stops the run before the next character is looked at, even
// one that //IGNORE would skip: so a call that skipped a character and used
// up its input says __GCONV_ILLEGAL_INPUT (EILSEQ from iconv), as glibc's
// modules do, however small the caller's buffer.
int encode(Run& run, __gconv_step_data& data, size_t* irreversible)
{
    const int flags = data.__flags;
    int status = __GCONV_EMPTY_INPUT;
    while (run.in != run.in_end) {
        if (run.in_end - run.in < 4) {
            status = __GCONV_INCOMPLETE_INPUT;
            break;
        }
        if (run.out == run.out_end) {
            status = __GCONV_FULL_OUTPUT;
            break;
        }
        uint32_t character;
        memcpy(&character, run.in, 4);
        // glibc's decoders of UTF-8 and UCS-4 let values above U+10FFFF
        // through: no character of Unicode, so input that is not text, which
        // even //TRANSLIT refuses, as the page and the Python codec refuse it.
        if (character > 0x10FFFF) {
            status = __GCONV_ILLEGAL_INPUT;
            if (irreversible == nullptr || !(flags & __GCONV_IGNORE_ERRORS))
                break;
            data.__flags |= encountered_illegal_input;
            ++*irreversible;
            run.in += 4;
            continue;
        }
        const int code = into_alternate.code(character);
        if (code >= 0) {
            *run.out++ = static_cast<unsigned char>(code);
            run.in += 4;
            continue;
        }
        if (irreversible == nullptr) {
            status = __GCONV_ILLEGAL_INPUT;
            break;
        }
        if (flags & __GCONV_TRANSLIT) {
            const Replacement& written = into_alternate.written_for(character);
            if (static_cast<size_t>(run.out_end - run.out) < written.length) {
                status = __GCONV_FULL_OUTPUT;
                break;
            }
            memcpy(run.out, written.code, written.length);
            run.out += written.length;
        } else if (!(flags & __GCONV_IGNORE_ERRORS)) {
            status = __GCONV_ILLEGAL_INPUT;
            break;
        } else {
            status = __GCONV_ILLEGAL_INPUT;
            data.__flags |= encountered_illegal_input;
        }
        ++*irreversible;
        run.in += 4;
    }
    return status;
}

int convert(const __gconv_step* step, __gconv_step_data* data, Run& run, size_t* irreversible)
{
    return direction_of(step) == Direction::alternate_to_ucs4 ? decode(run)
                                                              : encode(run, *data, irreversible);
}

// The conversion function of the step after this one. glibc keeps a module's
// functions in its steps encoded, with a key of its own; the module, loaded
// already, gives its function again by name. glibc's built-in steps, which
// come from no module, keep theirs as they are.
//
// This rests on two of glibc's internals: a step from a module has
// `__shlib_handle` set, and a built-in one has none and a plain `__fct`;
// `__shlib_handle` is glibc's record of the loaded module, whose first
// member is the name of the module's file, which glibc's own header keeps
// first (the record is its own key among the loaded modules). The name is
// in `__modname` too where glibc read the modules' configuration, as with
// GCONV_PATH, but not where it read their cache, as an installed glibc
// does. Should the record change, dlopen finds no module loaded under
// what it holds, and each call of the conversion fails with
// __GCONV_ILLEGAL_DESCRIPTOR, the one status of a fault that iconv() turns
// into an error (EBADF) rather than an abort; no function is called that
// was not found by name in the module of that name.
__gconv_fct look_up_function_of(const __gconv_step* next)
{
    if (next->__shlib_handle == nullptr)
        return next->__fct;
    const char* file = next->__modname;
    if (file == nullptr)
        file = *reinterpret_cast<const char* const*>(next->__shlib_handle);
    if (file == nullptr)
        return nullptr;
    void* module = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    void* function = dlsym(module, "gconv");
    dlclose(module);
    return reinterpret_cast<__gconv_fct>(function);
}

// The next step's function, found by the first call that needs it and kept
// in the step's `__data` for every later one; the loader's calls take its
// global lock, so they run once per step. Calls of one step may run in
// several threads at once: each finds the same function, and the pointer is
// read and written whole. The steps of one conversion live and go together,
// so the next step's function stays what it was while this step lives.
__gconv_fct function_of(__gconv_step* step)
{
    __gconv_fct function = reinterpret_cast<__gconv_fct>(__atomic_load_n(&step->__data, __ATOMIC_ACQUIRE));
    if (function == nullptr) {
        function = look_up_function_of(step + 1);
        __atomic_store_n(&step->__data, reinterpret_cast<void*>(function), __ATOMIC_RELEASE);
    }
    return function;
}

} // namespace

EXPORTED int gconv_init(__gconv_step* step)
{
    if (strcmp(step->__from_name, set_name) == 0) {
        step->__min_needed_from = 1;
        step->__max_needed_from = 1;
        step->__min_needed_to = ucs4_width;
        step->__max_needed_to = ucs4_width;
    } else if (strcmp(step->__to_name, set_name) == 0) {
        step->__min_needed_from = ucs4_width;
        step->__max_needed_from = ucs4_width;
        step->__min_needed_to = 1;
        step->__max_needed_to = 3;
    } else {
        return __GCONV_NOCONV;
    }
    step->__data = nullptr;
    step->__stateful = 0;
    return __GCONV_OK;
}

EXPORTED void gconv_end(__gconv_step*)
{
}

// The step: converts from *inptrp to inend and hands what it made to the
// next step, round by round, until the input is used up or a step stops;
// with `outbufstart`, converts into the caller's buffer alone; with
// `do_flush`, passes the flush on (the set has no state of its own).
EXPORTED int gconv(__gconv_step* step, __gconv_step_data* data, const unsigned char** inptrp,
                   const unsigned char* inend, unsigned char** outbufstart, size_t* irreversible,
                   int do_flush, int consume_incomplete)
{
    __gconv_step* next_step = step + 1;
    __gconv_step_data* next_data = data + 1;
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    __gconv_fct next = last ? nullptr : function_of(step);
    if (!last && next == nullptr)
        return __GCONV_ILLEGAL_DESCRIPTOR;

    if (do_flush) {
        memset(data->__statep, 0, sizeof *data->__statep);
        return last ? __GCONV_OK
                    : next(next_step, next_data, nullptr, nullptr, nullptr, irreversible, do_flush,
                           consume_incomplete);
    }

    unsigned char* outbuf = outbufstart != nullptr ? *outbufstart : data->__outbuf;
    size_t step_irreversible = 0;
    size_t* counted = irreversible != nullptr ? &step_irreversible : nullptr;
    int status;
    for (;;) {
        const unsigned char* round_start = *inptrp;
        unsigned char* outstart = outbuf;
        Run run{*inptrp, inend, outbuf, data->__outbufend};
        status = convert(step, data, run, counted);
        *inptrp = run.in;
        outbuf = run.out;
        if (outbufstart != nullptr) {
            *outbufstart = outbuf;
            return status;
        }
        ++data->__invocation_counter;
        if (last) {
            data->__outbuf = outbuf;
            *irreversible += step_irreversible;
            break;
        }
        if (outbuf > outstart) {
            const unsigned char* taken = data->__outbuf;
            const int result =
                next(next_step, next_data, &taken, outbuf, nullptr, irreversible, 0, consume_incomplete);
            if (result != __GCONV_EMPTY_INPUT) {
                if (taken != outbuf) {
                    // The next step took only part: convert this round again
                    // up to where it stopped, so that the input not used is
                    // left for the caller.
                    Run again{round_start, inend, outstart, const_cast<unsigned char*>(taken)};
                    size_t recounted = 0;
                    convert(step, data, again, irreversible != nullptr ? &recounted : nullptr);
                    *inptrp = again.in;
                    if (again.out == outstart)
                        --data->__invocation_counter;
                }
                status = result;
            } else if (status == __GCONV_FULL_OUTPUT) {
                status = __GCONV_OK;
            }
        }
        if (status != __GCONV_OK)
            break;
        outbuf = data->__outbuf;
    }
    return status;
}
