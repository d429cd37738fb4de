// The translator for the web page, as a WebAssembly module without a C
// library: the page's script puts a block of a file in `block`, has it
// translated in place by the program's table, or read as UTF-8 text into
// `utf8_output` in one of the sets, and reads the characters of both sets
// from here for its previews and for UTF-8.
#include "guess/guess.hpp"
#include "kernels/kernels.hpp"
#include "platform/web/crc32.hpp"
#include "tables/from_utf8.hpp"
#include "platform/web/tally.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/characters.hpp"
#include "tables/pc_to_alt.hpp"
#include "tables/utf8.hpp"

namespace {

// A megabyte: a call into the module, and a blob of its result, for each.
constexpr unsigned block_size = 1 << 20;
unsigned char block[block_size];
// How often each byte value from 80h up was seen, for the page's count of
// what was lost.
unsigned tally_of[256];
web::Crc32Tables crc_tables;
text::Utf8Reader utf8_reader;
// Room for the block as UTF-8, three bytes a code at most, and for one
// more code's four-byte store past the end.
unsigned char utf8_out[3 * block_size + 4];
static_assert(text::Utf8Reader::growth <= 3);
// The codes that `spelled` writes a character with.
unsigned char spelling[4];
bool crc_tables_made;
guess::Guesser guesser;
// The words that the guess gives for people, as altguess writes them.
char guess_line[160];
unsigned guess_line_length;

// The first kernel of each table's list: every kernel of the module runs,
// since the browser took the module.
void translate_by(int to_pc, unsigned char* bytes, unsigned count)
{
    (to_pc ? alt_to_pc_kernels : pc_to_alt_kernels).kernel[0].translate(bytes, count);
}


} // namespace

extern "C" {

// The compiler may call these for copies and clears of its own.
void* memcpy(void* to, const void* from, unsigned long count)
{
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    for (unsigned long i = 0; i < count; ++i)
        t[i] = f[i];
    return to;
}

void* memset(void* to, int value, unsigned long count)
{
    auto* t = static_cast<unsigned char*>(to);
    for (unsigned long i = 0; i < count; ++i)
        t[i] = static_cast<unsigned char>(value);
    return to;
}

__attribute__((export_name("block"))) unsigned char* block_address()
{
    return block;
}

__attribute__((export_name("block_size"))) unsigned block_capacity()
{
    return block_size;
}

// The bytes from `start` to `start + count` of the block, by alttopc's table
// (`to_pc` 1) or pctoalt's (0); whatever lies past the block is left alone.
__attribute__((export_name("translate"))) void translate(int to_pc, unsigned start, unsigned count)
{
    to_pc = to_pc ? 1 : 0;
    if (start > block_size)
        return;
    if (count > block_size - start)
        count = block_size - start;
    translate_by(to_pc, block + start, count);
}

// Counts the byte values from 80h up of the first `count` bytes of the block,
// before they are translated; `start_tally` starts the count of a file anew.
__attribute__((export_name("tally"))) void tally(unsigned count)
{
    tally_high_bytes(block, count < block_size ? count : block_size, tally_of);
}

// The CRC-32 of the first `count` bytes of the block, carried on from `crc`,
// the CRC of what came before (0 at a file's start).
__attribute__((export_name("crc32"))) unsigned crc32_of_block(unsigned crc, unsigned count)
{
    if (!crc_tables_made) {
        web::make_crc32_tables(crc_tables);
        crc_tables_made = true;
    }
    return web::crc32(crc_tables, crc, block, count < block_size ? count : block_size);
}

__attribute__((export_name("start_tally"))) void start_tally()
{
    for (unsigned& n : tally_of)
        n = 0;
}

__attribute__((export_name("tallies"))) const unsigned* tallies()
{
    return tally_of;
}

__attribute__((export_name("table"))) const unsigned char* table_address(int to_pc)
{
    return to_pc ? alt_to_pc_table.entry : pc_to_alt_table.entry;
}

// The first `count` bytes of the block, in the PC set (`from_pc` 1) or the
// alternate set (0), as UTF-8 text into `utf8_output`. Returns the bytes made.
__attribute__((export_name("to_utf8"))) unsigned to_utf8(int from_pc, unsigned count)
{
    const Utf8Table& table = from_pc ? pc_utf8 : alternate_utf8;
    if (count > block_size)
        count = block_size;
    unsigned char* out = utf8_out;
    for (unsigned i = 0; i < count; ++i) {
        const Utf8Of& utf8 = table.code[block[i]];
        __builtin_memcpy(out, utf8.byte, 4);
        out += utf8.length;
    }
    return static_cast<unsigned>(out - utf8_out);
}

// Starts reading a file of UTF-8 text into the PC set (`to_pc` 1) or the
// alternate set (0).
__attribute__((export_name("utf8_start"))) void utf8_start(int to_pc)
{
    utf8_reader.start(to_pc != 0);
}

// Reads the first `count` bytes of the block as the file's next UTF-8 text
// (`last` 1: the file ends after them) into `utf8_output`. Returns the bytes
// made, or -1 when the file is not UTF-8 text; `utf8_bad_offset` then says
// where its first bad byte is.
__attribute__((export_name("utf8_read"))) int utf8_read(unsigned count, int last)
{
    return utf8_reader.read(block, count < block_size ? count : block_size, last != 0, utf8_out);
}

__attribute__((export_name("utf8_output"))) unsigned char* utf8_output()
{
    return utf8_out;
}

__attribute__((export_name("utf8_bad_offset"))) double utf8_bad_offset()
{
    return utf8_reader.bad_offset();
}

// The characters replaced so far: how many different ones, each with its
// count (two words each, in the order first met), and how many past those.
__attribute__((export_name("utf8_distinct"))) unsigned utf8_distinct()
{
    return utf8_reader.distinct();
}

__attribute__((export_name("utf8_replaced"))) const text::ReplacedCharacter* utf8_replaced()
{
    return utf8_reader.replaced();
}

__attribute__((export_name("utf8_others"))) unsigned utf8_others()
{
    return utf8_reader.others();
}

// What a character that the set lacks is written as: the count of codes put
// in `spelling`, the full stop for a character that the table does not hold.
__attribute__((export_name("spelled"))) unsigned spelled(int to_pc, char32_t character)
{
    const Replacement& written = to_pc ? into_pc.written_for(character) : into_alternate.written_for(character);
    for (unsigned i = 0; i < written.length; ++i)
        spelling[i] = written.code[i];
    return written.length;
}

__attribute__((export_name("spelling"))) unsigned char* spelling_address()
{
    return spelling;
}

// The PC set as text: its control codes as controls, but for ¶ and §.
__attribute__((export_name("pc_text_characters"))) const char32_t* pc_text_address()
{
    return pc_text_characters.character;
}

__attribute__((export_name("alternate_characters"))) const char32_t* alternate_address()
{
    return alternate_characters;
}

__attribute__((export_name("pc_characters"))) const char32_t* pc_address()
{
    return pc_characters;
}

} // extern "C"

