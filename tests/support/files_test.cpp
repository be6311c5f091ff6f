// The output writer: the mode, owner and place of what it writes, and what it
// leaves behind. files_named_tests runs these tests again where the file
// system makes no unnamed files, so that the temporary files have names.

#include "support/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::FilesIn;
using testing::MessageOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteOutput;

#ifdef TOLVANE_TEST_NAMED_TEMPORARY_FILES
constexpr bool kNamedTemporaryFiles = true;
#else
// Where the file system makes unnamed files, which ext4, XFS, Btrfs and tmpfs
// do, the temporary files have no name.
constexpr bool kNamedTemporaryFiles = false;
#endif

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The process umask as the kernel reports it, read without changing it; -1
// when the kernel does not say.
int ObservedUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
  }
  return -1;
}

// Reads at an offset leave the position of plain reads alone, see the file
// as it was when opened, and fail when it has been shortened since.
// Many conversions at once must each get the mode a plain create gives, and
// the process umask must never change meanwhile: another thread's file would
// take a changed one. Most files are dropped unfinished, as failed
// conversions are, so that many are begun without waiting for the disk.
TEST(AtomicOutputFile, ManyThreadsGetTheModeOfAPlainCreate) {
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 400;
  constexpr int kCommitEvery = 16;
  for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    TempDir dir;
    std::atomic<int> writing = kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&dir, &writing, t] {
        for (int i = 0; i < kFilesEach; ++i) {
          AtomicOutputFile out(dir.File(std::to_string(t) + "_" + std::to_string(i)));
          out.Write("x", 1);
          if (i % kCommitEvery == 0) out.Commit();
        }
        --writing;
      });
    }
    int umaskChanges = 0;
    while (writing > 0) {
      const int seen = ObservedUmask();
      if (seen >= 0 && seen != static_cast<int>(mask)) ++umaskChanges;
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(umaskChanges, 0);
    int wrong = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      if (ModeOf(entry.path()) != (0666 & ~mask)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(FilesIn(dir.Path()).size(),
              static_cast<std::size_t>(kThreads * kFilesEach / kCommitEvery));
    EXPECT_EQ(::umask(mask), mask);
  }
}

TEST(AtomicOutputFile, ReplacedFileKeepsItsModeAndOwner) {
  const ScopedUmask scoped(022);
  TempDir dir;
  const std::string path = dir.File("out.png");
  WriteFile(path, Bytes("old"));
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  // Another owner can be given only with the privilege to do so.
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }

  WriteOutput(path, "new");
  EXPECT_EQ(Text(path), "new");
  EXPECT_EQ(ModeOf(path), 0604u);
  if (privileged) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"out.png"});
}

// A link is written through: the link stays, its final target gets the bytes,
// and the temporary file lives and dies beside that target.
TEST(AtomicOutputFile, WritesThroughLinks) {
  struct Case {
    const char* name;
    const char* target;  // where the chain ends, in the folder "elsewhere"
    bool exists;
    bool chain;  // out.png -> hop -> target instead of out.png -> target
    bool relative;
  };
  const Case cases[] = {
      {"to an existing file", "real.png", true, false, false},
      {"chain of two links", "real.png", true, true, false},
      {"relative link text", "real.png", true, true, true},
      {"dangling link", "missing.png", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedUmask scoped(022);
    TempDir outputs;
    TempDir elsewhere;
    const std::string target = elsewhere.File(c.target);
    if (c.exists) {
      WriteFile(target, Bytes("old"));
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    const std::string pointed = c.relative ? fs::relative(target, outputs.Path()).string() : target;
    const std::string link = outputs.File("out.png");
    if (c.chain) {
      fs::create_symlink(pointed, outputs.File("hop.png"));
      fs::create_symlink("hop.png", link);
    } else {
      fs::create_symlink(pointed, link);
    }

    WriteOutput(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ModeOf(target), c.exists ? 0640u : 0644u);
    EXPECT_EQ(FilesIn(elsewhere.Path()), std::vector<std::string>{c.target});
    EXPECT_EQ(FilesIn(outputs.Path()).size(), c.chain ? 2u : 1u);
  }
}

TEST(AtomicOutputFile, LinkLoopFailsAsAPlainCreateWould) {
  TempDir dir;
  const std::string path = dir.File("out.png");
  fs::create_symlink("back.png", path);
  fs::create_symlink("out.png", dir.File("back.png"));
  EXPECT_EQ(MessageOf([&] { WriteOutput(path, "new"); }),
            messages::CannotCreateFile(path, OsErrorText(ELOOP)));
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"back.png", "out.png"}));
}

