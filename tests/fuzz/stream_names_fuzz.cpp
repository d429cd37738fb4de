// Any name walked through the small tree of tests/fake_file_tree.hpp: the
// walk stays inside its buffers (the sanitizers watch), ends, gives a
// descriptor or one of its two answers, and gives the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fake_file_tree.hpp"
#include "tests/fuzz/require.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size);
    name = name.substr(0, name.find('\0'));
    const int first = stream_names::descriptor_named(name.c_str(), fake_file_tree::lookups);
    require(first >= stream_names::undecided);
    require(stream_names::descriptor_named(name.c_str(), fake_file_tree::lookups) == first);
    return 0;
}
