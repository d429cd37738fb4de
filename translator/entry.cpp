/*
 * Ends the process with the usage status when the source name is null, else with the translation's
 * result.
 */
#include "translator/translator.hpp"

void run(const Program& program, const platform::FileNames& names)
{
    if (names.source == nullptr) {
        platform::print_message(program.usage.text, platform::RunFiles{});
        platform::end_program(exit_usage);
    }
    platform::end_program(translate_file(names));
}
