// Runs the built tolvane-cli and checks what it prints and returns.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "convert/output_path.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/report.h"
#include "tests/convert/bmp_fixture.h"
#include "tests/formats/jpeg/jpeg_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/platform.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ChildSetup;
using testing::FilesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::UniformBmp;
using testing::WriteFile;

struct Outcome {
  int status = -1;  // -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
};

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Gives a folder and what is in it to the user a child started
// asOrdinaryUser runs as.
void HandToOrdinaryUser(const fs::path& folder) {
  if (::geteuid() != 0) return;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), testing::kOrdinaryUser, testing::kOrdinaryUser), 0);
  }
  ASSERT_EQ(::lchown(folder.c_str(), testing::kOrdinaryUser, testing::kOrdinaryUser), 0);
}

// An open descriptor for one test, closed at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::runtime_error("cannot open a descriptor for the child");
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The environment in which tolvane-cli finds no unnamed files and names its
// temporary files (tests/support/no_unnamed_files.cpp). AddressSanitizer
// wants its runtime loaded first, which a preloaded library comes before.
std::vector<std::string> NamedTemporaryFiles() {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + TOLVANE_NO_UNNAMED_FILES_PATH,
          std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
              ":verify_asan_link_order=0"};
}

class Cli : public ::testing::Test {
 protected:
  // Starts tolvane-cli with these arguments. Its standard output and error go
  // to files, read by Finish, where `setup` leaves them as they are.
  pid_t Start(const std::vector<std::string>& args, ChildSetup setup = {}) {
    setup.command = {TOLVANE_CLI_PATH};
    setup.command.insert(setup.command.end(), args.begin(), args.end());
    const Descriptor out(
        ::open(io_.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    const Descriptor err(
        ::open(io_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (setup.streams[1] == 1) setup.streams[1] = out.Get();
    if (setup.streams[2] == 2) setup.streams[2] = err.Get();
    return testing::StartChild(setup);
  }

  Outcome Finish(pid_t child, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const testing::ChildEnd end = testing::WaitForChild(child, limit);
    return {end.status, end.signal, Text(io_.File("stdout")), Text(io_.File("stderr"))};
  }

  Outcome Run(const std::vector<std::string>& args, ChildSetup setup = {}) {
    return Finish(Start(args, std::move(setup)));
  }

  TempDir io_;
  TempDir dir_;
};

TEST_F(Cli, HelpAndVersion) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, messages::kCliUsage);
  EXPECT_EQ(help.err, "");
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tolvane-cli 1.0.0\n");
}

TEST_F(Cli, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"convert"},
      {"raster", "a.bmp"},
      {"raster", "a.bmp", "b.png", "c"},
      {"--help", "extra"},
      {"--version", "extra"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, messages::kCliUsage);
  }
  const Outcome noReader = Run({"raster", "a.gif", "b.png"});
  EXPECT_EQ(noReader.status, 2);
  EXPECT_EQ(noReader.err,
            "tolvane-cli: no reader for the extension of \"a.gif\" (.jpg, .jpeg, .tif, .tiff, .png "
            "or .bmp)\n");
}

TEST_F(Cli, ConvertPrintsTheLogAndReportsFailuresAsTheErrorBoxWould) {
  const std::string large = dir_.File("large.bmp");
  const std::string small = dir_.File("small.bmp");
  const std::string missing = dir_.File("missing.bmp");
  WriteFile(large, UniformBmp(2049, 3));
  WriteFile(small, UniformBmp(4, 2));

  const Outcome ok = Run({"convert", large, small, dir_.File("note.txt")});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, large + "\n2049 x 3\n> " + dir_.File("large_2048.bmp") + "\n> 2048 x 2\n" +
                        small + "\n4 x 2\n");
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(ReadFile(dir_.File("large_2048.bmp")).size(), 54u + 4u * 2048u * 2u);

  // A failure does not stop the files after it.
  const Outcome failed = Run({"convert", missing, small});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, missing + "\n" + small + "\n4 x 2\n");
  const std::string message = messages::CannotOpenFile(missing, OsErrorText(testing::kNoSuchFile));
  EXPECT_EQ(failed.err, ErrorBoxText(message) + "\n");
  EXPECT_EQ(failed.err, message + "\n");  // the message ends in a space: no period

  const std::string thin = dir_.File("thin.bmp");
  WriteFile(thin, UniformBmp(2050, 1));
  const Outcome zero = Run({"convert", thin});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, messages::ReducedSideZero(2047, 0) + "\n");  // ends in ")"
}

