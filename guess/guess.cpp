// The guess: each file read in every candidate set at once, its letters
// weighed by the model of the languages that the sets were made for.
#include "guess/guess.hpp"

#include "guess/language_model.hpp"
#include "tables/characters.hpp"
#include "tables/other_sets.hpp"

namespace guess {
namespace {

// What a byte is in a set, for the model: the edge of a word (ASCII's spaces,
// digits and signs), a letter that the model knows, a letter it does not, a
// sign that opens a quotation or a question (and stands before a word), one
// that closes it (after a word), the apostrophe (inside one), another sign
// that prose uses (between words), a sign that prose all but never uses, a
// piece of box drawing or a block, a no-break space, a control code, or a
// code that names nothing.
enum Kind : unsigned char {
    edge,
    letter,
    foreign_letter,
    opening,
    closing,
    apostrophe,
    sign,
    rare_sign,
    box,
    no_break_space,
    control,
    unnamed_code
};

struct ByteClass {
    Kind kind;
    unsigned char letter; // 1.. for a letter of the model, else 0: the edge
    bool upper;
    // An opening or closing sign that touches its word: all but the
    // guillemets, which French sets apart by a space.
    bool tight = false;
};

struct SetClasses {
    ByteClass code[256];
};

// The capitals beyond Latin-1 that the sets hold, each before its small
// letter but Ÿ, whose small letter is Latin-1's ÿ.
constexpr char32_t capital_oe = U'Œ', capital_s_caron = U'Š', capital_z_caron = U'Ž';
constexpr char32_t capital_y_diaeresis = U'Ÿ', small_y_diaeresis = U'ÿ';
constexpr char32_t multiplication_sign = U'×';

constexpr char32_t lower_of(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'À' && c <= U'Þ' && c != multiplication_sign))
        return c + (U'a' - U'A');
    if (c == capital_oe || c == capital_s_caron || c == capital_z_caron)
        return c + 1;
    if (c == capital_y_diaeresis)
        return small_y_diaeresis;
    return c;
}

constexpr unsigned model_index(char32_t c)
{
    for (unsigned i = 0; i < model_size - 1; ++i)
        if (model_letters[i] == c)
            return i + 1;
    return 0;
}

constexpr bool is_one_of(char32_t c, const char32_t* list)
{
    for (; *list != 0; ++list)
        if (*list == c)
            return true;
    return false;
}

constexpr ByteClass class_of(char32_t c)
{
    const char32_t lower = lower_of(c);
    if (const unsigned index = model_index(lower))
        return {letter, static_cast<unsigned char>(index), lower != c};
    if (c == 0xFFFD || is_unnamed(c))
        return {unnamed_code, 0, false};
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return {control, 0, false};
    if (c < 0x80)
        return {edge, 0, false};
    if (c == 0xA0)
        return {no_break_space, 0, false};
    if (c >= 0x2500 && c <= 0x25A0)
        return {box, 0, false};
    if (is_one_of(c, U"«‹‘“„‚¿¡"))
        return {opening, 0, false, c != U'«'};
    if (is_one_of(c, U"»›”…"))
        return {closing, 0, false, c != U'»'};
    if (c == U'’')
        return {apostrophe, 0, false};
    if (is_one_of(c, U"–—•·°§£€¢¥₤½¼¾±×²³µªº©®"))
        return {sign, 0, false};
    // Latin letters from U+0100: letters of other languages. (The Greek
    // letters of the PC set are its signs of mathematics.)
    if (c >= 0x100 && c <= 0x24F)
        return {foreign_letter, 0, false};
    return {rare_sign, 0, false};
}

constexpr bool is_blank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

constexpr SetClasses classes_of(const char32_t (&set)[256])
{
    SetClasses classes{};
    for (unsigned code = 0; code < 256; ++code)
        // Below 80h every candidate is ASCII; the PC's glyphs for the control
        // codes are not what a file of text holds there.
        classes.code[code] = class_of(code < 0x80 ? static_cast<char32_t>(code) : set[code]);
    return classes;
}

