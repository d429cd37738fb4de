// Prints the alternate set as a Python module, alternate_codec.py: importing
// it registers the codec "alternate", which reads and writes each code as the
// charmap has it, and the error handler "alternate-translit", which writes
// each character that the set lacks as the module for iconv's //TRANSLIT
// does. Both tables are this build's, from tables/.
#include <cstdio>

#include "tables/characters.hpp"
#include "tables/from_unicode.hpp"

namespace {

// A character as a Python string escape, which no source encoding can alter.
void print_escaped(char32_t character)
{
    if (character < 0x100)
        std::printf("\\x%02x", static_cast<unsigned>(character));
    else if (character < 0x10000)
        std::printf("\\u%04x", static_cast<unsigned>(character));
    else
        std::printf("\\U%08x", static_cast<unsigned>(character));
}

// Prints one Python string of 256 characters in which the position is the code: the character for
// code 0x41 is at index 65. The codec's decoding looks each byte up in it that way.
void print_decoding_table()
{
    std::printf("DECODING_TABLE = (\n");
    for (unsigned row = 0; row < 256; row += 16) {
        std::printf("    \"");
        for (unsigned code = row; code < row + 16; ++code)
            print_escaped(alternate_characters[code]);
        // No comma follows the row: Python joins neighbouring literals inside the parentheses into
        // one string, where commas would make a tuple of sixteen.
        std::printf("\"\n");
    }
    std::printf(")\n");
}

// Prints a dictionary from a code point to the bytes that spell it in the alternate set. The keys
// are integers because translit looks them up with ord(c).
void print_replacements()
{
    std::printf("REPLACEMENTS = {\n");
    for (const Replacement& replacement : into_alternate.replacement) {
        // Four digits are the least, not the most, so a character above U+FFFF still prints whole.
        std::printf("    0x%04X: b\"", static_cast<unsigned>(replacement.character));
        // The length bounds the loop, so no ending zero is needed in the codes. Each goes out as
        // an escape, which keeps a quote or a backslash among them from breaking the literal:
        // 0x45, 0x55, 0x52 print as \x45\x55\x52.
        for (unsigned i = 0; i < replacement.length; ++i)
            std::printf("\\x%02x", replacement.code[i]);
        std::printf("\",\n");
    }
    std::printf("}\n");
}

} // namespace

// Prints the module in the order in which Python runs it at import: the tables, then the classes
// and functions that use them, then the registration, which needs INFO and translit to exist.
int main()
{
    // This text and the long one below are printf formats without arguments, so a percent sign
    // added to either must be doubled.
    std::printf(
        "\"\"\"The alternate character set as a Python codec, made by alttopc's build\n"
        "from its tables.\n"
        "\n"
        "    import alternate_codec\n"
        "    text = data.decode(\"alternate\")\n"
        "    data = text.encode(\"alternate\", \"alternate-translit\")\n"
        "    open(name, encoding=\"alternate\", errors=\"alternate-translit\")\n"
        "\n"
        "Every code comes back as it went: codes that stand for no character are the\n"
        "characters U+E000 and the code, of the private use area, as in the charmap.\n"
        "Under \"alternate-translit\", a character that the set lacks is written as\n"
        "iconv's //TRANSLIT writes it with alttopc's module (' for a typographic\n"
        "quote, EUR for the euro sign, the set's o with diaeresis for o with double\n"
        "acute), and any other as a full stop.\n"
        "\"\"\"\n"
        "\n"
        "import codecs\n"
        "\n");
    print_decoding_table();
    // The encoding table is derived at import from the string just printed, so it must come after
    // it, and the two directions cannot drift apart.
    std::printf("ENCODING_TABLE = codecs.charmap_build(DECODING_TABLE)\n\n");
    std::printf("# The characters that the set lacks and that the tables spell in it.\n");
    print_replacements();
    // Each code is one byte, so the incremental classes keep nothing between calls and ignore
    // final. Python may hand translit several lacking characters at once: a run of two, the first
    // spelled with three codes and the second not in REPLACEMENTS, becomes four codes, the last a
    // full stop. They are decoded to text because a handler here returns characters, with
    // error.end as the place to go on from. search returns None for other names, which lets Python
    // ask its other search functions.
    std::printf(
        "FULL_STOP = b\".\"\n"
        "\n"
        "\n"
        "class Codec(codecs.Codec):\n"
        "    def encode(self, text, errors=\"strict\"):\n"
        "        return codecs.charmap_encode(text, errors, ENCODING_TABLE)\n"
        "\n"
        "    def decode(self, data, errors=\"strict\"):\n"
        "        return codecs.charmap_decode(data, errors, DECODING_TABLE)\n"
        "\n"
        "\n"
        "class IncrementalEncoder(codecs.IncrementalEncoder):\n"
        "    def encode(self, text, final=False):\n"
        "        return codecs.charmap_encode(text, self.errors, ENCODING_TABLE)[0]\n"
        "\n"
        "\n"
        "class IncrementalDecoder(codecs.IncrementalDecoder):\n"
        "    def decode(self, data, final=False):\n"
        "        return codecs.charmap_decode(data, self.errors, DECODING_TABLE)[0]\n"
        "\n"
        "\n"
        "class StreamWriter(Codec, codecs.StreamWriter):\n"
        "    pass\n"
        "\n"
        "\n"
        "class StreamReader(Codec, codecs.StreamReader):\n"
        "    pass\n"
        "\n"
        "\n"
        "def translit(error):\n"
        "    \"\"\"What stands for the characters that a set lacks: the text that the\n"
        "    alternate set writes for each, which the codec that asked then encodes,\n"
        "    so that the handler is right for any codec that holds that text.\"\"\"\n"
        "    if not isinstance(error, UnicodeEncodeError):\n"
        "        raise error\n"
        "    lacking = error.object[error.start:error.end]\n"
        "    written = b\"\".join(REPLACEMENTS.get(ord(c), FULL_STOP) for c in lacking)\n"
        "    return codecs.charmap_decode(written, \"strict\", DECODING_TABLE)[0], error.end\n"
        "\n"
        "\n"
        "INFO = codecs.CodecInfo(name=\"alternate\", encode=Codec().encode, decode=Codec().decode,\n"
        "                        incrementalencoder=IncrementalEncoder,\n"
        "                        incrementaldecoder=IncrementalDecoder,\n"
        "                        streamreader=StreamReader, streamwriter=StreamWriter)\n"
        "\n"
        "\n"
        "def search(name):\n"
        "    return INFO if name == \"alternate\" else None\n"
        "\n"
        "\n"
        "codecs.register(search)\n"
        "codecs.register_error(\"alternate-translit\", translit)\n");
    // Output is buffered, so a full disk may show only when the close flushes it; the exit status
    // then tells the caller that the module is incomplete.
    return std::fclose(stdout) == 0 ? 0 : 1;
}
