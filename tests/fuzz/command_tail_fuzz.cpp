// Any count byte and any tail text, as the program segment prefix can hold
// them: the scanner stays inside the tail, stores names of at most 80
// characters ending in a zero byte, and agrees with a plain reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/require.hpp"
#include "translator/command_tail.hpp"

namespace {

// The words of the tail up to its count or its first zero byte, each cut to 80.
std::vector<std::string> reference_words(const std::string& tail)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : tail.substr(0, tail.find('\0')) + ' ') {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word.substr(0, 80));
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // On the heap, exactly as large as the tail, so that any access past it is caught.
    auto* tail = new CommandTail;
    tail->count = static_cast<unsigned char>(data[0] % sizeof tail->text);
    std::memset(tail->text, '\r', sizeof tail->text);
    std::memcpy(tail->text, data + 1, std::min(size - 1, sizeof tail->text));
    const std::vector<std::string> words = reference_words(std::string(tail->text, tail->count));

    platform::FileNames names{};
    const bool found = parse_command_tail(*tail, names);
    require(found == (words.size() >= 2));
    require(tail->text[tail->count] == '\0');
    if (found) {
        require(std::strlen(names.source) <= 80 && std::strlen(names.destination) <= 80);
        require(names.source == words[0] && names.destination == words[1]);
    }
    delete tail;
    return 0;
}
