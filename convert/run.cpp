#include "convert/run.hpp"

#include "convert/messages.hpp"
#include "convert/services.hpp"
#include "guess/guess.hpp"
#include "guess/shown_name.hpp"
#include "kernels/kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/from_utf8.hpp"
#include "tables/pc_to_alt.hpp"
#include "tables/utf8.hpp"

namespace convert {
namespace {

using guess::append;

// How a file is written: as it is, through one of the tables, or left out.
enum class Way {
    copy,
    alternate_to_pc,
    pc_to_alternate,
    alternate_to_utf8,
    pc_to_utf8,
    utf8_to_pc,
    utf8_to_alternate,
    utf16_to_utf8,
    utf16_to_pc,
    utf16_to_alternate,
    leave,
    none
};

// The codes that each table writes as another character than the one read:
// what the summary counts as replaced.
struct Inexact {
    bool at[256];
};

constexpr Inexact inexact_codes(const TranslationTable& table, const char32_t (&from)[256], const char32_t (&to)[256])
{
    Inexact inexact{};
    for (unsigned code = 0; code < 256; ++code)
        inexact.at[code] = from[code] != to[table[static_cast<unsigned char>(code)]];
    return inexact;
}
constexpr Inexact inexact_into_pc = inexact_codes(alt_to_pc_table, alternate_characters, pc_text_characters.character);
constexpr Inexact inexact_into_alternate =
    inexact_codes(pc_to_alt_table, pc_text_characters.character, alternate_characters);

constexpr bool printable_ascii_is_exact(const Inexact& inexact)
{
    for (unsigned code = 0x20; code < 0x80; ++code)
        if (inexact.at[code])
            return false;
    return true;
}
static_assert(printable_ascii_is_exact(inexact_into_pc) && printable_ascii_is_exact(inexact_into_alternate),
              "a word of printable ASCII holds nothing replaced, and is passed by whole");

// How many of the bytes the table writes as another character.
unsigned long long inexact_in(const unsigned char* in, unsigned count, const Inexact& inexact)
{
    unsigned long long found = 0;
    unsigned i = 0;
    for (unsigned long long word; i + 8 <= count; i += 8) {
        __builtin_memcpy(&word, in + i, 8);
        // Each byte that may not be printable ASCII, by its top bit: a
        // byte flagged that is printable is no replacement either.
        for (unsigned long long flagged = text::not_printable_ascii(word); flagged != 0; flagged &= flagged - 1)
            found += inexact.at[in[i + __builtin_ctzll(flagged) / 8]];
    }
    for (; i < count; ++i)
        found += inexact.at[in[i]];
    return found;
}

// A block of a file, and room for what it becomes: three bytes of UTF-8 for
// each byte, or what UTF-8 text grows by into a set, and a store's spill.
constexpr unsigned block_size = 1 << 18;
// How far a file is read, and guessed, before its first byte is written: a
// file of up to this much is written by its whole verdict.
constexpr unsigned ahead_size = 1 << 20;
static_assert(ahead_size % block_size == 0);
constexpr unsigned out_size = 3 * block_size + 16;
static_assert(text::Utf8Reader::growth * block_size + 4 <= out_size && 3 * block_size + 8 <= out_size,
              "room for what a block of UTF-8 becomes in a set, and for a block of either set in UTF-8");

constexpr unsigned most_workers = 64;
// A name in a folder, as the system lists it (UTF-8 on Windows, where one
// of 255 characters takes up to 765 bytes).
constexpr unsigned name_room = 1024;
// A folder's place, as shown in messages: the rest is cut.
constexpr unsigned place_room = 4096;
constexpr unsigned shown_room = 4 * (place_room + name_room) + 16;

struct Worker {
    unsigned char in[ahead_size];
    unsigned char out[out_size];
    guess::Guesser guesser;
    text::Utf8Reader reader;
    bool reader_in_use;
    // The UTF-16 reading: a byte of a unit waiting for the other, and a high
    // surrogate waiting for its low one.
    int odd_byte;
    unsigned high_surrogate;
    bool big_endian;
    bool first_unit;
    unsigned long long replaced;
    char place[place_room + name_room + 2];
    char line[shown_room + 256];
};
// The workers, and one more for the walk where it works alone.
Worker workers[most_workers + 1];
unsigned worker_count;

// The folders that the walk has open, source and copy: each used by the
// walk while it lists it and by each file of it waiting or being written.
constexpr unsigned folder_room = 1024;
constexpr unsigned deepest = 512;
constexpr unsigned job_room = 128;
static_assert(deepest + job_room + most_workers < folder_room, "the walk always finds a folder's place free");

struct Folder {
    platform::FileHandle source;
    platform::FileHandle copy;
    platform::Facts facts;
    unsigned users;
    // Where it is below SOURCE, as the messages show it ("" for SOURCE).
    char place[place_room];
};
Folder folders[folder_room];

struct Job {
    unsigned folder;
    char name[name_room];
};
Job jobs[job_room];
unsigned job_first, job_count;
bool walk_ended;

Request asked;
// What the summary says, and whether anything went amiss.
unsigned long long converted, copied, left_out, failed, replaced_in_all, files_done;
bool any_amiss;
unsigned long long started_at, progress_shown_at;
bool progress_on_screen;
char progress_line[128];
char source_shown[shown_room];

unsigned append_number(char* at, unsigned long long number)
{
    char digits[24];
    unsigned count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (unsigned i = 0; i < count; ++i)
        at[i] = digits[count - 1 - i];
    return count;
}

// "altconv: SOURCE/PLACE/NAME: what" on standard error, in one write, so
// that the workers' messages never mix; under the lock.
void say(char* line, const char* place, const char* what, const char* more = "", bool with_reason = false)
{
    unsigned length = append(line, messages::program);
    length += guess::show_name(place, line + length);
    length += append(line + length, ": ");
    length += append(line + length, what);
    length += append(line + length, more);
    if (with_reason) {
        length += append(line + length, " (");
        length += append(line + length, platform::reason_of_last_failure());
        length += append(line + length, ")");
    }
    length += append(line + length, platform::line_end);
    line[length] = '\0';
    if (progress_on_screen) {
        platform::write_error("\r\033[K");
        progress_on_screen = false;
    }
    platform::write_error(line);
}

// The place of a name inside a folder, as messages show it: SOURCE's own
// name first, then the folders below it.
const char* place_of(char* out, const char* folder_place, const char* name)
{
    unsigned length = append(out, source_shown);
    if (folder_place[0] != '\0') {
        length += append(out + length, "/");
        length += append(out + length, folder_place);
    }
    if (name[0] != '\0') {
        out[length++] = '/';
        length += append(out + length, name);
    }
    out[length] = '\0';
    return out;
}

// The way a file goes by its verdict, or by the set the user named.
Way way_for(const guess::Result& result)
{
    using guess::Verdict;
    if (result.verdict == Verdict::binary)
        return Way::leave;
    if (result.verdict == Verdict::empty || result.verdict == Verdict::ascii)
        return Way::copy;
    Set from = asked.from;
    bool utf16 = false;
    if (from == Set::own) {
        switch (result.verdict) {
        case Verdict::alternate:
            from = Set::alternate;
            break;
        case Verdict::pc:
            from = Set::pc;
            break;
        case Verdict::utf8:
            from = Set::utf8;
            break;
        case Verdict::utf16:
            utf16 = true;
            break;
        default:
            return Way::leave;
        }
    }
    if (utf16)
        return asked.to == Set::utf8 ? Way::utf16_to_utf8 : asked.to == Set::pc ? Way::utf16_to_pc : Way::utf16_to_alternate;
    if (from == asked.to)
        return Way::copy;
    switch (asked.to) {
    case Set::utf8:
        return from == Set::alternate ? Way::alternate_to_utf8 : Way::pc_to_utf8;
    case Set::pc:
        return from == Set::alternate ? Way::alternate_to_pc : Way::utf8_to_pc;
    default:
        return from == Set::pc ? Way::pc_to_alternate : Way::utf8_to_alternate;
    }
}

// Writes all of `count` bytes; false when the system takes no more.
bool write_all(platform::FileHandle file, const unsigned char* bytes, unsigned count)
{
    while (count != 0) {
        unsigned written;
        if (!platform::write_file(file, bytes, count, written) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

unsigned char* put_utf8(unsigned char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | c >> 6);
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *out++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *out++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return out;
}

// UTF-16 text, its byte-order mark first, as UTF-8 without the mark; a
// surrogate out of its pair (which the guess's verdict rules out) becomes
// U+FFFD. Gives the bytes made.
unsigned utf16_into_utf8(Worker& worker, const unsigned char* in, unsigned count, unsigned char* out)
{
    unsigned char* const start = out;
    for (unsigned i = 0; i < count; ++i) {
        if (worker.odd_byte < 0) {
            worker.odd_byte = in[i];
            continue;
        }
        const unsigned unit = worker.big_endian ? static_cast<unsigned>(worker.odd_byte) << 8 | in[i]
                                                : static_cast<unsigned>(in[i]) << 8 | worker.odd_byte;
        worker.odd_byte = -1;
        if (worker.first_unit) {
            worker.first_unit = false;
            if (unit == 0xFEFF)
                continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (worker.high_surrogate != 0)
                out = put_utf8(out, 0xFFFD);
            worker.high_surrogate = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out = put_utf8(out, worker.high_surrogate != 0
                                    ? 0x10000 + ((worker.high_surrogate - 0xD800) << 10) + (unit - 0xDC00)
                                    : 0xFFFD);
            worker.high_surrogate = 0;
            continue;
        }
        if (worker.high_surrogate != 0)
            out = put_utf8(out, 0xFFFD);
        worker.high_surrogate = 0;
        out = put_utf8(out, unit);
    }
    return static_cast<unsigned>(out - start);
}

// Whether the way writes each byte by itself, so that a file's blocks can
// be written on several threads at once.
constexpr bool byte_by_byte(Way way)
{
    return way == Way::copy || way == Way::alternate_to_pc || way == Way::pc_to_alternate ||
           way == Way::alternate_to_utf8 || way == Way::pc_to_utf8;
}

// What `count` bytes become by a way that writes each byte by itself, into
// `into` (or as they stand, for a copy), with `out` where they are; counts
// the characters replaced. Gives their length.
unsigned converted_bytes(Way way, const unsigned char* in, unsigned count, unsigned char* into,
                         unsigned long long& replaced, const unsigned char*& out)
{
    switch (way) {
    case Way::alternate_to_pc:
    case Way::pc_to_alternate:
        // The one table of the run, by the kernel that the CPU runs best.
        replaced += inexact_in(in, count, way == Way::alternate_to_pc ? inexact_into_pc : inexact_into_alternate);
        __builtin_memcpy(into, in, count);
        translate_block(into, count);
        out = into;
        return count;
    case Way::alternate_to_utf8:
    case Way::pc_to_utf8: {
        const Utf8Table& table = way == Way::pc_to_utf8 ? pc_utf8 : alternate_utf8;
        unsigned char* at = into;
        unsigned i = 0;
        while (i + 8 <= count) {
            // Printable ASCII as it stands, eight bytes at a time, up to the
            // next code below 20h or from 80h, which the table writes (the PC
            // set's 14h is ¶); stored whole, and the store's spill written
            // over.
            unsigned long long word;
            __builtin_memcpy(&word, in + i, 8);
            __builtin_memcpy(at, &word, 8);
            const unsigned long long high = text::not_printable_ascii(word);
            if (high == 0) {
                at += 8;
                i += 8;
                continue;
            }
            const unsigned ascii = static_cast<unsigned>(__builtin_ctzll(high)) / 8;
            at += ascii;
            i += ascii;
            const Utf8Of& utf8 = table.code[in[i++]];
            __builtin_memcpy(at, utf8.byte, 4);
            at += utf8.length;
        }
        for (; i < count; ++i) {
            const Utf8Of& utf8 = table.code[in[i]];
            __builtin_memcpy(at, utf8.byte, 4);
            at += utf8.length;
        }
        out = into;
        return static_cast<unsigned>(at - into);
    }
    default:
        out = in;
        return count;
    }
}

// What `count` bytes of the file become by the way, into `out`; -1 when
// the text is not UTF-8. With `last`, the file ends after them.
long long converted_block(Worker& worker, Way way, const unsigned char* in, unsigned count, bool last,
                          const unsigned char*& out)
{
    if (byte_by_byte(way))
        return converted_bytes(way, in, count, worker.out, worker.replaced, out);
    switch (way) {
    case Way::utf8_to_pc:
    case Way::utf8_to_alternate:
        out = worker.out;
        return worker.reader.read(in, count, last, worker.out);
    case Way::utf16_to_utf8:
        out = worker.out;
        return utf16_into_utf8(worker, in, count, worker.out);
    case Way::utf16_to_pc:
    case Way::utf16_to_alternate: {
        // Through UTF-8, in halves, so that neither step outgrows its room:
        // a half block of UTF-16 is three halves of it in UTF-8 at most.
        static_assert(3 * (block_size / 2) / 2 * text::Utf8Reader::growth + 4 <= out_size - block_size);
        unsigned char* const made = worker.out + out_size - block_size;
        unsigned char* at = worker.out;
        for (unsigned start = 0; start < count; start += block_size / 2) {
            const unsigned part = count - start < block_size / 2 ? count - start : block_size / 2;
            const unsigned length = utf16_into_utf8(worker, in + start, part, made);
            const int written = worker.reader.read(made, length, last && start + part == count, at);
            if (written < 0)
                return -1;
            at += written;
        }
        out = worker.out;
        return at - worker.out;
    }
    default:
        return 0;
    }
}

void start_way(Worker& worker, Way way)
{
    worker.replaced = 0;
    worker.odd_byte = -1;
    worker.high_surrogate = 0;
    worker.first_unit = true;
    worker.reader_in_use = way == Way::utf8_to_pc || way == Way::utf16_to_pc || way == Way::utf8_to_alternate ||
                           way == Way::utf16_to_alternate;
    if (worker.reader_in_use)
        worker.reader.start(way == Way::utf8_to_pc || way == Way::utf16_to_pc);
}

unsigned long long replaced_by_reader(const text::Utf8Reader& reader)
{
    unsigned long long count = reader.others();
    for (unsigned i = 0; i < reader.distinct(); ++i)
        count += reader.replaced()[i].count;
    return count;
}

// A large file by a way that writes each byte by itself: its blocks are
// read in turn on the worker's thread, and guessed, converted and written on
// helper threads at once, each step in the file's order. The guess of one
// block thus goes on beside the reading of the next. Each helper owns a
// block's room of a pool that the number of cores bounds.
constexpr unsigned chunk_size = 1 << 20;
constexpr unsigned most_helpers = 8;
constexpr unsigned pool_size = 16;

struct Chunk {
    unsigned char in[chunk_size];
    unsigned char out[3 * chunk_size + 16];
    unsigned length;
    // Where what the guess has not seen starts: what was read ahead, before
    // it, was guessed already.
    unsigned unguessed;
    unsigned long long index;
    bool filled;
    bool taken;
    // Its place in the pool, and so who waits on it: its helper for it to be
    // filled and for its turns, the reader for it to be free.
    unsigned room;
};
Chunk pool[pool_size];
static_assert(pool_size <= platform::block_sleepers, "each room of the pool is waited on by a sleeper of its own");

platform::Sleeper sleeper_of(const Chunk& chunk)
{
    return platform::block_sleeper(chunk.room);
}

struct Pipeline {
    Worker* worker;
    platform::FileHandle source;
    platform::FileHandle out;
    Way way;
    bool guessing;
    unsigned helpers;
    Chunk* chunks[most_helpers];
    // What was read ahead, given out first.
    const unsigned char* ahead;
    unsigned ahead_length;
    unsigned long long chunks_read, next_to_guess, next_to_write, replaced;
    bool ended, read_failed, write_failed;
};

// At the end, or once a write failed: every one of the pipeline who waits.
void wake_the_pipeline(const Pipeline& pipe)
{
    for (unsigned i = 0; i < pipe.helpers; ++i)
        platform::wake(sleeper_of(*pipe.chunks[i]), true);
}

// The blocks in turn, each into the room of its helper once that is free.
void read_chunks(void* context)
{
    Pipeline& pipe = *static_cast<Pipeline*>(context);
    for (unsigned long long k = 0;; ++k) {
        Chunk& chunk = *pipe.chunks[k % pipe.helpers];
        platform::lock();
        while (chunk.filled && !pipe.write_failed)
            platform::wait_a_while(sleeper_of(chunk), 1000);
        const bool stop = pipe.write_failed;
        platform::unlock();
        if (stop)
            break;
        unsigned length = 0;
        bool ended = false;
        if (pipe.ahead_length != 0) {
            length = pipe.ahead_length < chunk_size ? pipe.ahead_length : chunk_size;
            __builtin_memcpy(chunk.in, pipe.ahead, length);
            pipe.ahead += length;
            pipe.ahead_length -= length;
        }
        chunk.unguessed = length;
        while (length < chunk_size && pipe.ahead_length == 0) {
            unsigned got;
            if (!platform::read_file(pipe.source, chunk.in + length, chunk_size - length, got)) {
                pipe.read_failed = true;
                break;
            }
            if (got == 0) {
                ended = true;
                break;
            }
            length += got;
        }
        platform::lock();
        chunk.length = length;
        chunk.index = k;
        chunk.filled = length != 0;
        pipe.chunks_read += length != 0;
        pipe.ended = ended || pipe.read_failed;
        platform::wake(sleeper_of(chunk), true);
        if (pipe.ended)
            wake_the_pipeline(pipe);
        const bool done = pipe.ended;
        platform::unlock();
        if (done)
            break;
    }
}

// Waits, under the lock, for the step's turn of block k, in its room; false
// when a write has failed and no turn will come.
bool wait_for_turn(const Pipeline& pipe, const unsigned long long& next, unsigned long long k, const Chunk& chunk)
{
    while (next != k && !pipe.write_failed)
        platform::wait_a_while(sleeper_of(chunk), 1000);
    return !pipe.write_failed;
}

// Helper `index`: the blocks of its room, guessed in turn, converted, then
// written in turn.
void convert_chunks(unsigned index, void* context)
{
    Pipeline& pipe = *static_cast<Pipeline*>(context);
    Chunk& chunk = *pipe.chunks[index];
    const Chunk& next = *pipe.chunks[(index + 1) % pipe.helpers];
    for (unsigned long long k = index;; k += pipe.helpers) {
        platform::lock();
        while (!(chunk.filled && chunk.index == k) && !(pipe.ended && k >= pipe.chunks_read) && !pipe.write_failed)
            platform::wait_a_while(sleeper_of(chunk), 1000);
        const bool stop = !(chunk.filled && chunk.index == k) || pipe.write_failed;
        platform::unlock();
        if (stop)
            break;
        if (pipe.guessing) {
            platform::lock();
            const bool guess_turn = wait_for_turn(pipe, pipe.next_to_guess, k, chunk);
            platform::unlock();
            if (guess_turn && chunk.length > chunk.unguessed)
                pipe.worker->guesser.read(chunk.in + chunk.unguessed, chunk.length - chunk.unguessed);
            platform::lock();
            ++pipe.next_to_guess;
            platform::wake(sleeper_of(next), true);
            platform::unlock();
        }
        unsigned long long replaced = 0;
        const unsigned char* out;
        const unsigned length = converted_bytes(pipe.way, chunk.in, chunk.length, chunk.out, replaced, out);
        platform::lock();
        const bool turn = wait_for_turn(pipe, pipe.next_to_write, k, chunk);
        platform::unlock();
        const bool written = turn && write_all(pipe.out, out, length);
        platform::lock();
        pipe.write_failed |= turn && !written;
        pipe.replaced += replaced;
        ++pipe.next_to_write;
        chunk.filled = false;
        platform::wake(sleeper_of(chunk), true);
        platform::wake(sleeper_of(next), true);
        if (pipe.write_failed)
            wake_the_pipeline(pipe);
        platform::unlock();
    }
}

// Takes rooms of the pool for helpers, two at least, or none.
unsigned take_chunks(Chunk* (&chunks)[most_helpers])
{
    platform::lock();
    unsigned taken = 0;
    for (unsigned i = 0; i < pool_size && taken < most_helpers && taken < worker_count; ++i)
        if (!pool[i].taken) {
            pool[i].taken = true;
            pool[i].filled = false;
            pool[i].room = i;
            chunks[taken++] = &pool[i];
        }
    if (taken < 2) {
        for (unsigned i = 0; i < taken; ++i)
            chunks[i]->taken = false;
        taken = 0;
    }
    platform::unlock();
    return taken;
}

void give_back_chunks(Pipeline& pipe)
{
    platform::lock();
    for (unsigned i = 0; i < pipe.helpers; ++i)
        pipe.chunks[i]->taken = false;
    platform::unlock();
}

// Where a file's bytes come from: what was read ahead of the first write,
// then the rest of the open file.
struct Reading {
    platform::FileHandle file;
    unsigned ahead;
    bool ended;
};

// Reads as far ahead as the worker's room, or to the end, guessing as it
// goes (unless the way is known already); false on a read's failure.
bool read_ahead(Worker& worker, Reading& reading, bool guessing)
{
    reading.ahead = 0;
    reading.ended = false;
    while (reading.ahead < ahead_size) {
        unsigned got;
        if (!platform::read_file(reading.file, worker.in + reading.ahead, ahead_size - reading.ahead, got))
            return false;
        if (got == 0) {
            reading.ended = true;
            break;
        }
        if (guessing)
            worker.guesser.read(worker.in + reading.ahead, got);
        reading.ahead += got;
        if (guessing && worker.guesser.decided())
            break;
    }
    return true;
}

enum class Outcome { converted, copied, left_out, failed, guessed_again };

// Writes the file by the way into a new file of the folder, named `name`
// once it is whole. What was read ahead goes first, then the rest as it is
// read; the guess goes on over the rest, and a verdict that the rest changes
// drops what was written (guessed_again, with the new verdict in `result`).
Outcome write_by_way(Worker& worker, Reading& reading, Way way, bool guessing, platform::FileHandle folder,
                     const char* name, const platform::Facts& facts, guess::Result& result)
{
    platform::NewFile made;
    if (!platform::start_new_file(folder, made)) {
        say(worker.line, worker.place, messages::cannot_be_written, "", true);
        return Outcome::failed;
    }
    start_way(worker, way);
    bool read_failed = false, write_failed = false, not_utf8 = false;
    const unsigned char* in = worker.in;
    unsigned count = reading.ahead;
    Pipeline pipe{};
    if (byte_by_byte(way) && !reading.ended && (pipe.helpers = take_chunks(pipe.chunks)) != 0) {
        pipe.worker = &worker;
        pipe.source = reading.file;
        pipe.out = made.handle;
        pipe.way = way;
        pipe.guessing = guessing;
        pipe.ahead = in;
        pipe.ahead_length = count;
        platform::run_together(pipe.helpers, convert_chunks, read_chunks, &pipe);
        give_back_chunks(pipe);
        read_failed = pipe.read_failed;
        write_failed = pipe.write_failed;
        worker.replaced += pipe.replaced;
        reading.ended = true;
        count = 0;
    }
    for (; count != 0 || !reading.ended;) {
        for (unsigned at = 0; at < count && !write_failed && !not_utf8; at += block_size) {
            const unsigned part = count - at < block_size ? count - at : block_size;
            const unsigned char* out;
            const long long length =
                converted_block(worker, way, in + at, part, reading.ended && at + part == count, out);
            if (length < 0)
                not_utf8 = true;
            else
                write_failed = !write_all(made.handle, out, static_cast<unsigned>(length));
        }
        if (reading.ended || write_failed || not_utf8)
            break;
        unsigned got;
        if (!platform::read_file(reading.file, worker.in, block_size, got)) {
            read_failed = true;
            break;
        }
        if (guessing)
            worker.guesser.read(worker.in, got);
        count = got;
        reading.ended = got == 0;
    }
    // A file that ends inside a character of UTF-8 is no UTF-8 text.
    if (!read_failed && !write_failed && !not_utf8 && worker.reader_in_use) {
        const unsigned char* out;
        const long long length = converted_block(worker, way, worker.in, 0, true, out);
        not_utf8 = length < 0;
        write_failed = length > 0 && !write_all(made.handle, out, static_cast<unsigned>(length));
    }
    if (read_failed || write_failed || not_utf8) {
        const bool reason = !not_utf8;
        platform::drop_new_file(made);
        say(worker.line, worker.place,
            not_utf8 ? messages::not_utf8 : read_failed ? messages::cannot_be_read : messages::cannot_be_written, "",
            reason);
        return not_utf8 ? Outcome::left_out : Outcome::failed;
    }
    if (guessing) {
        result = worker.guesser.result();
        if (way_for(result) != way) {
            platform::drop_new_file(made);
            return Outcome::guessed_again;
        }
    }
    if (!platform::finish_new_file(made, name, facts)) {
        say(worker.line, worker.place, messages::cannot_be_written, "", true);
        return Outcome::failed;
    }
    if (way == Way::utf8_to_pc || way == Way::utf8_to_alternate || way == Way::utf16_to_pc ||
        way == Way::utf16_to_alternate)
        worker.replaced += replaced_by_reader(worker.reader);
    return way == Way::copy ? Outcome::copied : Outcome::converted;
}

// "altconv: PLACE: left out: unsure  the alternate set or the PC set".
void say_left_out(Worker& worker, const guess::Result& result)
{
    char words[160];
    guess::describe(result, words);
    say(worker.line, worker.place, messages::left_out, words);
}

// One file, open for reading, into a new file `name` of the folder; or
// guessed_again, with the whole file's verdict in `result`, when its end
// changed what its start said.
Outcome convert_file(Worker& worker, platform::FileHandle source, platform::FileHandle folder, const char* name,
                     const platform::Facts& facts, guess::Result& result)
{
    Reading reading{source, 0, false};
    worker.guesser.start();
    if (!read_ahead(worker, reading, true)) {
        say(worker.line, worker.place, messages::cannot_be_read, "", true);
        return Outcome::failed;
    }
    result = worker.guesser.result();
    Way way = way_for(result);
    // A verdict that leaves the file out stands only on the whole file.
    if (way == Way::leave && !reading.ended && !worker.guesser.decided()) {
        while (!reading.ended && !worker.guesser.decided())
            if (!read_ahead(worker, reading, true)) {
                say(worker.line, worker.place, messages::cannot_be_read, "", true);
                return Outcome::failed;
            }
        result = worker.guesser.result();
        if (way_for(result) != Way::leave)
            return Outcome::guessed_again;
    }
    if (way == Way::leave) {
        say_left_out(worker, result);
        return Outcome::left_out;
    }
    worker.big_endian = result.big_endian;
    const Outcome outcome = write_by_way(worker, reading, way, !reading.ended, folder, name, facts, result);
    if (outcome == Outcome::guessed_again && way_for(result) == Way::leave) {
        say_left_out(worker, result);
        return Outcome::left_out;
    }
    return outcome;
}

void count(Worker& worker, Outcome outcome)
{
    switch (outcome) {
    case Outcome::converted:
        ++converted;
        break;
    case Outcome::copied:
        ++copied;
        break;
    case Outcome::left_out:
        ++left_out;
        any_amiss = true;
        break;
    default:
        ++failed;
        any_amiss = true;
        break;
    }
    replaced_in_all += worker.replaced;
    ++files_done;
}

// A file found by the walk gives its facts as it is opened; one named on the
// command line has them already.
bool open_source(platform::FileHandle folder, const char* name, platform::FileName named, platform::FileHandle& file,
                 platform::Facts& facts)
{
    return named != nullptr ? platform::open_to_read(named, file) : platform::open_file_in(folder, name, file, facts);
}

// A file named on the command line, or found by the walk: a file whose end
// changed its verdict is read again from its start, the way known.
Outcome convert_one(Worker& worker, platform::FileHandle source_folder, const char* source_name,
                    platform::FileName source_named, platform::FileHandle folder, const char* name,
                    platform::Facts facts)
{
    platform::FileHandle source;
    if (!open_source(source_folder, source_name, source_named, source, facts)) {
        say(worker.line, worker.place, messages::cannot_be_opened, "", true);
        return Outcome::failed;
    }
    guess::Result result;
    Outcome outcome = convert_file(worker, source, folder, name, facts, result);
    platform::close_file(source);
    if (outcome != Outcome::guessed_again)
        return outcome;
    platform::Facts again;
    if (!open_source(source_folder, source_name, source_named, source, again)) {
        say(worker.line, worker.place, messages::cannot_be_opened, "", true);
        return Outcome::failed;
    }
    Reading reading{source, 0, false};
    if (!read_ahead(worker, reading, false)) {
        say(worker.line, worker.place, messages::cannot_be_read, "", true);
        outcome = Outcome::failed;
    } else {
        worker.big_endian = result.big_endian;
        outcome = write_by_way(worker, reading, way_for(result), false, folder, name, facts, result);
    }
    platform::close_file(source);
    return outcome;
}

// The files that the walk hands to the workers, and the folders they are in.
void release_folder(unsigned index)
{
    Folder& folder = folders[index];
    if (--folder.users != 0)
        return;
    if (!platform::set_folder_facts(folder.copy, folder.facts)) {
        // Under the lock, as every use of these two.
        static char place[place_room + name_room + 2];
        static char line[shown_room + 256];
        say(line, place_of(place, folder.place, ""), messages::cannot_be_written, "", true);
        any_amiss = true;
    }
    platform::close_file(folder.copy);
    platform::close_file(folder.source);
    folder.source = platform::no_file;
    platform::wake(platform::Sleeper::walk, false);
}

void show_progress()
{
    const unsigned long long now = platform::milliseconds_now();
    if (!platform::error_is_terminal() || now - started_at < 1000 || now - progress_shown_at < 250)
        return;
    progress_shown_at = now;
    unsigned length = append(progress_line, "\r");
    length += append(progress_line + length, messages::program);
    length += append_number(progress_line + length, files_done);
    length += append(progress_line + length, " files");
    progress_line[length] = '\0';
    platform::write_error(progress_line);
    progress_on_screen = true;
}

// Takes the next file and writes it; under the lock, which it lets go of
// while it writes.
void do_a_job(Worker& worker)
{
    const Job& job = jobs[job_first];
    const unsigned folder = job.folder;
    char name[name_room];
    __builtin_memcpy(name, job.name, name_room);
    job_first = (job_first + 1) % job_room;
    --job_count;
    platform::wake(platform::Sleeper::walk, false);
    place_of(worker.place, folders[folder].place, name);
    platform::unlock();
    const Outcome outcome =
        convert_one(worker, folders[folder].source, name, nullptr, folders[folder].copy, name, platform::Facts{});
    platform::lock();
    count(worker, outcome);
    release_folder(folder);
}

unsigned workers_started;

void work(unsigned index, void*)
{
    Worker& worker = workers[index];
    platform::lock();
    ++workers_started;
    for (;;) {
        while (job_count == 0 && !walk_ended)
            platform::wait_a_while(platform::Sleeper::workers, 1000);
        if (job_count == 0)
            break;
        do_a_job(worker);
    }
    platform::unlock();
}

// Where the system gave no thread for a worker, the walk does the files
// itself as they wait.
bool walk_works_alone()
{
    if (workers_started != 0 || job_count == 0)
        return false;
    do_a_job(workers[most_workers]);
    return true;
}

unsigned take_folder_place()
{
    for (;;) {
        for (unsigned i = 0; i < folder_room; ++i)
            if (folders[i].source == platform::no_file && folders[i].users == 0)
                return i;
        platform::wait_a_while(platform::Sleeper::walk, 100);
    }
}

char walk_line[shown_room + 256];
char walk_place[place_room + name_room + 2];

void walk_failed(const char* folder_place, const char* name, const char* what, bool reason)
{
    say(walk_line, place_of(walk_place, folder_place, name), what, "", reason);
    ++failed;
    any_amiss = true;
}

// Whether two names' facts are of one file or folder, however reached.
bool is_one(const platform::Facts& a, const platform::Facts& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The folders that the walk is inside, from SOURCE down, by their places.
unsigned walk_chain[deepest];

// Whether a folder found at `depth` is one that the walk is inside already:
// reached again through a bind mount, or, on a system that follows links
// as it walks, a link to a folder above. Walked, it would never end.
bool is_above(const platform::Facts& facts, unsigned depth)
{
    for (unsigned d = 0; d <= depth; ++d) {
        if (is_one(folders[walk_chain[d]].facts, facts))
            return true;
    }
    return false;
}

// Lists a folder, under the lock: each file to the workers, each folder
// walked in turn, each link copied, anything else named and left.
void walk_folder(unsigned index, unsigned depth)
{
    walk_chain[depth] = index;
    platform::FolderWalk walk;
    if (!platform::start_walk(folders[index].source, walk)) {
        walk_failed(folders[index].place, "", messages::cannot_be_read, true);
        return;
    }
    char name[name_room];
    bool listing_failed = false;
    for (;;) {
        platform::unlock();
        platform::Facts facts{};
        const bool more = platform::next_name(walk, name, name_room, facts.kind, listing_failed);
        // A file's facts are taken as a worker opens it; anything else's here.
        const bool known = more && (facts.kind == platform::Kind::file ||
                                    platform::facts_in(folders[index].source, name, facts));
        platform::lock();
        if (!more)
            break;
        show_progress();
        if (!known) {
            walk_failed(folders[index].place, name, messages::cannot_be_opened, true);
            continue;
        }
        if (facts.kind == platform::Kind::file) {
            while (job_count == job_room && !walk_works_alone())
                platform::wait_a_while(platform::Sleeper::walk, 1000);
            Job& job = jobs[(job_first + job_count) % job_room];
            job.folder = index;
            __builtin_memcpy(job.name, name, name_room);
            ++job_count;
            ++folders[index].users;
            platform::wake(platform::Sleeper::workers, false);
        } else if (facts.kind == platform::Kind::folder) {
            if (depth + 1 >= deepest) {
                walk_failed(folders[index].place, name, messages::too_deep, false);
                continue;
            }
            if (is_above(facts, depth)) {
                walk_failed(folders[index].place, name, messages::holds_itself, false);
                continue;
            }
            const unsigned below = take_folder_place();
            Folder& folder = folders[below];
            platform::unlock();
            const bool opened = platform::open_folder_in(folders[index].source, name, folder.source);
            const bool made = opened && platform::make_folder_in(folders[index].copy, name, folder.copy);
            platform::lock();
            if (!made) {
                if (opened)
                    platform::close_file(folder.source);
                folder.source = platform::no_file;
                walk_failed(folders[index].place, name, opened ? messages::cannot_be_made : messages::cannot_be_opened,
                            true);
                continue;
            }
            folder.facts = facts;
            folder.users = 1;
            unsigned length = 0;
            if (folders[index].place[0] != '\0') {
                length = append(folder.place, folders[index].place);
                folder.place[length++] = '/';
            }
            for (unsigned i = 0; name[i] != '\0' && length < place_room - 1; ++i)
                folder.place[length++] = name[i];
            folder.place[length] = '\0';
            walk_folder(below, depth + 1);
            release_folder(below);
        } else if (facts.kind == platform::Kind::link) {
            if (platform::copy_link(folders[index].source, name, folders[index].copy))
                ++copied;
            else
                walk_failed(folders[index].place, name, messages::cannot_be_made, true);
            ++files_done;
        } else {
            say(walk_line, place_of(walk_place, folders[index].place, name), messages::left_as_it_is);
            ++left_out;
            any_amiss = true;
        }
    }
    platform::end_walk(walk);
    if (listing_failed)
        walk_failed(folders[index].place, "", messages::cannot_be_read, true);
}

void walk_tree(void*)
{
    platform::lock();
    walk_folder(0, 0);
    walk_ended = true;
    platform::wake(platform::Sleeper::workers, true);
    while (job_count != 0 || folders[0].users > 1) {
        show_progress();
        if (!walk_works_alone())
            platform::wait_a_while(platform::Sleeper::walk, 250);
    }
    release_folder(0);
    platform::unlock();
}

// Whether the folder that `start` is, or any above it, is the source.
bool is_inside(platform::FileHandle start, const platform::Facts& source)
{
    platform::FileHandle folder = start;
    for (;;) {
        platform::Facts facts;
        if (!platform::facts_in(folder, ".", facts)) {
            platform::close_file(folder);
            return false;
        }
        if (is_one(facts, source)) {
            platform::close_file(folder);
            return true;
        }
        platform::FileHandle above;
        const bool up = platform::open_folder_above(folder, above);
        platform::close_file(folder);
        if (!up)
            return false;
        folder = above;
    }
}

char named_line[shown_room + 256];
char named_last[name_room];

Status refuse(platform::FileName name, const char* what, bool reason)
{
    char bytes[place_room];
    if (!platform::printable_name(name, bytes, place_room))
        bytes[0] = '\0';
    say(named_line, bytes, what, "", reason);
    return one_left_out;
}

// "412 converted, 30 copied as they were, 3 left out" on standard output.
bool write_summary()
{
    char line[256];
    unsigned length = append_number(line, converted);
    length += append(line + length, " converted");
    if (replaced_in_all != 0) {
        length += append(line + length, " (");
        length += append_number(line + length, replaced_in_all);
        length += append(line + length, replaced_in_all == 1 ? " character replaced)" : " characters replaced)");
    }
    length += append(line + length, ", ");
    length += append_number(line + length, copied);
    length += append(line + length, " copied as they were, ");
    length += append_number(line + length, left_out);
    length += append(line + length, " left out");
    if (failed != 0) {
        length += append(line + length, ", ");
        length += append_number(line + length, failed);
        length += append(line + length, " failed");
    }
    length += append(line + length, platform::line_end);
    return platform::write_output(line, length);
}

Status convert_tree(const platform::Facts& source_facts)
{
    platform::Facts there;
    const bool exists = platform::facts_of_named(asked.destination, there);
    if (exists && there.kind != platform::Kind::folder)
        return refuse(asked.destination, messages::not_a_folder, false);
    platform::FileHandle start;
    const bool opened = exists ? platform::open_named_folder(asked.destination, start)
                               : platform::open_parent_of(asked.destination, start, named_last, name_room);
    if (!opened)
        return refuse(asked.destination, messages::cannot_be_opened, true);
    if (exists) {
        bool empty;
        if (!platform::folder_is_empty(start, empty)) {
            platform::close_file(start);
            return refuse(asked.destination, messages::cannot_be_read, true);
        }
        if (!empty) {
            platform::close_file(start);
            return refuse(asked.destination, messages::holds_files, false);
        }
    }
    if (is_inside(start, source_facts))
        return refuse(asked.destination, messages::inside_source, false);
    Folder& root = folders[0];
    if (!platform::open_named_folder(asked.source, root.source))
        return refuse(asked.source, messages::cannot_be_opened, true);
    if (!platform::make_named_folder(asked.destination, root.copy)) {
        platform::close_file(root.source);
        return refuse(asked.destination, messages::cannot_be_made, true);
    }
    root.facts = source_facts;
    root.users = 1;
    root.place[0] = '\0';
    started_at = platform::milliseconds_now();
    platform::run_together(worker_count, work, walk_tree, nullptr);
    if (progress_on_screen)
        platform::write_error("\r\033[K");
    return any_amiss ? one_left_out : wrote_all;
}

Status convert_named_file(const platform::Facts& source_facts)
{
    platform::Facts there;
    if (platform::facts_of_named(asked.destination, there))
        return refuse(asked.destination, messages::exists_already, false);
    platform::FileHandle parent;
    char name[name_room];
    if (!platform::open_parent_of(asked.destination, parent, name, name_room))
        return refuse(asked.destination, messages::cannot_be_opened, true);
    Worker& worker = workers[0];
    place_of(worker.place, "", "");
    const Outcome outcome = convert_one(worker, platform::no_file, nullptr, asked.source, parent, name, source_facts);
    platform::close_file(parent);
    count(worker, outcome);
    return any_amiss ? one_left_out : wrote_all;
}

} // namespace

Status convert(const Request& request)
{
    asked = request;
    guess::Guesser::prepare();
    worker_count = platform::processor_count();
    worker_count = worker_count < 1 ? 1 : worker_count > most_workers ? most_workers : worker_count;
    if (request.to != Set::utf8)
        choose_translation_kernel(request.to == Set::pc ? alt_to_pc_kernels : pc_to_alt_kernels);
    for (Folder& folder : folders)
        folder.source = platform::no_file;
    char bytes[place_room];
    if (!platform::printable_name(request.source, bytes, place_room))
        bytes[0] = '\0';
    unsigned length = 0;
    for (; bytes[length] != '\0'; ++length)
        source_shown[length] = bytes[length];
    // SOURCE as given, without the slash that ends it.
    while (length > 1 && source_shown[length - 1] == '/')
        --length;
    source_shown[length] = '\0';
    platform::Facts facts;
    if (!platform::facts_of_named(request.source, facts))
        return refuse(request.source, messages::cannot_be_opened, true);
    Status status;
    if (facts.kind == platform::Kind::folder)
        status = convert_tree(facts);
    else if (facts.kind == platform::Kind::file)
        status = convert_named_file(facts);
    else
        return refuse(request.source, messages::not_a_file_or_folder, false);
    if (!write_summary()) {
        platform::write_error(messages::program);
        platform::write_error(messages::cannot_write_output);
        platform::write_error(platform::line_end);
        return one_left_out;
    }
    return status;
}

Status give_usage()
{
    platform::write_error(messages::usage);
    return usage_given;
}

} // namespace convert
