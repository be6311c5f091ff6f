// Files of several scans: counting them, and giving rows while the last one
// is read; and how much of a file is read at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/jpeg/jpeg_data.h"
#include "formats/jpeg/jpeg_image.h"
#include "tests/formats/jpeg/jpeg_fixtures.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::CutInScan;
using testing::ExpectEveryRowGivenFinal;
using testing::ExpectSamePixels;
using testing::GivenRows;
using testing::JpegRecipe;
using testing::JpegScan;
using testing::MakeJpeg;
using testing::PullRows;

// Busy colours, so that every coefficient band carries something.
JpegRecipe Busy(int components) {
  JpegRecipe recipe;
  recipe.width = 97;
  recipe.height = 70;
  recipe.components = components;
  recipe.quality = 90;
  recipe.pixel = [components](int x, int y, std::uint8_t* out) {
    for (int c = 0; c < components; ++c) {
      out[c] =
          static_cast<std::uint8_t>((x * (7 + c) + y * (13 - c) + ((x * y) >> (c + 1))) & 0xFF);
    }
  };
  return recipe;
}

struct MultiScanCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<MultiScanCase> MultiScanFiles() {
  JpegRecipe progressive = Busy(3);
  progressive.progressive = true;
  JpegRecipe dcLast = Busy(3);
  dcLast.scans = {{{0, 1, 2}, 0, 0, 0, 1},
                  {{0}, 1, 63, 0, 0},
                  {{1}, 1, 63, 0, 0},
                  {{2}, 1, 63, 0, 0},
                  {{0, 1, 2}, 0, 0, 1, 0}};
  // Bits never sent: libjpeg smooths the blocks.
  JpegRecipe unrefined = Busy(3);
  unrefined.scans = {
      {{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 5, 0, 2}, {{1}, 1, 63, 0, 1}, {{2}, 1, 63, 0, 1}};
  JpegRecipe perComponent = Busy(3);
  perComponent.scans = {{{0}}, {{1}}, {{2}}};
  JpegRecipe cmyk = Busy(4);
  cmyk.progressive = true;
  JpegRecipe restarts = progressive;
  restarts.restartRows = 1;
  const std::vector<std::uint8_t> whole = MakeJpeg(progressive);
  const int scans = CountJpegScans(whole);
  return {{"progressive", whole},
          {"last scan refines DC", MakeJpeg(dcLast)},
          {"coefficients never refined", MakeJpeg(unrefined)},
          {"one sequential scan per component", MakeJpeg(perComponent)},
          {"progressive CMYK", MakeJpeg(cmyk)},
          {"restart markers", MakeJpeg(restarts)},
          {"cut in the last scan", CutInScan(whole, scans)},
          {"cut in an earlier scan", CutInScan(whole, scans / 2)}};
}

// The decode of the whole file in one pass after all its scans.
Raster PlainDecode(const std::vector<std::uint8_t>& bytes) {
  MemorySource source(bytes);
  JpegImage image(source, {.rowsDuringLastScan = false});
  return ReadWholeImage(image);
}

TEST(JpegMultiScan, RowsGivenWhileTheLastScanIsReadAreTheWholeDecodes) {
  for (const MultiScanCase& c : MultiScanFiles()) {
    SCOPED_TRACE(c.name);
    const Raster plain = PlainDecode(c.bytes);
    MemorySource source(c.bytes);
    JpegImage image(source);
    const GivenRows given = PullRows(image);
    ExpectSamePixels(image.WorkingRaster(), plain);
    EXPECT_EQ(image.RowsGiven(), plain.Height());
    ExpectEveryRowGivenFinal(given, plain);
  }
}

// A comment segment of length 0 between two scans: libjpeg steps over it
// and reads on, but the walk through the markers cannot tell where it ends,
// so the rows come after the first scan. When the next scan turns up, the
// image is made again from all of them and the rows given are withdrawn.
TEST(JpegMultiScan, AScanAfterTheRowsWereGivenMakesTheImageAgain) {
  JpegRecipe recipe = Busy(3);
  recipe.progressive = true;
  std::vector<std::uint8_t> bytes = MakeJpeg(recipe);
  // Entropy-coded data stuff every FF, so FF DA is always a start of scan.
  std::size_t secondScan = 0;
  int scansSeen = 0;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && ++scansSeen == 2) {
      secondScan = i;
      break;
    }
  }
  ASSERT_GT(secondScan, 0u);
  const Raster plain = PlainDecode(bytes);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(secondScan), {0xFF, 0xFE, 0x00, 0x00});
  ASSERT_EQ(CountJpegScans(bytes), 1);
  ExpectSamePixels(PlainDecode(bytes), plain);

  MemorySource source(bytes);
  JpegImage image(source);
  const GivenRows given = PullRows(image);
  EXPECT_EQ(given.order.size(), static_cast<std::size_t>(plain.Height()));
  EXPECT_EQ(image.RowsGiven(), 0);
  ExpectSamePixels(image.WorkingRaster(), plain);
}

