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

// The arm that a piece of box drawing reaches out with to its left or its
// right: none, a single line, a double line; blocks join any block.
enum Arm : unsigned char { no_arm, single_arm, double_arm, block_arm };

// Four bytes a code: the page carries a table of them for each candidate.
// Every field is of one type, so that Windows's compilers, which pack only
// fields of one size together, make it four bytes too.
struct ByteClass {
    unsigned kind : 4; // a Kind
    unsigned letter : 7; // 1.. for a letter of the model, else 0: the edge
    unsigned upper : 1;
    // An opening or closing sign that touches its word: all but the
    // guillemets, which French sets apart by a space.
    unsigned tight : 1 = false;
    unsigned left : 2 = no_arm, right : 2 = no_arm; // each an Arm
    // A guillemet, which comes in pairs on a line: « and ‹ open, » and ›
    // close (German sets them the other way round, but in pairs still).
    unsigned opens : 1 = false, closes : 1 = false;
    // A sign of money, which stands by a number: £, €, ¢, ¥.
    unsigned currency : 1 = false;
};
static_assert(sizeof(ByteClass) == 4 && model_size <= 128);

// The pieces of box drawing that the PC set holds, with their left and
// right arms: 0 none, 1 a single line, 2 a double line.
constexpr struct {
    char32_t piece;
    unsigned char left, right;
} box_arms[] = {
    {U'─', 1, 1}, {U'│', 0, 0}, {U'┌', 0, 1}, {U'┐', 1, 0}, {U'└', 0, 1}, {U'┘', 1, 0}, {U'├', 0, 1},
    {U'┤', 1, 0}, {U'┬', 1, 1}, {U'┴', 1, 1}, {U'┼', 1, 1}, {U'═', 2, 2}, {U'║', 0, 0}, {U'╒', 0, 2},
    {U'╓', 0, 1}, {U'╔', 0, 2}, {U'╕', 2, 0}, {U'╖', 1, 0}, {U'╗', 2, 0}, {U'╘', 0, 2}, {U'╙', 0, 1},
    {U'╚', 0, 2}, {U'╛', 2, 0}, {U'╜', 1, 0}, {U'╝', 2, 0}, {U'╞', 0, 2}, {U'╟', 0, 1}, {U'╠', 0, 2},
    {U'╡', 2, 0}, {U'╢', 1, 0}, {U'╣', 2, 0}, {U'╤', 2, 2}, {U'╥', 1, 1}, {U'╦', 2, 2}, {U'╧', 2, 2},
    {U'╨', 1, 1}, {U'╩', 2, 2}, {U'╪', 2, 2}, {U'╫', 1, 1}, {U'╬', 2, 2},
};

constexpr ByteClass box_class(char32_t c)
{
    if (c >= 0x2580)
        return {box, 0, false, false, block_arm, block_arm};
    for (const auto& entry : box_arms)
        if (entry.piece == c)
            return {box, 0, false, false, static_cast<Arm>(entry.left), static_cast<Arm>(entry.right)};
    return {box, 0, false};
}

// Two pieces side by side that a drawing makes: the first's right arm meets
// the second's left one, or neither reaches the other (║║, ╗╔).
constexpr bool joined(const ByteClass& a, const ByteClass& b)
{
    return a.right == b.left;
}

// A piece of box drawing whose arm reaches out to what is not box drawing:
// the end of a line drawn into text, or a character of text read as a piece.
constexpr bool arm_in_the_air(const ByteClass& a, const ByteClass& b)
{
    const auto line = [](unsigned arm) { return arm == single_arm || arm == double_arm; };
    return (a.kind == box && b.kind != box && line(a.right)) || (a.kind != box && b.kind == box && line(b.left));
}


struct SetClasses {
    ByteClass code[256];
};

constexpr char32_t capital_y_diaeresis = U'Ÿ', small_y_diaeresis = U'ÿ';
constexpr char32_t multiplication_sign = U'×';

