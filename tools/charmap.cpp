// Prints the alternate set as a POSIX charmap, which glibc's iconv and
// localedef read: `iconv -f alternate.charmap -t UTF-8` with the path.
#include <cstdio>

#include "tables/characters.hpp"

int main()
{
    // A comment may follow only the line that names its character.
    std::printf("<code_set_name> ALTERNATE\n"
                "<comment_char> %%\n"
                "<escape_char> /\n"
                "%% The alternate character set, made by alttopc's build from its tables.\n"
                "%% Codes that stand for no character have code points of the Private Use\n"
                "%% Area, U+E000 and the code, so that every code comes back as it went.\n"
                "<mb_cur_min> 1\n"
                "<mb_cur_max> 1\n"
                "CHARMAP\n");
    for (unsigned code = 0; code < 256; ++code)
        std::printf("<U%04X> /x%02x\n", static_cast<unsigned>(alternate_characters[code]), code);
    std::printf("END CHARMAP\n");
    return std::fclose(stdout) == 0 ? 0 : 1;
}
