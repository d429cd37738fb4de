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

#include <atomic>

#include "tables/from_unicode.hpp"

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

constexpr char set_name[] = "ALTERNATE//";

enum class Direction { alternate_to_ucs4, ucs4_to_alternate };

// What the module keeps of a step, in its `__data`: the direction, and the
// conversion function of the step after it once found (see function_of).
// glibc calls gconv_init and gconv_end of a step under its own lock, but the
// step's conversions run in any thread: the function is found by whichever
// call first needs it, and kept for every later call. When every slot is
// taken (more steps alive at once than a program makes), a step keeps only
// its direction, in one of the two slots that are never taken, and finds
// the function at each call.
struct StepSlot {
    std::atomic<bool> taken;
    Direction direction;
    bool keeps_function;
    std::atomic<__gconv_fct> next_function;
};

constexpr unsigned slot_count = 64;
StepSlot slots[slot_count];
StepSlot uncached_from = {{true}, Direction::alternate_to_ucs4, false, {nullptr}};
StepSlot uncached_into = {{true}, Direction::ucs4_to_alternate, false, {nullptr}};

StepSlot* take_slot(Direction direction)
{
    for (StepSlot& slot : slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            slot.direction = direction;
            slot.keeps_function = true;
            slot.next_function.store(nullptr, std::memory_order_relaxed);
            return &slot;
        }
    }
    return direction == Direction::alternate_to_ucs4 ? &uncached_from : &uncached_into;
}

StepSlot& slot_of(const __gconv_step* step)
{
    return *static_cast<StepSlot*>(step->__data);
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

// Takes: a run of UCS-4 characters, the step's flags, and the count of
// characters converted irreversibly (null where the caller has none, and
// then every character the set lacks stops the run). Returns the status as
// glibc's own 8-bit modules do: a character the set lacks is written as its
// replacement under //TRANSLIT, skipped and counted under //IGNORE (the run
// then ends with __GCONV_ILLEGAL_INPUT, so that iconv says so), else stops.
//
// A full output stops the run before the next character is looked at, even
// one that //IGNORE would skip: so a call that skipped a character and used
// up its input says __GCONV_ILLEGAL_INPUT (EILSEQ from iconv), as glibc's
// modules do, however small the caller's buffer.
int encode(Run& run, int flags, size_t* irreversible)
{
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
        // glibc's UTF-8 decoder lets values above U+10FFFF through: no
        // character of Unicode, so input that is not text.
        if (character > 0x10FFFF) {
            status = __GCONV_ILLEGAL_INPUT;
            if (irreversible == nullptr || !(flags & __GCONV_IGNORE_ERRORS))
                break;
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
        }
        ++*irreversible;
        run.in += 4;
    }
    return status;
}

int convert(const __gconv_step* step, const __gconv_step_data* data, Run& run, size_t* irreversible)
{
    return slot_of(step).direction == Direction::alternate_to_ucs4
               ? decode(run)
               : encode(run, data->__flags, irreversible);
}

// The conversion function of the step after this one. glibc keeps a loaded
// module's functions encoded, and decodes them with a key of its own; the
// module, loaded already, gives its function again by name. glibc's built-in
// steps, which come from no module, keep theirs as they are.
//
// This rests on two of glibc's internals: a step from a module has its
// `__shlib_handle` set and its file's name in `__modname`, and a built-in
// one has no handle and a plain `__fct`. Should that ever change, dlopen
// finds no module loaded under the name and the conversion fails with
// __GCONV_INTERNAL_ERROR; no function is called that was not found by name.
// The loader's calls take its global lock, so they run once per step: the
// steps of one conversion live and go together, and the next step's
// function stays what it was while this step lives.
__gconv_fct look_up_function_of(const __gconv_step* next)
{
    if (next->__shlib_handle == nullptr)
        return next->__fct;
    void* module = dlopen(next->__modname, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    void* function = dlsym(module, "gconv");
    dlclose(module);
    return reinterpret_cast<__gconv_fct>(function);
}

__gconv_fct function_of(const __gconv_step* step)
{
    StepSlot& slot = slot_of(step);
    if (!slot.keeps_function)
        return look_up_function_of(step + 1);
    __gconv_fct function = slot.next_function.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = look_up_function_of(step + 1);
        slot.next_function.store(function, std::memory_order_release);
    }
    return function;
}

} // namespace

EXPORTED int gconv_init(__gconv_step* step)
{
    if (strcmp(step->__from_name, set_name) == 0) {
        step->__data = take_slot(Direction::alternate_to_ucs4);
        step->__min_needed_from = 1;
        step->__max_needed_from = 1;
        step->__min_needed_to = 4;
        step->__max_needed_to = 4;
    } else if (strcmp(step->__to_name, set_name) == 0) {
        step->__data = take_slot(Direction::ucs4_to_alternate);
        step->__min_needed_from = 4;
        step->__max_needed_from = 4;
        step->__min_needed_to = 1;
        step->__max_needed_to = 3;
    } else {
        return __GCONV_NOCONV;
    }
    step->__stateful = 0;
    return __GCONV_OK;
}

EXPORTED void gconv_end(__gconv_step* step)
{
    StepSlot& slot = slot_of(step);
    if (slot.keeps_function)
        slot.taken.store(false, std::memory_order_release);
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
        return __GCONV_INTERNAL_ERROR;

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
