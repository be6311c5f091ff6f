/*
 * Finds programs built beside the test program and runs them as child processes a test can wait
 * on; ChildProcess owns the process and thread handles from CreateProcessW and ends the process in
 * its destructor if it still runs.
 */
#include "tests/support/windows_process.h"

#include <stdexcept>

#include "support/win32_text.h"

namespace tolvane::testing {

std::string BesideThisProgram(const std::string& name) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path longer than MAX_PATH comes back cut; resize keeps only what was written.
  path.resize(length);
  // Without a separator find_last_of gives npos, and npos + 1 is 0, so the name stands alone.
  return Utf8FromWide(path.substr(0, path.find_last_of(L"\\/") + 1)) + name;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           DWORD creationFlags,
                           std::optional<std::array<HANDLE, 3>> standardHandles) {
  // Each word in quotes; the tests' words hold no quotes and end in no "\".
  std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" \"" + WideFromUtf8(argument) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Handles are inherited only when given, since the child gets them through inheritance.
  if (standardHandles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = (*standardHandles)[0];
    startup.hStdOutput = (*standardHandles)[1];
    startup.hStdError = (*standardHandles)[2];
  }
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr,
                        standardHandles ? TRUE : FALSE, creationFlags, nullptr, nullptr, &startup,
                        &info_)) {
    throw std::runtime_error("cannot start " + program);
  }
}

ChildProcess::~ChildProcess() {
  // A child still running is killed with exit code 1 and waited for before its handles close.
  if (!Wait(0)) {
    ::TerminateProcess(info_.hProcess, 1);
    ::WaitForSingleObject(info_.hProcess, INFINITE);
  }
  ::CloseHandle(info_.hThread);
  ::CloseHandle(info_.hProcess);
}

std::optional<DWORD> ChildProcess::Wait(DWORD ms) {
  // A timeout and a failed wait both give nothing.
  if (::WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

}  // namespace tolvane::testing