// For each letter of the model (by its index, 0 the edge), whether it is a
// vowel or h: what a word begins with after an elided one (l’homme).
struct Vowels {
    bool at[model_size];
};

constexpr Vowels vowels_of_model()
{
    Vowels vowels{};
    for (unsigned i = 1; i < model_size; ++i)
        vowels.at[i] = is_one_of(model_letters[i - 1], U"aeiouyhàáâãäåæèéêëìíîïòóôõöøùúûüýÿœ");
    return vowels;
}

constexpr Vowels model_vowels = vowels_of_model();

constexpr SetClasses candidate_classes[candidate_count] = {
    classes_of(alternate_characters), classes_of(pc_characters), classes_of(windows_1252_characters),
    classes_of(cp850_characters), classes_of(mac_roman_characters)};

static_assert(model_language_count <= most_languages);
static_assert(candidate_classes[alternate].code[0xC5].kind == letter && candidate_classes[pc].code[0x82].kind == letter,
              "é is a letter where each set holds it");
static_assert(candidate_classes[alternate].code[0x85].kind == control && candidate_classes[pc].code[0xC5].kind == box,
              "the PC's é is a control code in the alternate set, the alternate set's a piece of box drawing in the PC's");

// What a byte of each kind costs beyond its letters, in quarters of a bit:
// signs are rarer than letters, box drawing comes in runs (whose pieces after
// the first cost little), and a letter of another language, a sign that prose
// does not use, a control code or a code that names nothing all but never
// stand in text.
struct KindCost {
    Kind kind;
    unsigned cost;
};
constexpr KindCost costs_of_kinds[] = {
    {edge, 0},           {letter, 0},          {foreign_letter, 64}, {opening, 32},
    {closing, 32},       {apostrophe, 16},     {sign, 48},           {rare_sign, 96},
    {box, 48},           {no_break_space, 12}, {control, 100},       {unnamed_code, 100},
};

constexpr bool every_kind_has_one_cost()
{
    unsigned times_given[unnamed_code + 1] = {};
    for (const KindCost& entry : costs_of_kinds)
        ++times_given[entry.kind];
    for (unsigned times : times_given)
        if (times != 1)
            return false;
    return true;
}
static_assert(every_kind_has_one_cost());

// The same costs, by kind.
struct KindCosts {
    unsigned of[unnamed_code + 1];
};
constexpr KindCosts kind_costs_by_kind()
{
    KindCosts costs{};
    for (const KindCost& entry : costs_of_kinds)
        costs.of[entry.kind] = entry.cost;
    return costs;
}
constexpr KindCosts kind_cost = kind_costs_by_kind();
// Box drawing beside a letter; a sign between words beside one, an opening
// sign after one or a closing sign before one; an upper-case letter after a
// lower-case one.
constexpr unsigned box_by_letter = 48;
constexpr unsigned sign_by_letter = 24;
constexpr unsigned quote_on_wrong_side = 48;
constexpr unsigned upper_after_lower = 24;
// An opening sign that touches its word, with a space after it, or a closing
// one with a space before it.
constexpr unsigned quote_apart = 24;
// The apostrophe ends an elided word, and the next begins with a vowel or h
// (l’homme); before anything else it is rarer.
constexpr unsigned apostrophe_before_no_vowel = 24;
// Box drawing after box drawing, as in the lines of a menu.
constexpr unsigned box_after_box = 4;
// Enough pairs weighed for any verdict: the rest of a file is only checked.
constexpr unsigned long long pairs_enough = 1 << 16;
// How much better the best set must read than the next for a verdict.
constexpr unsigned long long sure_margin = 24;
// One byte above 7Fh is one word's worth of evidence, however well it reads:
// a verdict needs two.
constexpr unsigned long long high_bytes_for_a_verdict = 2;

} // namespace

void Guesser::start()
{
    __builtin_memset(this, 0, sizeof *this);
    utf8_valid_ = true;
    last_ = ' ';
}

