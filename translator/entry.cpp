#include "translator/program.hpp"
#include "translator/translator.hpp"

void run_program()
{
    platform::FileNames names;
    if (!platform::find_file_names(names)) {
        platform::print_message(program.usage.text, platform::RunFiles{});
        platform::end_program(exit_usage);
    }
    platform::end_program(translate_file(names));
}
