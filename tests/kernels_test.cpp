// The kernels' check on this machine, as a program: its report on standard
// output, status 0 when every kernel agrees. With --every-kernel, a kernel
// that this CPU cannot run fails it: for an emulator that has every feature.
#include <cstdio>
#include <cstring>

#include "tests/kernels_check.hpp"

int main(int argc, char** argv)
{
    const bool every = argc > 1 && std::strcmp(argv[1], "--every-kernel") == 0;
    return check_kernels([](const char* line) { std::puts(line); }, every) ? 0 : 1;
}