void Guesser::score_pair(unsigned char before, unsigned char byte)
{
    ++scored_pairs_;
    for (unsigned c = 0; c < candidate_count; ++c) {
        const ByteClass a = candidate_classes[c].code[before];
        const ByteClass b = candidate_classes[c].code[byte];
        unsigned long long cost = 0;
        if (byte >= 0x80)
            cost += a.kind == box && b.kind == box ? box_after_box : kind_cost.of[b.kind];
        if ((a.kind == box && b.kind == letter) || (a.kind == letter && b.kind == box))
            cost += box_by_letter;
        const auto between_words = [](Kind kind) { return kind == sign || kind == rare_sign; };
        if ((between_words(a.kind) && b.kind == letter) || (a.kind == letter && between_words(b.kind)))
            cost += sign_by_letter;
        if ((a.kind == letter && b.kind == opening) || (a.kind == closing && b.kind == letter))
            cost += quote_on_wrong_side;
        if ((a.kind == opening && a.tight && is_blank(byte)) || (b.kind == closing && b.tight && is_blank(before)))
            cost += quote_apart;
        if (a.kind == apostrophe && !model_vowels.at[b.letter])
            cost += apostrophe_before_no_vowel;
        // A no-break space stands between a word and a sign, not before a
        // space or a line end, and it ends a word only where a sign follows.
        if ((a.kind == no_break_space && b.kind == letter) || (a.kind == letter && b.kind == no_break_space))
            cost += sign_by_letter / 2;
        if ((a.kind == no_break_space && is_blank(byte)) || (b.kind == no_break_space && is_blank(before)))
            cost += sign_by_letter;
        if (a.kind == letter && b.kind == letter && !a.upper && b.upper)
            cost += upper_after_lower;
        common_[c] += cost;
        high_letters_[c] += byte >= 0x80 && b.letter != 0;
        if (a.letter != 0 || b.letter != 0)
            for (unsigned l = 0; l < model_language_count; ++l)
                letters_[c][l] += letter_pair_cost[l][a.letter][b.letter];
    }
}

// ASCII reads the same in every set, but its words say which language the
// text is in, against which each set's reading of the other bytes is weighed.
void Guesser::score_ascii_pair(unsigned char before, unsigned char byte)
{
    const ByteClass a = candidate_classes[alternate].code[before];
    const ByteClass b = candidate_classes[alternate].code[byte];
    if (a.letter == 0 && b.letter == 0)
        return;
    ++ascii_pairs_;
    for (unsigned l = 0; l < model_language_count; ++l)
        ascii_letters_[l] += letter_pair_cost[l][a.letter][b.letter];
}

void Guesser::validate_utf8(unsigned char byte)
{
    if (utf8_needed_ != 0) {
        if (byte < utf8_low_ || byte > utf8_high_) {
            utf8_valid_ = false;
            utf8_needed_ = 0;
            return;
        }
        utf8_characters_ += --utf8_needed_ == 0;
        utf8_low_ = 0x80;
        utf8_high_ = 0xBF;
        return;
    }
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (byte < 0x80)
        return;
    if (byte >= 0xC2 && byte <= 0xDF)
        utf8_needed_ = 1;
    else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_needed_ = 2;
        if (byte == 0xE0)
            utf8_low_ = 0xA0;
        if (byte == 0xED)
            utf8_high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_needed_ = 3;
        if (byte == 0xF0)
            utf8_low_ = 0x90;
        if (byte == 0xF4)
            utf8_high_ = 0x8F;
    } else
        utf8_valid_ = false;
}

void Guesser::look_for_utf16_mark(const unsigned char* bytes, size_t count, size_t& taken)
{
    taken = 0;
    for (size_t i = 0; i < count && size_ + i < 2; ++i) {
        if (size_ + i == 0) {
            utf16_first_byte_ = bytes[i];
            continue;
        }
        const unsigned mark = utf16_first_byte_ << 8 | bytes[i];
        utf16_ = mark == 0xFFFE ? Utf16::le : mark == 0xFEFF ? Utf16::be : Utf16::no;
        taken = i + 1;
    }
}

