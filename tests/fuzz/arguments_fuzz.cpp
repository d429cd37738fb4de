// Any argument vector through the host entry, with the file services held in
// memory: anything but two names gives the usage message and touches no
// file; two names are opened and created exactly as given.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/command_line.hpp"
#include "tests/fake_platform.hpp"
#include "tests/fuzz/require.hpp"
#include "translator/program.hpp"
#include "translator/translator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Zero bytes separate the arguments, as they do in the real vector.
    std::vector<std::string> arguments = {"alttopc"};
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        arguments.push_back(argument);
    std::vector<char*> vector;
    for (std::string& a : arguments)
        vector.push_back(a.data());
    vector.push_back(nullptr);

    fake = FakeSystem{};
    std::jmp_buf end;
    fake.on_end = &end;
    if (setjmp(end) == 0)
        run(program, file_names_from(static_cast<int>(arguments.size()), vector.data()));

    if (arguments.size() != 3) {
        require(fake.exit_status == exit_usage);
        require(fake.printed ==
                "Invalid syntax - \r\nALTTOPC <source file> <destination file>\r\n");
        require(fake.calls.empty());
    } else {
        require(fake.exit_status == exit_translated && fake.printed.empty());
        require(fake.source_name == arguments[1] && fake.destination_name == arguments[2]);
    }
    return 0;
}