// Every failure leaves the folder as it was: no temporary file, no file
// descriptor left open.
TEST(AtomicOutputFile, FailuresLeaveNothingBehind) {
  TempDir dir;
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = openDescriptors();

  fs::create_directory(dir.File("folder.png"));
  EXPECT_EQ(MessageOf([&] { WriteOutput(dir.File("folder.png"), "x"); }),
            messages::CannotCreateFile(dir.File("folder.png"), OsErrorText(EISDIR)));
  fs::create_symlink("folder.png", dir.File("link.png"));
  EXPECT_EQ(MessageOf([&] { WriteOutput(dir.File("link.png"), "x"); }),
            messages::CannotCreateFile(dir.File("link.png"), OsErrorText(EISDIR)));
  EXPECT_EQ(MessageOf([&] { WriteOutput(dir.File("none/out.png"), "x"); }),
            messages::CannotCreateFile(dir.File("none/out.png"), OsErrorText(ENOENT)));
  {
    AtomicOutputFile abandoned(dir.File("abandoned.png"));
    abandoned.Write("x", 1);
  }
  // The rename fails when the target turns into a folder meanwhile.
  EXPECT_EQ(MessageOf([&] {
              AtomicOutputFile out(dir.File("late.png"));
              fs::create_directory(dir.File("late.png"));
              fs::create_directory(dir.File("late.png/inside"));
              out.Commit();
            }),
            messages::CannotCreateFile(dir.File("late.png"), OsErrorText(EISDIR)));

  EXPECT_EQ(FilesIn(dir.Path()),
            (std::vector<std::string>{"folder.png", "late.png", "late.png/inside", "link.png"}));
  EXPECT_EQ(openDescriptors(), before);
}

// A user who sees a temporary file sees whose it is: its name starts with the
// output's, cut short only where the whole would not fit and never inside a
// UTF-8 character.
TEST(AtomicOutputFile, ATemporaryFileIsNamedAfterItsOutputIfAtAll) {
  const std::string ascii(250, 'n');
  std::string japanese;
  for (int i = 0; i < 82; ++i) japanese += "写";  // 246 bytes
  for (const std::string& name : {std::string("out.png"), ascii + ".png", japanese + ".png"}) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    {
      AtomicOutputFile out(dir.File(name));
      out.Write("x", 1);
      const std::vector<std::string> seen = FilesIn(dir.Path());
      EXPECT_EQ(seen.size(), kNamedTemporaryFiles ? 1u : 0u);
      for (const std::string& temporary : seen) {
        ASSERT_LE(temporary.size(), 255u);
        ASSERT_TRUE(temporary.ends_with(".tmp")) << temporary;
        const std::string kept = temporary.substr(0, temporary.size() - std::strlen(".123456.tmp"));
        EXPECT_TRUE(name.starts_with(kept)) << temporary;
        EXPECT_GE(kept.size(), std::min<std::size_t>(name.size(), 242u));
        EXPECT_TRUE(kept.size() == name.size() || (name[kept.size()] & 0xC0) != 0x80);
      }
      out.Commit();
    }
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{name});
  }
}

