// altguess's start on a POSIX host: the shell has split the arguments, and
// each is taken whole as a name.
#include "guess/run.hpp"

int main(int argc, char** argv)
{
    return guess::run(argc, argv);
}
