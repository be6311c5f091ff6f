// tolvane-cli.exe in a console, as a user at a command prompt meets it: the
// console it prints to in UTF-8 gets its output code page back when the
// program ends. (Wine delivers no Ctrl+C to a program started this way, so
// the end by an interruption is not tried here.)
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/win32_text.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

// The code page of a Japanese console, as the user had it before.
constexpr UINT kUserCodePage = 932;

std::wstring CliPath() {
  std::wstring path(MAX_PATH * 4, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"tolvane-cli.exe";
}

// The test program's own console, which the programs it starts share.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under Wine a program started without a terminal has only a stand-in
    // for a console, which has no code page: it takes a real one instead.
    if (::GetConsoleOutputCP() == 0) {
      ::FreeConsole();
      ASSERT_TRUE(::AllocConsole()) << "no console";
    }
    ASSERT_TRUE(::SetConsoleOutputCP(kUserCodePage));
  }
};

// Runs tolvane-cli.exe in the test's console and returns its exit status.
DWORD RunCli(const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + CliPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return ~DWORD{0};
  }
  DWORD status = ~DWORD{0};
  if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &status);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

// A success, a failure and a usage error each end through main's return.
TEST_F(Console, GetsItsCodePageBackWhenTheProgramEnds) {
  const testing::TempDir dir;
  const std::wstring missing = L"\"" + WideFromUtf8(dir.File("missing.jpg")) + L"\"";
  struct Case {
    std::wstring arguments;
    DWORD status;
  };
  for (const Case& run : {Case{L"--version", 0}, Case{L"convert " + missing, 1},
                          Case{L"frobnicate", 2}}) {
    SCOPED_TRACE(Utf8FromWide(run.arguments));
    EXPECT_EQ(RunCli(run.arguments), run.status);
    EXPECT_EQ(::GetConsoleOutputCP(), kUserCodePage);
    ASSERT_TRUE(::SetConsoleOutputCP(kUserCodePage));
  }
}

}  // namespace
}  // namespace tolvane