// A rename would put a regular file in place of a device, a FIFO or a socket,
// and through a link in place of the system's own. They are refused, and
// stay as they were.
TEST(AtomicOutputFile, AnOutputThatIsOrLeadsToNoRegularFileIsRefusedAndKept) {
  const auto fifo = [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; };
  const auto socket = [](const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
  };
  // The null device's numbers; making one needs the privilege to.
  const auto device = [](const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  };
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    bool throughLink;
  };
  const Case cases[] = {
      {"FIFO", fifo, false},
      {"socket", socket, false},
      {"character device", device, false},
      {"link to a FIFO", fifo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir elsewhere;
    const std::string output = dir.File("out.png");
    const std::string node = c.throughLink ? elsewhere.File("node") : output;
    if (!c.make(node)) {
      EXPECT_EQ(errno, EPERM) << "cannot make the " << c.name;
      continue;
    }
    if (c.throughLink) fs::create_symlink(node, output);
    struct stat before {};
    ASSERT_EQ(::lstat(node.c_str(), &before), 0);

    EXPECT_EQ(MessageOf([&] { WriteOutput(output, "new"); }),
              messages::CannotCreateFile(output, messages::kNotARegularFile));
    struct stat after {};
    ASSERT_EQ(::lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"out.png"});
    EXPECT_EQ(fs::is_symlink(output), c.throughLink);
  }
}

// The output's other names keep the earlier content: the new file takes the
// name, the old one stays with the others. (A plain write would change the
// file behind every name.)
TEST(AtomicOutputFile, ReplacingAnOutputSplitsItsHardLinks) {
  TempDir dir;
  const std::string output = dir.File("out.png");
  WriteFile(output, Bytes("old"));
  ASSERT_EQ(::link(output.c_str(), dir.File("other.png").c_str()), 0);
  WriteOutput(output, "new");
  EXPECT_EQ(Text(output), "new");
  EXPECT_EQ(Text(dir.File("other.png")), "old");
}

// A process ended by a signal takes its temporary files along: from the
// thread that was writing, and from any other. An ignored signal stays
// ignored. SIGKILL cannot be caught; where the temporary files have no name
// it leaves nothing behind either.
TEST(RemoveTemporaryFilesOnInterrupt, AnEndingSignalTakesTheTemporaryFilesAlong) {
  struct Case {
    int signal;
    bool ignoredBefore = false;
    bool fromAWriteBeyondTheSizeLimit = false;
  };
  constexpr int kSurvived = 3;
  std::vector<Case> cases = {
      {SIGINT}, {SIGTERM}, {SIGHUP}, {SIGQUIT}, {SIGPIPE}, {SIGHUP, true}, {SIGXFSZ, false, true}};
  if (!kNamedTemporaryFiles) cases.push_back({SIGKILL});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "signal " << c.signal << (c.ignoredBefore ? ", ignored" : ""));
    TempDir dir;
    const std::string replaced = dir.File("replaced.png");
    WriteFile(replaced, Bytes("old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignoredBefore) ::signal(c.signal, SIG_IGN);
      RemoveTemporaryFilesOnInterrupt();
      {
        AtomicOutputFile first(replaced);
        first.Write("new", 3);
        std::atomic<bool> opened = false;
        std::atomic<bool> done = false;
        std::thread other([&] {
          AtomicOutputFile second(dir.File("new.png"));
          second.Write("new", 3);
          opened = true;
          while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.fromAWriteBeyondTheSizeLimit) {
          const rlimit limit{100, 100};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          const std::vector<char> beyond(1000, 'x');
          first.Write(beyond.data(), beyond.size());
        } else {
          ::kill(::getpid(), c.signal);
        }
        // Only a process that ignores the signal gets here.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = true;
        other.join();
      }
      ::_exit(kSurvived);
    }
    const ChildEnd end = testing::WaitForChild(child);
    if (c.ignoredBefore) {
      EXPECT_EQ(end.status, kSurvived);
    } else {
      EXPECT_EQ(end.signal, c.signal);
    }
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"replaced.png"});
    EXPECT_EQ(Text(replaced), "old");
  }
}

}  // namespace
}  // namespace tolvane
