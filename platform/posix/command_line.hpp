// The host's command line: the arguments that the shell has already split, so
// each one is taken whole as a name.
#pragma once

void keep_command_line(int argument_count, char** arguments);
