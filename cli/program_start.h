#pragma once

#include "cli/commands.h"

namespace tolvane::cli {

// Prepares the process and returns the arguments after the program's name, in
// UTF-8. Missing standard streams are opened onto the null device, and
// temporary outputs are removed when the program is interrupted. On Windows
// the arguments are read from the wide command line, and standard output and
// error are put into binary mode with the console in UTF-8, so that the
// program writes the same bytes as on Linux; the console gets its own code
// page back when the program ends.
Arguments StartProgram(int argc, char** argv);

}  // namespace tolvane::cli
