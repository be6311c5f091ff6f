// windows.h first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/program_start.h"
#include "support/files.h"
#include "support/standard_streams.h"
#include "support/win32_text.h"

namespace tolvane::cli {

namespace {

// The console's output code page as the program found it. The console
// outlives the program: the commands run in it afterwards must print in the
// user's code page again, however the program ends.
UINT foundCodePage = 0;

void RestoreCodePage() { ::SetConsoleOutputCP(foundCodePage); }

// Ctrl+C, Ctrl+Break and the console's closing end the process without the
// C runtime's exit handlers: the code page goes back here, and the next
// handler (at last the system's, which ends the process) goes on.
BOOL WINAPI RestoreCodePageOnInterrupt(DWORD /*event*/) {
  RestoreCodePage();
  return FALSE;
}

// Lines in UTF-8, as on Linux, for as long as the program runs.
void UseUtf8Console() {
  foundCodePage = ::GetConsoleOutputCP();  // 0 without a console
  if (foundCodePage == 0 || foundCodePage == CP_UTF8) return;
  std::atexit(RestoreCodePage);
  ::SetConsoleCtrlHandler(RestoreCodePageOnInterrupt, TRUE);
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

Arguments StartProgram(int /*argc*/, char** /*argv*/) {
  OpenMissingStandardStreams();
  RemoveTemporaryFilesOnInterrupt();
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  UseUtf8Console();

  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> owned(wide, &::LocalFree);
  Arguments arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  return arguments;
}

}  // namespace tolvane::cli
