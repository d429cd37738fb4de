// Program start on Windows. The C runtime's wmain hands over the command line
// as Windows splits it (quotes and all), in UTF-16, so that each name is
// taken whole and any name in any script opens; nothing else of the runtime
// is used, so no text mode ever touches a byte.
#include "kernels/kernels.hpp"
#include "platform/command_line.hpp"
#include "translator/translator.hpp"

extern "C" int wmain(int argc, wchar_t** argv)
{
    choose_translation_kernel(program.kernels);
    run(program, file_names_from(argc, argv));
}