TEST_F(Cli, ConvertWithJobsPrintsEachFilesLinesTogetherInArgumentOrder) {
  // A large file first, so that the small ones after it finish before it.
  const std::string large = dir_.File("large.bmp");
  const std::string small = dir_.File("small.bmp");
  const std::string missing = dir_.File("missing.bmp");
  const std::string thin = dir_.File("thin.bmp");
  WriteFile(large, UniformBmp(6000, 800));
  WriteFile(small, UniformBmp(4, 2));
  WriteFile(thin, UniformBmp(3000, 5));
  const std::string expectedOut = large + "\n6000 x 800\n> " + dir_.File("large_2048.bmp") +
                                  "\n> 2047 x 273\n" + small + "\n4 x 2\n" + missing + "\n" + thin +
                                  "\n3000 x 5\n> " + dir_.File("thin_2048.bmp") + "\n> 2047 x 3\n";
  const std::string expectedErr =
      messages::CannotOpenFile(missing, OsErrorText(testing::kNoSuchFile)) + "\n";
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"-j", "2"}, {"-j2"}, {"-j", "1"}, {}}) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), jobs.begin(), jobs.end());
    args.insert(args.end(), {large, small, missing, thin});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 1) << ::testing::PrintToString(jobs);
    EXPECT_EQ(outcome.out, expectedOut) << ::testing::PrintToString(jobs);
    EXPECT_EQ(outcome.err, expectedErr) << ::testing::PrintToString(jobs);
  }
  for (const char* bad : {"0", "x", "2x"}) {
    const Outcome outcome = Run({"convert", "-j", bad, small});
    EXPECT_EQ(outcome.status, 2) << bad;
    EXPECT_EQ(outcome.err, messages::kCliUsage);
  }
  EXPECT_EQ(Run({"convert", "-j", "2"}).status, 2);
}

TEST_F(Cli, ConvertWithJobsKeepsTheOrderOfFilesThatShareAnOutput) {
  // Both name out_2048.bmp: the later argument's image is the one left, also
  // when it is the larger file, which is taken up first.
  const std::string first = dir_.File("out.bmp");
  const std::string second = dir_.File("out_2048.BMP");
  for (const bool laterIsLarger : {false, true}) {
    SCOPED_TRACE(laterIsLarger ? "later file larger" : "earlier file larger");
    WriteFile(first, UniformBmp(laterIsLarger ? 2100 : 3000, laterIsLarger ? 4 : 40, 1, 2, 3));
    WriteFile(second, UniformBmp(laterIsLarger ? 3000 : 2100, laterIsLarger ? 40 : 4, 7, 8, 9));
    const Outcome outcome = Run({"convert", "-j", "2", first, second});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::uint8_t> written = ReadFile(dir_.File("out_2048.bmp"));
    ASSERT_GT(written.size(), 57u);
    EXPECT_EQ((std::vector<std::uint8_t>(written.begin() + 54, written.begin() + 57)),
              (std::vector<std::uint8_t>{7, 8, 9}));
  }
}

TEST_F(Cli, RasterWritesTheWorkingRasterAsPng) {
  const std::string input = dir_.File("small.bmp");
  const std::string output = dir_.File("out.png");
  WriteFile(input, UniformBmp(3000, 2));
  const Outcome outcome = Run({"raster", input, output});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "3000 x 2\n");
  EXPECT_EQ(outcome.err, "");
  const std::vector<std::uint8_t> png = ReadFile(output);
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

  const Outcome missing = Run({"raster", dir_.File("missing.png"), output});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(
      missing.err,
      messages::CannotOpenFile(dir_.File("missing.png"), OsErrorText(testing::kNoSuchFile)) + "\n");
}