// Which set a file is in, as altguess finds it: the file's blocks read in
// turn, then the verdict.
__attribute__((export_name("guess_start"))) void guess_start()
{
    guesser.start();
}

// True once the rest of the file cannot change the verdict.
__attribute__((export_name("guess_read"))) int guess_read(unsigned count)
{
    guesser.read(block, count > block_size ? block_size : count);
    return guesser.decided();
}

// The verdict in the low byte (guess::Verdict), then the likeliest set and
// the next (guess::Candidate), a byte each, then 1 for UTF-16 that is
// big-endian; the line for people is made at the same time, in
// `guess_words`, `guess_words_length` bytes long.
__attribute__((export_name("guess_result"))) unsigned guess_result()
{
    const guess::Result result = guesser.result();
    guess_line_length = guess::describe(result, guess_line);
    return static_cast<unsigned>(result.verdict) | static_cast<unsigned>(result.set) << 8 |
           static_cast<unsigned>(result.second) << 16 | (result.big_endian ? 1u << 24 : 0u);
}

// The verdicts' and the sets' names by the numbers that guess_result gives.
__attribute__((export_name("guess_verdict_count"))) unsigned guess_verdict_count()
{
    return guess::verdict_count;
}

__attribute__((export_name("guess_verdict_word"))) const char* guess_verdict_word(unsigned verdict)
{
    return guess::word_of(static_cast<guess::Verdict>(verdict));
}

__attribute__((export_name("guess_set_count"))) unsigned guess_set_count()
{
    return guess::candidate_count;
}

__attribute__((export_name("guess_set_key"))) const char* guess_set_key(unsigned set)
{
    return guess::key_of(static_cast<guess::Candidate>(set));
}

__attribute__((export_name("guess_words_length"))) unsigned guess_words_length()
{
    return guess_line_length;
}

__attribute__((export_name("guess_words"))) const char* guess_words()
{
    return guess_line;
}

