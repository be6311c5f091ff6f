#pragma once

// Starting a program of the build as a process of its own (Windows).

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::testing {

// The path of a program built beside this test program.
std::string BesideThisProgram(const std::string& name);

// A process a test starts; killed at the end of its scope if it still runs.
class ChildProcess {
 public:
  // `standardHandles`, when given, are what the child gets as its standard
  // input, output and error, whatever they are (real ones must be
  // inheritable); otherwise the system decides.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               DWORD creationFlags = 0,
               std::optional<std::array<HANDLE, 3>> standardHandles = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code, or nothing when the process still runs after `ms`.
  std::optional<DWORD> Wait(DWORD ms);
  DWORD Id() const { return info_.dwProcessId; }
  HANDLE Handle() const { return info_.hProcess; }

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace tolvane::testing