// The output is replaced by renaming, which the folder alone allows; an
// output its owner made read-only must still be refused, as a plain write
// would be, and left as it was; so must one in a folder the user may not
// write.
TEST_F(Cli, ConvertWritesOnlyWhereAPlainWriteWouldAndKeepsTheOutputsMode) {
  const std::string large = dir_.File("large.bmp");
  const std::string output = dir_.File("large_2048.bmp");
  WriteFile(large, UniformBmp(2049, 3));
  struct Case {
    mode_t output;
    mode_t folder;
    bool written;
  };
  for (const Case c : {Case{0444, 0755, false}, Case{0640, 0755, true}, Case{0644, 0555, false}}) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.output << " in " << c.folder);
    WriteFile(output, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(output.c_str(), c.output), 0);
    HandToOrdinaryUser(dir_.Path());
    ASSERT_EQ(::chmod(dir_.Path().c_str(), c.folder), 0);
    ChildSetup asOrdinaryUser;
    asOrdinaryUser.asOrdinaryUser = true;
    const Outcome outcome = Run({"convert", large}, asOrdinaryUser);
    const std::optional<Outcome> run =
        outcome.status == testing::kCannotDropPrivileges ? std::nullopt : std::optional(outcome);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    // Under root the check must run: skipping would hide the refusal.
    if (!run && ::geteuid() == 0) FAIL() << "cannot run as an ordinary user";
    if (!run) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(run->status, c.written ? 0 : 1);
    EXPECT_EQ(run->err,
              c.written
                  ? ""
                  : ErrorBoxText(messages::CannotCreateFile(output, OsErrorText(EACCES))) + "\n");
    EXPECT_EQ(ReadFile(output).size(), c.written ? 54u + 4u * 2048u * 2u : 3u);
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.output);
    EXPECT_EQ(testing::FilesIn(dir_.Path()).size(),
              2u);  // the input and the output, no temporary file
    ASSERT_EQ(::chmod(output.c_str(), 0644), 0);
  }
}

// Started with a standard stream closed, as cron and some launchers start
// programs, the program must not hand its number to an output, which would
// then receive the log or another file's failure.
TEST_F(Cli, ClosedStandardStreamsNeverReceiveAnOutput) {
  const std::string jpeg = dir_.File("photo.jpg");
  const std::string output = dir_.File("photo_2048.png");
  const std::string missing = dir_.File("missing.bmp");
  WriteFile(jpeg, testing::PhotoLikeJpeg(3000, 2000));
  ASSERT_EQ(Run({"convert", jpeg}).status, 0);
  const std::vector<std::uint8_t> clean = ReadFile(output);

  struct Case {
    const char* name;
    std::array<int, 3> streams;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"standard output closed", {0, -1, 2}, {"convert", jpeg}, 0},
      {"standard error closed, two files at once",
       {0, 1, -1},
       {"convert", "-j", "2", missing, jpeg},
       1},
      {"all three closed", {-1, -1, -1}, {"convert", missing, jpeg}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(output);
    ChildSetup setup;
    setup.streams = c.streams;
    EXPECT_EQ(Run(c.args, setup).status, c.status);
    EXPECT_EQ(ReadFile(output), clean);
    EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"photo.jpg", "photo_2048.png"}));
  }
}

// As the GNU tools do: a log that cannot be written ends the run with status
// 1 and one line on standard error. A closed pipe (`| head -n 1`) is such a
// failure too, not the end of the batch: every file is converted.
TEST_F(Cli, ALogThatCannotBeWrittenFailsTheRunAfterEveryFile) {
  const std::vector<std::string> inputs = {dir_.File("a.bmp"), dir_.File("b.bmp")};
  for (const std::string& input : inputs) WriteFile(input, UniformBmp(2049, 3));
  const auto fullDisk = [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); };
  const auto closedPipe = [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
  };
  struct Case {
    const char* name;
    int (*open)();
    int error;
  };
  const Case cases[] = {{"full disk", +fullDisk, ENOSPC}, {"closed pipe", +closedPipe, EPIPE}};
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", -j " << jobs);
      for (const std::string& input : inputs) fs::remove(OutputPathFor(input));
      const Descriptor log(c.open());
      ChildSetup setup;
      setup.streams[1] = log.Get();
      const Outcome outcome = Run({"convert", "-j", jobs, inputs[0], inputs[1]}, setup);
      EXPECT_EQ(outcome.signal, 0);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err,
                messages::CliWriteError(std::generic_category().message(c.error)) + "\n");
      for (const std::string& input : inputs) {
        EXPECT_TRUE(fs::exists(OutputPathFor(input))) << input;
      }
    }
  }
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
  WriteFile(dir_.File("-j.bmp"), UniformBmp(2049, 3));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* written;  // relative to the folder, or nullptr
  };
  const Case cases[] = {
      {{"convert", "--", "-j.bmp"}, 0, "-j_2048.bmp"},
      {{"convert", "-j", "1", "--", "-j.bmp"}, 0, "-j_2048.bmp"},
      {{"raster", "--", "-j.bmp", "-r.png"}, 0, "-r.png"},
      {{"preview", "--dpi", "96", "--", "-j.bmp", "-p.png"}, 0, "-p.png"},
      {{"convert", "--"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    if (c.written != nullptr) fs::remove(dir_.File(c.written));
    ChildSetup inFolder;
    inFolder.folder = dir_.Path().string();
    const Outcome outcome = Run(c.args, inFolder);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.written != nullptr) {
      EXPECT_TRUE(fs::exists(dir_.File(c.written)));
    }
  }
}

