// The Windows file layer: names in UTF-8, long paths, outputs that may not be
// replaced or are held a moment by another program, the same-file test, and
// the standard handles a program may start without.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/messages.h"
#include "support/standard_streams.h"
#include "support/win32_text.h"
#include "tests/support/test_support.h"
#include "tests/support/windows_process.h"

namespace tolvane {
namespace {

using testing::FilesIn;
using testing::MessageOf;
using testing::TempDir;
using testing::WriteOutput;

std::string ReadInput(const std::string& path) {
  InputFile in(path);
  std::string text(static_cast<std::size_t>(in.Size()), '\0');
  in.ReadExact(text.data(), text.size());
  return text;
}

// Another spelling of the same path, so that the same-file test cannot pass
// by comparing the names.
std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TEST(WindowsFiles, AJapaneseNameIsWrittenAndReadThroughUtf16) {
  TempDir dir;
  const std::string path = dir.Path().string() + "\\写真_2048.png";
  WriteOutput(path, "bytes");
  EXPECT_EQ(ReadInput(path), "bytes");
  // The system holds the name itself, not its bytes in the ANSI code page.
  EXPECT_NE(::GetFileAttributesW((dir.Path() / L"写真_2048.png").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(SameExistingFile(path, WithForwardSlashes(path)));
}

TEST(WindowsFiles, APathLongerThan260CharactersIsWrittenAndRead) {
  TempDir dir;
  const std::string root = dir.Path().string();
  std::string folder = root;
  while (folder.size() < 300) {
    folder += "\\" + std::string(40, 'd');
    ASSERT_TRUE(::CreateDirectoryW(WidePath(folder).c_str(), nullptr)) << folder;
  }
  const std::string path = folder + "\\photo_2048.png";
  WriteOutput(path, "long");
  EXPECT_EQ(ReadInput(path), "long");
  EXPECT_TRUE(SameExistingFile(path, WithForwardSlashes(path)));
  // Removed by hand: not every remover takes paths this long.
  ::DeleteFileW(WidePath(path).c_str());
  for (; folder.size() > root.size(); folder.erase(folder.rfind('\\'))) {
    ::RemoveDirectoryW(WidePath(folder).c_str());
  }
}

TEST(WindowsFiles, AReadOnlyOutputIsRefusedAndKept) {
  TempDir dir;
  const std::string path = dir.Path().string() + "\\photo_2048.png";
  WriteOutput(path, "old");
  ASSERT_TRUE(::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string message = MessageOf([&] { WriteOutput(path, "new"); });
  ::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(message, messages::CannotCreateFile(path, WindowsErrorText(ERROR_ACCESS_DENIED)));
  EXPECT_EQ(ReadInput(path), "old");
  EXPECT_EQ(FilesIn(dir.Path()).size(), 1u);
}

TEST(WindowsFiles, AnOutputHeldOpenWithoutSharingIsRefusedAndKept) {
  TempDir dir;
  const std::string path = dir.Path().string() + "\\photo_2048.png";
  WriteOutput(path, "old");
  const HANDLE held = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string message = MessageOf([&] { WriteOutput(path, "new"); });
  ::CloseHandle(held);
  // The system's text names the sharing fault; the message carries the path.
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_EQ(ReadInput(path), "old");
  EXPECT_EQ(FilesIn(dir.Path()).size(), 1u);
}

// A virus scanner or the search indexer holds a new file a moment without
// letting it be deleted. Putting an output in place over it waits about a
// second for it to be let go, then gives up with the create message and keeps
// the old output. The temporary file, open without sharing until it is in
// place, cannot be held at all.
TEST(WindowsFiles, AnOutputHeldAMomentByAnotherProgramIsReplacedOnceItIsLetGo) {
  struct Case {
    const char* what;
    bool holdTheTemporaryFile;
    DWORD holdMs;
    bool lands;
  };
  const Case cases[] = {
      {"old output, held 200 ms", false, 200, true},
      {"old output, held 5 s", false, 5000, false},
      {"temporary file, held 5 s", true, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Path().string() + "\\photo_2048.png";
    WriteOutput(path, "old");
    AtomicOutputFile out(path);
    out.Write("new", 3);
    std::string held = path;
    if (c.holdTheTemporaryFile) {
      const std::vector<std::string> names = FilesIn(dir.Path());
      ASSERT_EQ(names.size(), 2u);
      held = dir.Path().string() + "\\" + (names[0] == "photo_2048.png" ? names[1] : names[0]);
      EXPECT_TRUE(held.starts_with(path + ".") && held.ends_with(".tmp")) << held;
    }
    const std::wstring eventName = L"tolvane-held-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);
    const std::unique_ptr<void, decltype(&::CloseHandle)> ownedEvent(ready, &::CloseHandle);
    testing::ChildProcess holder(testing::BesideThisProgram("hold_file.exe"),
                                 {held, std::to_string(c.holdMs), Utf8FromWide(eventName)});
    ASSERT_EQ(::WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);

    const std::string message = MessageOf([&] { out.Commit(); });
    if (c.lands) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_TRUE(
          message == messages::CannotCreateFile(path, WindowsErrorText(ERROR_SHARING_VIOLATION)) ||
          message == messages::CannotCreateFile(path, WindowsErrorText(ERROR_ACCESS_DENIED)))
          << message;
    }
    EXPECT_EQ(ReadInput(path), c.lands ? "new" : "old");
    if (c.holdTheTemporaryFile) {
      EXPECT_EQ(holder.Wait(20000), 1u);  // it could not open it
    }
  }
}

// A launcher may start a program without standard handles, or with values it
// did not pass on; each becomes a handle of the null device.
TEST(WindowsFiles, MissingStandardStreamsGetTheNullDevice) {
  const HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE,
                               reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7ffc))}) {
    ::SetStdHandle(STD_ERROR_HANDLE, missing);
    OpenMissingStandardStreams();
    const HANDLE given = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, saved);
    EXPECT_EQ(::GetFileType(given), static_cast<DWORD>(FILE_TYPE_CHAR));
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(given, "x", 1, &written, nullptr));
    ::CloseHandle(given);
  }
}

TEST(WindowsFiles, TwoNamesOfOneFileAreTheSameFile) {
  TempDir dir;
  const std::string first = dir.Path().string() + "\\a.bmp";
  const std::string second = dir.Path().string() + "\\b.bmp";
  const std::string other = dir.Path().string() + "\\c.bmp";
  WriteOutput(first, "one");
  WriteOutput(other, "one");
  ASSERT_TRUE(::CreateHardLinkW(WidePath(second).c_str(), WidePath(first).c_str(), nullptr));
  EXPECT_TRUE(SameExistingFile(first, second));
  EXPECT_FALSE(SameExistingFile(first, other));
  EXPECT_FALSE(SameExistingFile(first, dir.Path().string() + "\\missing.bmp"));
}

}  // namespace
}  // namespace tolvane