// The units of UTF-16 text: surrogates in pairs, and neither U+0000 nor
// the control codes that make a file binary, nor the noncharacters FFFEh
// and FFFFh. Gives how many bytes were read as UTF-16.
size_t Guesser::read_utf16(const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        utf16_zero_bytes_ += bytes[i] == 0;
        if (!utf16_odd_) {
            utf16_first_byte_ = bytes[i];
            utf16_odd_ = true;
            continue;
        }
        utf16_odd_ = false;
        const unsigned unit = utf16_ == Utf16::le ? bytes[i] << 8 | utf16_first_byte_
                                                  : utf16_first_byte_ << 8 | bytes[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        const bool control = unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\f' && unit != '\r' &&
                             unit != 0x1A && unit != 0x1B;
        if (utf16_low_surrogate_due_ != low || control || unit == 0xFFFE || unit == 0xFFFF) {
            // Not UTF-16: what was read of it still counts as bytes.
            utf16_ = Utf16::no;
            nuls_ += utf16_zero_bytes_;
            high_bytes_ += 1;
            return i + 1;
        }
        utf16_low_surrogate_due_ = high;
    }
    return count;
}

void Guesser::read(const unsigned char* bytes, size_t count)
{
    size_t taken = 0;
    if (utf16_ == Utf16::unknown)
        look_for_utf16_mark(bytes, count, taken);
    size_ += count;
    if (utf16_ == Utf16::le || utf16_ == Utf16::be) {
        const size_t read = read_utf16(bytes + taken, count - taken);
        if (utf16_ != Utf16::no)
            return;
        taken += read;
    } else {
        taken = 0;
    }
    read_8_bit(bytes + taken, count - taken);
}

void Guesser::read_8_bit(const unsigned char* bytes, size_t count)
{
    if (decided())
        return;
    size_t i = 0;
    while (i < count) {
        // Eight bytes at a time where they hold no control code and ask
        // nothing more of the model or of UTF-8: ASCII text, or any text once
        // its verdict lies with the model and the model has read enough.
        const bool high_done = !utf8_valid_ && scored_pairs_ >= pairs_enough;
        if (count - i >= 8 && ascii_pairs_ >= pairs_enough && (high_done || (utf8_needed_ == 0 && last_ < 0x80))) {
            unsigned long long word;
            __builtin_memcpy(&word, bytes + i, 8);
            const unsigned long long ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const unsigned long long top3 = word & 0xE0E0E0E0E0E0E0E0ULL;
            const bool any_below_20 = ((top3 - ones) & ~top3 & highs) != 0;
            if (!any_below_20 && (high_done || (word & highs) == 0)) {
                high_bytes_ += (word & highs) != 0;
                last_ = bytes[i + 7];
                i += 8;
                continue;
            }
        }
        const unsigned char byte = bytes[i++];
        if (byte < 0x20) {
            if (byte == 0) {
                ++nuls_;
                return;
            }
            stray_controls_ += byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r' && byte != 0x1A && byte != 0x1B;
        }
        if (utf8_valid_)
            validate_utf8(byte);
        high_bytes_ += byte >= 0x80;
        if ((byte >= 0x80 || last_ >= 0x80) && scored_pairs_ < pairs_enough)
            score_pair(last_, byte);
        else if (byte < 0x80 && last_ < 0x80 && ascii_pairs_ < pairs_enough)
            score_ascii_pair(last_, byte);
        last_ = byte;
    }
}