// The small letter of a capital, in the scripts that the sets hold. From
// U+0100 on, Latin's capitals stand each before its small letter, on even
// codes, but for a stretch where they stand on odd ones (Ĺ to Ň, Ź to Ž);
// Ÿ's small letter is Latin-1's ÿ.
constexpr char32_t lower_of(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'À' && c <= U'Þ' && c != multiplication_sign))
        return c + (U'a' - U'A');
    if (c == capital_y_diaeresis)
        return small_y_diaeresis;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c % 2 == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? c + 1 : c;
    if (c >= U'А' && c <= U'Я')
        return c + (U'а' - U'А');
    if (c >= U'Ѐ' && c <= U'Џ')
        return c + (U'ѐ' - U'Ѐ');
    return c;
}
static_assert(lower_of(U'Ł') == U'ł' && lower_of(U'Ż') == U'ż' && lower_of(U'Œ') == U'œ' && lower_of(U'Ё') == U'ё' &&
              lower_of(U'Я') == U'я' && lower_of(U'ł') == U'ł' && lower_of(U'ő') == U'ő');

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
        return box_class(c);
    if (c == U'«' || c == U'‹')
        return {opening, 0, false, c != U'«', no_arm, no_arm, true, false};
    if (c == U'»' || c == U'›')
        return {closing, 0, false, c != U'»', no_arm, no_arm, false, true};
    if (is_one_of(c, U"‘“„‚¿¡"))
        return {opening, 0, false, true};
    if (is_one_of(c, U"”…"))
        return {closing, 0, false, true};
    if (c == U'’')
        return {apostrophe, 0, false};
    if (is_one_of(c, U"£€¢¥₤"))
        return {sign, 0, false, false, no_arm, no_arm, false, false, true};
    if (is_one_of(c, U"–—•·°§½¼¾±×²³µªº©®"))
        return {sign, 0, false};
    // Latin and Cyrillic letters that the model does not know: letters of
    // other languages. (The Greek letters of the PC set are its signs of
    // mathematics.)
    if ((c >= 0x100 && c <= 0x24F) || (c >= 0x400 && c <= 0x4FF))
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

// What each code is in each candidate, in the order of Candidate.
constexpr const char32_t (*candidate_characters[candidate_count])[256] = {
    &alternate_characters, &pc_characters,    &windows_1252_characters, &cp850_characters,
    &mac_roman_characters, &windows_1250_characters, &iso_8859_2_characters, &cp852_characters,
    &koi8_r_characters,    &windows_1251_characters, &cp866_characters,  &iso_8859_5_characters};

// For each two candidates, the codes from 80h that they read as different
// characters, a bit each, 80h the first.
struct Differences {
    unsigned char at[candidate_count][candidate_count][16];
};

constexpr Differences differences_of_candidates()
{
    Differences differences{};
    for (unsigned a = 0; a < candidate_count; ++a)
        for (unsigned b = 0; b < candidate_count; ++b)
            for (unsigned code = 0x80; code < 0x100; ++code)
                if ((*candidate_characters[a])[code] != (*candidate_characters[b])[code])
                    differences.at[a][b][(code - 0x80) / 8] |= 1 << code % 8;
    return differences;
}

constexpr Differences candidate_differences = differences_of_candidates();

// The part of the world that each candidate was made for: its reading in a
// language of another part costs more (guest_language).
constexpr Region candidate_region[candidate_count] = {
    western_europe, western_europe, western_europe, western_europe, western_europe, central_europe,
    central_europe, central_europe, cyrillic,       cyrillic,       cyrillic,       cyrillic};

constexpr SetClasses candidate_classes[candidate_count] = {
    classes_of(alternate_characters),    classes_of(pc_characters),        classes_of(windows_1252_characters),
    classes_of(cp850_characters),        classes_of(mac_roman_characters), classes_of(windows_1250_characters),
    classes_of(iso_8859_2_characters),   classes_of(cp852_characters),     classes_of(koi8_r_characters),
    classes_of(windows_1251_characters), classes_of(cp866_characters),     classes_of(iso_8859_5_characters)};

static_assert(model_language_count <= most_languages);
static_assert(candidate_classes[alternate].code[0xC5].kind == letter && candidate_classes[pc].code[0x82].kind == letter,
              "é is a letter where each set holds it");
static_assert(candidate_classes[alternate].code[0x85].kind == control && candidate_classes[pc].code[0xC5].kind == box,
              "the PC's é is a control code in the alternate set, the alternate set's a piece of box drawing in the PC's");