// A source of `size` bytes holding a JPEG and zeros after it, which counts
// what is read.
class JpegThenZeros : public ByteSource {
 public:
  JpegThenZeros(std::vector<std::uint8_t> jpeg, std::uint64_t size)
      : jpeg_(std::move(jpeg)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(void* buffer, std::size_t count) override {
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < got; ++i, ++position_) {
      out[i] = position_ < jpeg_.size() ? jpeg_[position_] : 0;
    }
    read_ += got;
    return got;
  }
  void Skip(std::uint64_t count) override { position_ = std::min(size_, position_ + count); }
  std::uint64_t Position() const override { return position_; }
  ByteBlock ReadRest(std::size_t) override { throw std::logic_error("not read whole"); }
  std::uint64_t BytesRead() const { return read_; }

 private:
  std::vector<std::uint8_t> jpeg_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::uint64_t read_ = 0;
};

TEST(JpegData, AFileIsReadUpToTheEndOfItsImageAndLittleFurther) {
  JpegRecipe recipe = Busy(3);
  recipe.progressive = true;
  const std::vector<std::uint8_t> jpeg = MakeJpeg(recipe);
  // As a 20 GB file whose image ends in its first kilobytes.
  JpegThenZeros huge(jpeg, std::uint64_t{20} << 30);
  const JpegData data = ReadJpegData(huge);
  EXPECT_EQ(data.size, jpeg.size());
  EXPECT_EQ(data.scans, CountJpegScans(jpeg));
  EXPECT_LE(huge.BytesRead(), std::uint64_t{1} << 20);

  // Without an end, the whole file is the data.
  std::vector<std::uint8_t> cut = jpeg;
  cut.resize(cut.size() - 2);
  JpegThenZeros endless(cut, 3 << 20);
  EXPECT_EQ(ReadJpegData(endless).size, std::size_t{3} << 20);
  EXPECT_EQ(endless.BytesRead(), std::uint64_t{3} << 20);
}

TEST(JpegMultiScan, CountsTheScansOfAFile) {
  JpegRecipe baseline = Busy(3);
  JpegRecipe progressive = Busy(3);
  progressive.progressive = true;
  JpegRecipe grey = Busy(1);
  grey.progressive = true;
  JpegRecipe restarts = Busy(3);
  restarts.restartRows = 1;
  const std::vector<std::uint8_t> whole = MakeJpeg(progressive);
  std::vector<std::uint8_t> overlong = MakeJpeg(baseline);
  overlong.resize(overlong.size() - 2);  // no end marker: a comment runs past the end instead
  overlong.insert(overlong.end(), {0xFF, 0xFE, 0x40, 0x00, 'x'});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int scans;
  };
  const Case cases[] = {
      {"baseline", MakeJpeg(baseline), 1},
      {"baseline with restart markers", MakeJpeg(restarts), 1},
      {"progressive colour", whole, 10},
      {"progressive grey", MakeJpeg(grey), 6},
      {"cut in the fourth scan", CutInScan(whole, 4), 4},
      {"a segment longer than the file", overlong, 1},
      {"no start of image", {0x89, 'P', 'N', 'G'}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountJpegScans(c.bytes), c.scans) << c.name;
}

}  // namespace
}  // namespace tolvane