Result Guesser::result() const
{
    Result result{};
    if (size_ == 0) {
        result.verdict = Verdict::empty;
        return result;
    }
    if (utf16_ == Utf16::le || utf16_ == Utf16::be) {
        result.verdict = Verdict::utf16;
        result.big_endian = utf16_ == Utf16::be;
        result.cut = utf16_odd_ || utf16_low_surrogate_due_;
        return result;
    }
    if (nuls_ != 0 || stray_controls_ * 64 > size_) {
        result.verdict = Verdict::binary;
        return result;
    }
    if (high_bytes_ == 0) {
        result.verdict = Verdict::ascii;
        return result;
    }
    if (utf8_valid_ && utf8_characters_ != 0) {
        result.verdict = Verdict::utf8;
        result.cut = utf8_needed_ != 0;
        return result;
    }
    // The last byte of the file, after which a word ends.
    Guesser ended = *this;
    if (last_ >= 0x80 && scored_pairs_ < pairs_enough)
        ended.score_pair(last_, ' ');
    unsigned long long total[candidate_count];
    unsigned language[candidate_count];
    for (unsigned c = 0; c < candidate_count; ++c) {
        language[c] = 0;
        const auto letters = [&](unsigned l) { return ended.letters_[c][l] + ascii_letters_[l]; };
        for (unsigned l = 1; l < model_language_count; ++l)
            if (letters(l) < letters(language[c]))
                language[c] = l;
        total[c] = ended.common_[c] + letters(language[c]);
    }
    unsigned best = 0;
    for (unsigned c = 1; c < candidate_count; ++c)
        if (total[c] < total[best])
            best = c;
    // Code page 850 holds the PC set's letters at the same codes: a file
    // that reads no better in it is taken for the PC set.
    if (best == cp850 && total[pc] < total[cp850] + sure_margin)
        best = pc;
    unsigned second = best == 0 ? 1 : 0;
    for (unsigned c = 0; c < candidate_count; ++c) {
        const bool twin = (best == pc && c == cp850) || (best == cp850 && c == pc);
        if (c != best && !twin && total[c] < total[second])
            second = c;
    }
    result.set = static_cast<Candidate>(best);
    result.second = static_cast<Candidate>(second);
    result.language = language[best];
    result.language_decided = ended.high_letters_[best] != 0;
    if (total[second] < total[best] + sure_margin || high_bytes_ < high_bytes_for_a_verdict)
        result.verdict = Verdict::unsure;
    else
        result.verdict = best == alternate ? Verdict::alternate : best == pc ? Verdict::pc : Verdict::other;
    return result;
}

const char* word_of(Verdict verdict)
{
    constexpr const char* words[] = {"empty", "ascii", "utf-8", "utf-16", "alternate", "pc", "other", "binary", "unsure"};
    static_assert(sizeof words / sizeof *words == verdict_count);
    return words[static_cast<unsigned>(verdict)];
}

const char* key_of(Candidate set)
{
    constexpr const char* keys[] = {"alternate", "pc", "windows-1252", "cp850", "mac-roman"};
    static_assert(sizeof keys / sizeof *keys == candidate_count);
    return keys[set];
}

namespace {

constexpr const char* set_names[candidate_count] = {"the alternate set", "the PC set", "Windows-1252 / ISO-8859-1",
                                                    "code page 850", "Mac Roman"};

struct Line {
    char* out;
    unsigned length;
    void add(const char* text)
    {
        while (*text != '\0' && length < 159)
            out[length++] = *text++;
    }
};

} // namespace

unsigned describe(const Result& result, char* out)
{
    Line line{out, 0};
    line.add(word_of(result.verdict));
    line.add("  ");
    switch (result.verdict) {
    case Verdict::empty:
        line.add("no bytes");
        break;
    case Verdict::ascii:
        line.add("ASCII, the same text in every set");
        break;
    case Verdict::utf8:
        line.add(result.cut ? "UTF-8 text, cut inside its last character" : "UTF-8 text");
        break;
    case Verdict::utf16:
        line.add(result.big_endian ? "UTF-16 text, big-endian" : "UTF-16 text, little-endian");
        if (result.cut)
            line.add(", cut inside its last character");
        break;
    case Verdict::alternate:
    case Verdict::pc:
        line.add(set_names[result.set]);
        if (result.language_decided) {
            line.add(" (");
            line.add(model_languages[result.language]);
            line.add(")");
        }
        break;
    case Verdict::other:
        line.add(set_names[result.set]);
        break;
    case Verdict::binary:
        line.add("not text");
        break;
    case Verdict::unsure:
        line.add(set_names[result.set]);
        line.add(" or ");
        line.add(set_names[result.second]);
        break;
    }
    out[line.length] = '\0';
    return line.length;
}

} // namespace guess