static_assert(joined(candidate_classes[pc].code[0xC9], candidate_classes[pc].code[0xCD]) &&
                  joined(candidate_classes[pc].code[0xDB], candidate_classes[pc].code[0xB2]) &&
                  !joined(candidate_classes[pc].code[0xCE], candidate_classes[pc].code[0xC5]),
              "╔═ and █▓ are drawn together; ╬┼ is not");
static_assert(candidate_classes[koi8_r].code[0xC1].kind == letter && candidate_classes[koi8_r].code[0xE1].upper &&
                  candidate_classes[iso_8859_2].code[0xB3].kind == letter && candidate_classes[cp852].code[0x88].kind == letter,
              "KOI8-R's а and А, ISO-8859-2's ł and code page 852's are letters of the model");

// The languages that each candidate's reading is weighed in: those of its
// script; and those it is at home in, of its part of the world with every
// core letter held (not Polish in the PC set, nor Portuguese, whose ã it
// lacks), which cost no guest_language.
struct Languages {
    unsigned count;
    unsigned char list[most_languages];
    bool home[most_languages];
};

constexpr Languages languages_of(const SetClasses& set, Region region)
{
    bool held[model_size] = {};
    for (const ByteClass& code : set.code)
        held[code.letter] = true;
    Languages languages{};
    for (unsigned l = 0; l < model_language_count; ++l) {
        if ((language_region[l] == cyrillic) != (region == cyrillic))
            continue;
        bool holds_every_one = true;
        for (const char32_t* core = language_core_letters[l]; *core != 0; ++core)
            holds_every_one &= held[model_index(*core)];
        languages.home[languages.count] = holds_every_one && language_region[l] == region;
        languages.list[languages.count++] = static_cast<unsigned char>(l);
    }
    return languages;
}

constexpr Languages candidate_languages[candidate_count] = {
#define LANGUAGES_OF(c) languages_of(candidate_classes[c], candidate_region[c])
    LANGUAGES_OF(0), LANGUAGES_OF(1), LANGUAGES_OF(2), LANGUAGES_OF(3), LANGUAGES_OF(4),  LANGUAGES_OF(5),
    LANGUAGES_OF(6), LANGUAGES_OF(7), LANGUAGES_OF(8), LANGUAGES_OF(9), LANGUAGES_OF(10), LANGUAGES_OF(11)
#undef LANGUAGES_OF
};

constexpr bool every_candidate_is_at_home_in_a_language()
{
    for (const Languages& languages : candidate_languages) {
        bool any = false;
        for (unsigned i = 0; i < languages.count; ++i)
            any |= languages.home[i];
        if (!any)
            return false;
    }
    return true;
}
static_assert(every_candidate_is_at_home_in_a_language());

// The cost of letter b after letter a (each by its index in the model) in
// language l: each language keeps a table of its own letters.
constexpr unsigned pair_cost(unsigned l, unsigned a, unsigned b)
{
    return language_costs[language_costs_start[l] + language_letter[l][a] * language_width[l] + language_letter[l][b]];
}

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
// Box drawing after a piece that it joins, as in the lines of a menu (a
// piece that does not join costs as much as the first); an arm that reaches
// out of the drawing.
constexpr unsigned box_after_box = 4;
constexpr unsigned arm_reaching_out = 32;
// A text in a language that its set was not made for (German in ISO-8859-2),
// once: where two sets read a file nearly alike, the one made for its
// language is likelier.
constexpr unsigned guest_language = 32;
// A sign of money by a number (12 £, 12£, £12) costs this much in place of
// a sign's.
constexpr unsigned currency_by_number = 16;
// A line that opens more guillemets than it closes, or the other way round,
// for each one too many.
constexpr unsigned guillemet_unpaired = 32;
// Enough pairs weighed for any verdict: the rest of a file is only checked.
constexpr unsigned long long pairs_enough = 1 << 16;
// How much better the best set must read than the next for a verdict.
constexpr unsigned long long sure_margin = 24;
// One byte above 7Fh is one word's worth of evidence, however well it reads:
// a verdict needs two.
constexpr unsigned long long high_bytes_for_a_verdict = 2;

} // namespace

