/*
 * Helpers the tests share: a temporary folder that lives for one scope, file reading and writing
 * in raw bytes or through the program's atomic output writer, fixtures built byte by byte such as
 * a 24-bit BMP, and checks on rasters and on the rows a reader gives while it reads. No helper
 * keeps state between calls. A failing file step throws std::runtime_error, and the raster checks
 * stop the test at the first difference.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/files.h"

namespace tolvane::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a clash with another test's
  // folder draws a new random name; after 100 clashes the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tolvane-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may take the owner's rights away from the folder, which would keep remove_all from
  // deleting what it holds; errors go to an ignored code so the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteOutput(const std::string& path, const std::string& text) {
  AtomicOutputFile out(path);
  out.Write(text.data(), text.size());
  out.Commit();
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Folders are listed as well as files, and names below them keep their subfolder, as "sub" and
  // "sub/x.tmp" on POSIX; sorting makes the result independent of the directory order.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool NamesAreCaseSensitiveIn(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "case-probe";
  WriteFile(probe.string(), {});
  // Where case is ignored, the upper-case name finds the probe just written.
  const bool sensitive = !std::filesystem::exists(folder / "CASE-PROBE");
  std::filesystem::remove(probe);
  return sensitive;
}

std::filesystem::path TestDataDir() {
  const char* dir = std::getenv("TOLVANE_TESTDATA_DIR");
  // An unset variable and one that names no folder both give the empty path.
  if (dir == nullptr || !std::filesystem::is_directory(dir)) return {};
  return dir;
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low half first, each half low byte first: 0x11223344 gives 44 33 22 11.
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> Bmp24(int width, int height,
                                const std::function<Bgr(int x, int y)>& pixelAt) {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes, rounded up to 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out{'B', 'M'};
  // The file size counts the 14-byte file header, the 40-byte info header and the pixels.
  PutLe32(out, 54 + imageBytes);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, static_cast<std::uint32_t>(width));
  // A positive height marks the rows as stored bottom-up.
  PutLe32(out, static_cast<std::uint32_t>(height));
  PutLe16(out, 1);
  PutLe16(out, 24);
  // Compression, image size, both resolutions and both palette counts are all zero.
  for (int i = 0; i < 6; ++i) PutLe32(out, 0);
  // The file's first row is y = height - 1, so pixelAt still counts y from the top.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Bgr pixel = pixelAt(x, y);
      out.insert(out.end(), {pixel.blue, pixel.green, pixel.red});
    }
    out.resize(out.size() + (rowBytes - static_cast<std::uint32_t>(width) * 3), 0);
  }
  return out;
}

void ExpectSamePixels(const Raster& actual, const Raster& expected) {
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  ASSERT_EQ(actual.Format(), expected.Format());
  for (int y = 0; y < expected.Height(); ++y) {
    const auto a = actual.Row(y);
    const auto e = expected.Row(y);
    // The four-iterator std::equal also fails when the rows differ in length.
    ASSERT_TRUE(std::equal(a.begin(), a.end(), e.begin(), e.end())) << "row " << y;
  }
}

GivenRows PullRows(ImageReader& reader) {
  GivenRows given;
  // Each row is copied at the moment it is given, so a later change to it shows up in
  // ExpectEveryRowGivenFinal.
  while (const std::optional<int> y = reader.NextRow()) {
    given.order.push_back(*y);
    const auto row = reader.Working().Row(*y);
    given.copies.emplace_back(row.begin(), row.end());
  }
  return given;
}

void ExpectEveryRowGivenFinal(const GivenRows& given, const Raster& raster) {
  ASSERT_EQ(given.order.size(), static_cast<std::size_t>(raster.Height()));
  for (int y = 0; y < raster.Height(); ++y) {
    // Rows must come in order 0, 1, 2, each once.
    ASSERT_EQ(given.order[static_cast<std::size_t>(y)], y);
    const auto row = raster.Row(y);
    ASSERT_TRUE(std::equal(row.begin(), row.end(),
                           given.copies[static_cast<std::size_t>(y)].begin(),
                           given.copies[static_cast<std::size_t>(y)].end()))
        << "row " << y << " changed after it was given";
  }
}

}  // namespace tolvane::testing