// A FIFO named like an image would make the program wait for a writer for
// ever, and a device would be read as an image: both are refused at once,
// and the files after them are converted.
TEST_F(Cli, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  const std::string fifo = dir_.File("fifo.bmp");
  const std::string endless = dir_.File("urandom.jpg");
  const std::string empty = dir_.File("null.png");
  const std::string large = dir_.File("large.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("/dev/urandom", endless);
  fs::create_symlink("/dev/null", empty);
  WriteFile(large, UniformBmp(2049, 3));

  const Outcome outcome =
      Finish(Start({"convert", "-j", "2", fifo, endless, empty, large}), std::chrono::seconds(20));
  EXPECT_EQ(outcome.status, 1);
  std::string expected;
  for (const std::string& refused : {fifo, endless, empty}) {
    expected += ErrorBoxText(messages::CannotOpenFile(refused, messages::kNotARegularFile)) + "\n";
  }
  EXPECT_EQ(outcome.err, expected);
  EXPECT_TRUE(fs::exists(dir_.File("large_2048.bmp")));
}

// Waits until the child holds a temporary output open in `folder`: a named
// one, or an unnamed one, which /proc shows as deleted. False when none is
// seen within 20 seconds.
bool WaitForTemporaryFile(pid_t child, const fs::path& folder) {
  const fs::path descriptors = "/proc/" + std::to_string(child) + "/fd";
  const std::string inFolder = fs::canonical(folder).string() + "/";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (fs::directory_iterator it(descriptors, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code gone;
      const std::string target = fs::read_symlink(it->path(), gone).string();
      if (target.starts_with(inFolder) &&
          (target.ends_with(".tmp") || target.ends_with(" (deleted)"))) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Ended by a signal while it writes, the program leaves every output absent,
// as it was, or whole, and no temporary file: where temporary files are named
// the program removes them on the way out; where they have no name, even
// SIGKILL leaves nothing.
TEST_F(Cli, AnInterruptedRunLeavesNoTemporaryFile) {
  const std::vector<std::string> names = {"a.jpg", "b.jpg"};
  TempDir cleanDir;
  for (const std::string& name : names) {
    WriteFile(dir_.File(name), testing::PhotoLikeJpeg(6000, 4000));
    fs::copy_file(dir_.File(name), cleanDir.File(name));
  }
  ASSERT_EQ(Run({"convert", cleanDir.File("a.jpg"), cleanDir.File("b.jpg")}).status, 0);

  struct Case {
    int signal;
    bool namedTemporaryFiles;
    bool fromTheSizeLimit = false;  // the program raises it by writing past it
  };
  const Case cases[] = {
      {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGXFSZ, true, true}, {SIGKILL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "signal " << c.signal << (c.namedTemporaryFiles ? ", named files" : ""));
    fs::remove(dir_.File("b_2048.png"));
    WriteFile(dir_.File("a_2048.png"), {'o', 'l', 'd'});
    ChildSetup setup;
    if (c.namedTemporaryFiles) setup.environment = NamedTemporaryFiles();
    if (c.fromTheSizeLimit) setup.fileSizeLimit = 100000;
    const pid_t child =
        Start({"convert", "-j", "2", dir_.File("a.jpg"), dir_.File("b.jpg")}, setup);
    if (!c.fromTheSizeLimit) {
      ASSERT_TRUE(WaitForTemporaryFile(child, dir_.Path())) << "no temporary file seen";
      ::kill(child, c.signal);
    }
    const Outcome outcome = Finish(child);
    EXPECT_EQ(outcome.signal, c.signal);
    for (const std::string& name : FilesIn(dir_.Path())) {
      if (name == "a.jpg" || name == "b.jpg") continue;
      if (name == "a_2048.png" && Text(dir_.File(name)) == "old") continue;
      EXPECT_TRUE((name == "a_2048.png" || name == "b_2048.png") &&
                  ReadFile(dir_.File(name)) == ReadFile(cleanDir.File(name)))
          << name;
    }
  }
}

}  // namespace
}  // namespace tolvane