namespace {

// Each pair's costs in every language at once, as the scoring adds them:
// made once from the model's tables of each language's own letters, which
// are what the program carries (17 KB; this takes 200 KB of memory).
unsigned char costs_by_pair[model_size][model_size][most_languages];
bool costs_by_pair_made;

// The pair's cost in each language onto its sum, sixteen at once.
inline void add_costs(unsigned (&sums)[most_languages], unsigned a, unsigned b)
{
    const unsigned char* const costs = costs_by_pair[a][b];
    for (unsigned l = 0; l < most_languages; ++l)
        sums[l] += costs[l];
}

} // namespace

void Guesser::prepare()
{
    if (costs_by_pair_made)
        return;
    for (unsigned a = 0; a < model_size; ++a)
        for (unsigned b = 0; b < model_size; ++b)
            for (unsigned l = 0; l < model_language_count; ++l)
                costs_by_pair[a][b][l] = static_cast<unsigned char>(pair_cost(l, a, b));
    costs_by_pair_made = true;
}

void Guesser::start()
{
    prepare();
    __builtin_memset(this, 0, sizeof *this);
    utf8_valid_ = true;
    last_ = ' ';
}

void Guesser::end_line()
{
    for (unsigned c = 0; c < candidate_count; ++c) {
        const long long unpaired = guillemets_[c];
        common_[c] += (unpaired < 0 ? -unpaired : unpaired) * guillemet_unpaired;
        guillemets_[c] = 0;
    }
    guillemets_on_line_ = false;
}

