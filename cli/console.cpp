#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "support/messages.h"
#include "support/report.h"

namespace tolvane::cli {

namespace {

// The first failure to write standard output, as errno gave it; 0 while
// there is none. Standard output is written on the main thread only.
int stdoutFailure = 0;

// Writes and flushes; false with errno set when the stream did not take it.
bool Write(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

void NoteStdoutFailure(int error) {
  if (stdoutFailure == 0) stdoutFailure = error != 0 ? error : EIO;
}

}  // namespace

void StdoutLog::Append(std::string_view line) { WriteStdout(std::string(line) + "\n"); }

std::string FailureText(const std::exception& failure) {
  return ErrorBoxText(failure.what()) + "\n";
}

void ReportFailure(const std::exception& failure) { WriteStderr(FailureText(failure)); }

void WriteStdout(std::string_view text) {
  errno = 0;
  if (!Write(stdout, text)) NoteStdoutFailure(errno);
}

// Nothing is left to tell of a failure on standard error itself.
void WriteStderr(std::string_view text) { Write(stderr, text); }

void DropEndOfOptions(Arguments& args) {
  if (!args.empty() && args.front() == "--") args.erase(args.begin());
}

int UsageError() {
  WriteStderr(messages::kCliUsage);
  return kExitUsage;
}

// What is still buffered goes out now, and a failure to close counts too, as
// a file system may report a full disk only then.
int FinishStandardOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteStdoutFailure(errno);
  errno = 0;
  if (std::fclose(stdout) != 0) NoteStdoutFailure(errno);
  if (stdoutFailure == 0) return status;
  WriteStderr(messages::CliWriteError(std::generic_category().message(stdoutFailure)) + "\n");
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace tolvane::cli
