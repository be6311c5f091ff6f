// Small files whose headers announce images far larger than a conversion may
// hold are refused from the header, before anything large is touched. Each
// conversion runs in a child process, whose peak resident memory shows how
// much it touched.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "support/memory_budget.h"
#include "support/messages.h"
#include "tests/formats/jpeg/jpeg_fixtures.h"
#include "tests/formats/png/png_fixture.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Bytes;

class NoOutput : public Log, public Preview {
 public:
  void Clear() override {}
  void Append(std::string_view) override {}
  void Show(const Raster&) override {}
  void Show(const PngImage&) override {}
};

struct Outcome {
  std::string message;
  long grownKiB = 0;  // the child's peak resident memory above its start
};

long ResidentKiB() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Converts the file in a child process: its message, and how far its peak
// resident memory rose above what it had at its start.
Outcome ConvertInChild(const std::string& path) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {"no pipe", 0};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return {"no child", 0};
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    const long before = ResidentKiB();
    std::string message;
    try {
      NoOutput output;
      ConvertImageFile(path, output, output);
    } catch (const std::exception& failure) {
      message = failure.what();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::string report = std::to_string(usage.ru_maxrss - before) + "\n" + message;
    const bool written =
        ::write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t newline = report.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline == std::string::npos) {
    return {"the child failed", 0};
  }
  return {report.substr(newline + 1), std::stol(report.substr(0, newline))};
}

// A small JPEG whose frame header is made to say 65500 x 65500.
Bytes HugeJpeg(bool progressive) {
  testing::JpegRecipe recipe;
  recipe.progressive = progressive;
  recipe.pixel = [](int x, int y, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(x * 16);
    out[1] = static_cast<std::uint8_t>(y * 16);
    out[2] = 90;
  };
  Bytes bytes = testing::MakeJpeg(recipe);
  testing::SetFrameSize(bytes, 65500, 65500);
  return bytes;
}

// An 8-bit RGB PNG of 60000 x 60000 whose image data begin as valid zlib
// data of zero bytes.
Bytes HugePng() {
  return testing::PngBuilder()
      .Header(60000, 60000, 8, 2)
      .Idat(testing::Deflate(Bytes(std::size_t{1} << 20, 0)))
      .End()
      .Build();
}

// With 256 MiB to spend, nothing near it may be touched. A one-scan JPEG
// fails as its raster's store, like any new bitmap; the coefficients of a
// progressive one and a PNG's store are the readers' want of memory.
TEST(HostileInput, AnnouncedHugeImagesAreRefusedFromTheHeaderInBoundedMemory) {
  testing::TempDir dir;
  const struct {
    const char* name;
    Bytes bytes;
    std::string_view message;
  } cases[] = {
      {"baseline.jpg", HugeJpeg(false), messages::kSystemResourcesLow},
      {"progressive.jpg", HugeJpeg(true), messages::kOutOfMemory},
      {"zeros.png", HugePng(), messages::kOutOfMemory},
  };
  const ScopedMemoryBudget budget(std::uint64_t{256} << 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    testing::WriteFile(path, c.bytes);
    const Outcome outcome = ConvertInChild(path);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_LT(outcome.grownKiB, 32 * 1024);
  }
}

}  // namespace
}  // namespace tolvane
