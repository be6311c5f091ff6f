// tolvane-cli.exe as a process of its own: what it leaves behind when it is
// ended before its output is in place, and what it does with standard handles
// it was not given.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/formats/jpeg/jpeg_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/windows_process.h"

namespace tolvane {
namespace {

using testing::ChildProcess;
using testing::FilesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Cli() { return testing::BesideThisProgram("tolvane-cli.exe"); }

// The null device as standard input, output and error for a child: Wine's
// consoles without a terminal refuse writes.
class NullStreams {
 public:
  NullStreams() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    null_ = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inheritable, OPEN_EXISTING, 0, nullptr);
  }
  ~NullStreams() { ::CloseHandle(null_); }
  NullStreams(const NullStreams&) = delete;
  NullStreams& operator=(const NullStreams&) = delete;
  std::array<HANDLE, 3> Handles() const { return {null_, null_, null_}; }

 private:
  HANDLE null_;
};

// True once a temporary file shows in the folder; false when none does
// within 30 seconds.
bool WaitForTemporaryFile(const TempDir& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : FilesIn(dir.Path())) {
      if (name.ends_with(".tmp")) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

BOOL WINAPI GoOn(DWORD /*event*/) { return TRUE; }

// Presses Ctrl-C in the console of a process started with a console of its
// own: the event goes to every process of a console, so the test joins that
// console, and goes on when the event reaches it too. (Wine sends Ctrl-Break
// to single processes only, which a console without a terminal refuses.)
// The console may take a moment to be ready. Returns the system's error, or 0.
DWORD PressCtrlC(const ChildProcess& process) {
  ::FreeConsole();
  if (!::AttachConsole(process.Id())) return ::GetLastError();
  ::SetConsoleCtrlHandler(GoOn, TRUE);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::GetLastError();
}

// Killed, or ended by Ctrl-C, while it writes, the program leaves the old
// output as it was and no temporary file: the file was marked for deletion
// when it was made, so the system removes it with the process.
TEST(WindowsCli, AConversionEndedMidwayLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string input = dir.Path().string() + "\\photo.jpg";
  const std::string output = dir.Path().string() + "\\photo_2048.png";
  WriteFile(input, testing::PhotoLikeJpeg(6000, 4000));
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "Ctrl-C");
    WriteFile(output, {'o', 'l', 'd'});
    const NullStreams null;
    ChildProcess cli(Cli(), {"convert", input}, CREATE_NEW_CONSOLE, null.Handles());
    ASSERT_TRUE(WaitForTemporaryFile(dir)) << "no temporary file seen";
    // Into the writing: the file is marked for deletion a moment after it
    // appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (killed) {
      ::TerminateProcess(cli.Handle(), 1);
    } else {
      ASSERT_EQ(PressCtrlC(cli), 0u);
    }
    // Wine ends a process on Ctrl-C with status 0 where Windows gives
    // STATUS_CONTROL_C_EXIT; that it ended before its output was in place
    // shows in the folder.
    EXPECT_TRUE(cli.Wait(20000).has_value());
    ::FreeConsole();
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"photo.jpg", "photo_2048.png"}));
    EXPECT_EQ(ReadFile(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
}

// Started without a console and without standard handles, or with values it
// was not given, the program writes its output as with the null device and
// nothing else into it, and ends as well.
TEST(WindowsCli, MissingStandardHandlesNeverReceiveAnOutput) {
  TempDir dir;
  const std::string input = dir.Path().string() + "\\photo.jpg";
  const std::string output = dir.Path().string() + "\\photo_2048.png";
  WriteFile(input, testing::PhotoLikeJpeg(3000, 2000));
  const NullStreams null;
  {
    ChildProcess clean(Cli(), {"convert", input}, DETACHED_PROCESS, null.Handles());
    ASSERT_EQ(clean.Wait(60000), 0u);
  }
  const std::vector<std::uint8_t> expected = ReadFile(output);
  const HANDLE stale = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7ffc));
  for (const HANDLE missing : {HANDLE{nullptr}, stale}) {
    ::DeleteFileW(std::filesystem::path(output).c_str());
    ChildProcess cli(Cli(), {"convert", input}, DETACHED_PROCESS,
                     std::array<HANDLE, 3>{missing, missing, missing});
    EXPECT_EQ(cli.Wait(60000), 0u);
    EXPECT_EQ(ReadFile(output), expected);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"photo.jpg", "photo_2048.png"}));
  }
}

}  // namespace
}  // namespace tolvane
