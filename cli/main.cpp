// tolvane-cli: the conversion of the window, from a terminal.

#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/program_start.h"
#include "support/messages.h"

namespace tolvane::cli {
namespace {

// Dispatches on the first word: the three commands take every later argument themselves, while
// --help and --version must stand alone, so "--help x" or an unknown word is a usage error.
int Run(const Arguments& args) {
  if (args.empty()) return UsageError();
  const std::string& command = args.front();
  const Arguments rest(args.begin() + 1, args.end());
  if (command == "convert") return RunConvert(rest);
  if (command == "raster") return RunRaster(rest);
  if (command == "preview") return RunPreview(rest);
  if (!rest.empty()) return UsageError();
  if (command == "--help") {
    WriteStdout(messages::kCliUsage);
    return kExitSuccess;
  }
  if (command == "--version") {
    WriteStdout(messages::CliVersion(TOLVANE_VERSION) + "\n");
    return kExitSuccess;
  }
  return UsageError();
}

}  // namespace
}  // namespace tolvane::cli

int main(int argc, char** argv) {
  const tolvane::cli::Arguments args = tolvane::cli::StartProgram(argc, argv);
  // The command's status passes through FinishStandardOutput before it becomes the process's exit
  // status.
  return tolvane::cli::FinishStandardOutput(tolvane::cli::Run(args));
}
