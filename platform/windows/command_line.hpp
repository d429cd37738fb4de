// The command line as Windows splits it (quotes and all), in UTF-16, so that
// each name is taken whole and any name in any script opens.
#pragma once

void keep_command_line(int argument_count, wchar_t** arguments);
