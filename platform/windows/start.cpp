// Program start on Windows. The C runtime's wmain hands over the command line
// in UTF-16; nothing else of the runtime is used, so no text mode ever
// touches a byte.
#include "kernels/kernels.hpp"
#include "platform/command_line.hpp"
#include "translator/program.hpp"
#include "translator/translator.hpp"

extern "C" int wmain(int argc, wchar_t** argv)
{
    keep_command_line(argc, argv);
    choose_translation_kernel(program.kernels);
    run_program();
}
