#include <csignal>

#include "cli/program_start.h"
#include "support/files.h"
#include "support/standard_streams.h"

namespace tolvane::cli {

Arguments StartProgram(int argc, char** argv) {
  OpenMissingStandardStreams();
  // A closed pipe on standard output is a write error like any other: the
  // files go on being converted, and the status says the log was lost.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnInterrupt();
  return Arguments(argv + 1, argv + argc);
}

}  // namespace tolvane::cli
