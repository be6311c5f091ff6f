#pragma once

// What the commands share: the terminal's log and preview, and the one place
// where failures are reported.

#include <exception>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "convert/log_and_preview.h"

namespace tolvane::cli {

// Each appended line goes to standard output at once; clearing prints nothing.
class StdoutLog : public Log {
 public:
  void Clear() override {}
  void Append(std::string_view line) override;
};

// The terminal has no preview.
class NoPreview : public Preview {
 public:
  void Show(const Raster&) override {}
  void Show(const PngImage&) override {}
};

// The failure's text as the error box shows it, and a newline.
std::string FailureText(const std::exception& failure);

// Writes the failure's text to standard error.
void ReportFailure(const std::exception& failure);

// Writes text to standard output or standard error at once. A failure to
// write standard output is kept for FinishStandardOutput; the program goes on.
void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

// Flushes and closes standard output, and returns the program's exit status:
// `status`, or 1 when standard output could not be written or closed, which
// one line on standard error then says, as the GNU tools do.
int FinishStandardOutput(int status);

// Removes a leading "--", which ends the options: what follows is a file even
// when it begins with "-".
void DropEndOfOptions(Arguments& args);

// Writes the usage to standard error and gives the usage exit status.
int UsageError();

}  // namespace tolvane::cli