void Guesser::score_pair(unsigned char before, unsigned char byte)
{
    ++scored_pairs_;
    for (unsigned c = 0; c < candidate_count; ++c) {
        const ByteClass a = candidate_classes[c].code[before];
        const ByteClass b = candidate_classes[c].code[byte];
        unsigned long long cost = 0;
        if (byte >= 0x80)
            cost += a.kind == box && b.kind == box && joined(a, b) ? box_after_box : kind_cost.of[b.kind];
        if ((a.kind == box && b.kind == letter) || (a.kind == letter && b.kind == box))
            cost += box_by_letter;
        if (arm_in_the_air(a, b))
            cost += arm_reaching_out;
        const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
        const unsigned money_refund = kind_cost.of[sign] - currency_by_number;
        if (b.currency && (digit(before) || (before == ' ' && digit(before_last_))))
            cost -= money_refund;
        else if (a.currency && digit(byte) && !digit(before_last_) && common_[c] >= money_refund)
            common_[c] -= money_refund;
        const auto between_words = [](unsigned kind) { return kind == sign || kind == rare_sign; };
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
        if ((b.opens || b.closes) && byte >= 0x80) {
            guillemets_[c] += static_cast<int>(b.opens) - static_cast<int>(b.closes);
            guillemets_on_line_ = true;
        }
        high_letters_[c] += byte >= 0x80 && b.letter != 0;
        if (a.letter != 0 || b.letter != 0)
            add_costs(letters_[c], a.letter, b.letter);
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
    add_costs(ascii_letters_, a.letter, b.letter);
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

// The units of UTF-16 text: surrogates in pairs, and neither U+0000 nor the
// noncharacters FFFEh and FFFFh; the control codes that make a file binary
// are counted as in a file of bytes. Gives how many bytes were read as
// UTF-16.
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
        stray_controls_ += unit < 0x20 && unit != 0 && unit != '\t' && unit != '\n' && unit != '\f' &&
                           unit != '\r' && unit != 0x1A && unit != 0x1B;
        if (utf16_low_surrogate_due_ != low || unit == 0 || unit == 0xFFFE || unit == 0xFFFF) {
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
        // Four such words at once, as the loop below would take them one by
        // one: the rest of a large file, once the model has read enough.
        if (high_done && ascii_pairs_ >= pairs_enough) {
            const unsigned long long ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            for (; count - i >= 32; i += 32) {
                unsigned long long words[4];
                __builtin_memcpy(words, bytes + i, 32);
                unsigned long long below_20 = 0;
                for (const unsigned long long word : words) {
                    const unsigned long long top3 = word & 0xE0E0E0E0E0E0E0E0ULL;
                    below_20 |= (top3 - ones) & ~top3 & highs;
                }
                if (below_20 != 0)
                    break;
                for (const unsigned long long word : words)
                    high_bytes_ += (word & highs) != 0;
                before_last_ = bytes[i + 30];
                last_ = bytes[i + 31];
            }
            if (i == count)
                break;
        }
        if (count - i >= 8 && ascii_pairs_ >= pairs_enough && (high_done || (utf8_needed_ == 0 && last_ < 0x80))) {
            unsigned long long word;
            __builtin_memcpy(&word, bytes + i, 8);
            const unsigned long long ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const unsigned long long top3 = word & 0xE0E0E0E0E0E0E0E0ULL;
            const bool any_below_20 = ((top3 - ones) & ~top3 & highs) != 0;
            if (!any_below_20 && (high_done || (word & highs) == 0)) {
                high_bytes_ += (word & highs) != 0;
                before_last_ = bytes[i + 6];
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
            if (byte == '\n' && guillemets_on_line_)
                end_line();
        }
        if (utf8_valid_)
            validate_utf8(byte);
        high_bytes_ += byte >= 0x80;
        if (byte >= 0x80)
            weighed_[(byte - 0x80) / 8] |= 1 << byte % 8;
        if ((byte >= 0x80 || last_ >= 0x80) && scored_pairs_ < pairs_enough)
            score_pair(last_, byte);
        else if (byte < 0x80 && last_ < 0x80 && ascii_pairs_ < pairs_enough)
            score_ascii_pair(last_, byte);
        before_last_ = last_;
        last_ = byte;
    }
}

bool Guesser::reads_alike(unsigned a, unsigned b) const
{
    for (unsigned i = 0; i < 16; ++i)
        if ((weighed_[i] & candidate_differences.at[a][b][i]) != 0)
            return false;
    return true;
}

Result Guesser::result() const
{
    Result result{};
    if (size_ == 0) {
        result.verdict = Verdict::empty;
        return result;
    }
    if (utf16_ == Utf16::le || utf16_ == Utf16::be) {
        // More than one unit in 64 a control code: not text, as for bytes.
        if (stray_controls_ * 64 > size_ / 2) {
            result.verdict = Verdict::binary;
            return result;
        }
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
    if (ended.guillemets_on_line_)
        ended.end_line();
    unsigned long long total[candidate_count];
    unsigned language[candidate_count];
    for (unsigned c = 0; c < candidate_count; ++c) {
        const Languages& languages = candidate_languages[c];
        const auto letters = [&](unsigned i) {
            const unsigned l = languages.list[i];
            return ended.letters_[c][l] + ascii_letters_[l] + (languages.home[i] ? 0 : guest_language);
        };
        unsigned best_language = 0;
        for (unsigned i = 1; i < languages.count; ++i)
            if (letters(i) < letters(best_language))
                best_language = i;
        language[c] = languages.list[best_language];
        total[c] = ended.common_[c] + letters(best_language);
    }
    unsigned best = 0;
    for (unsigned c = 1; c < candidate_count; ++c)
        if (total[c] < total[best])
            best = c;
    // Code page 850 holds the PC set's letters at the same codes: a file
    // that reads no better in it is taken for the PC set.
    if (best == cp850 && total[pc] < total[cp850] + sure_margin)
        best = pc;
    // A set that reads every byte weighed as the best does gives the same
    // text, and is no rival.
    const auto twin = [&](unsigned c) {
        return (best == pc && c == cp850) || (best == cp850 && c == pc) || reads_alike(best, c);
    };
    unsigned second = candidate_count;
    for (unsigned c = 0; c < candidate_count; ++c)
        if (c != best && !twin(c) && (second == candidate_count || total[c] < total[second]))
            second = c;
    if (second == candidate_count)
        second = best == 0 ? 1 : 0;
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
    constexpr const char* keys[] = {"alternate",    "pc",         "windows-1252", "cp850",
                                    "mac-roman",    "windows-1250", "iso-8859-2", "cp852",
                                    "koi8-r",       "windows-1251", "cp866",      "iso-8859-5"};
    static_assert(sizeof keys / sizeof *keys == candidate_count);
    return keys[set];
}

namespace {

constexpr const char* set_names[candidate_count] = {
    "the alternate set", "the PC set", "Windows-1252 / ISO-8859-1", "code page 850", "Mac Roman",
    "Windows-1250",      "ISO-8859-2", "code page 852",             "KOI8-R",        "Windows-1251",
    "code page 866",     "ISO-8859-5"};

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
