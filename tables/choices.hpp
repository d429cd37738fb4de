// What may be written for a character that a set lacks: up to four spellings,
// nearest first, each in characters of Unicode; an empty one writes nothing.
#pragma once

struct Choices {
    char32_t character;
    const char32_t* choice[4];
};
