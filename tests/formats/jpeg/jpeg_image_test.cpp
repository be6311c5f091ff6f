/*
 * Exercises JpegImage end to end: fixture bytes from MakeJpeg, MakeJpegHeader or suite files are
 * wrapped in a source, the JpegImage constructor reads the header, and ReadWholeImage decodes to a
 * Raster. Header faults must throw from the constructor, while conversion, arithmetic-coding and
 * empty-input faults throw only at decode, each with the numbered message from SixBMessageCode.
 * Colour decodes to Bits24, greyscale and palette mode to Bits8, and CMYK or YCCK to Bits32.
 * Memory tests set a ScopedMemoryBudget first, so the decode is weighed against it before anything
 * is reserved.
 */
#include "formats/jpeg/jpeg_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "formats/jpeg/jpeg_errors.h"
#include "support/error.h"
#include "support/files.h"
#include "support/memory_budget.h"
#include "support/messages.h"
#include "tests/formats/jpeg/jpeg_fixtures.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::MessageOf;

using testing::CutInScan;
using testing::JpegHeaderSpec;
using testing::JpegRecipe;
using testing::MakeJpeg;
using testing::MakeJpegHeader;
using testing::TempDir;
using testing::WriteFile;

// Any header or decode failure propagates to the calling test as an exception; paletteMode
// defaults to off.
Raster Decode(const std::vector<std::uint8_t>& bytes, bool paletteMode = false) {
  MemorySource source(bytes);
  JpegImage image(source, {.paletteMode = paletteMode});
  return ReadWholeImage(image);
}

// Channels are ints, not bytes, so EXPECT_NEAR differences can go negative.
struct Bgr {
  int blue, green, red;
};

// Goes through ReadRowBgrx at four bytes per pixel, so one helper reads Bits8, Bits24 and Bits32
// rasters alike; x must be below the raster width.
Bgr PixelAt(const Raster& raster, int x, int y) {
  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(raster.Width()));
  ReadRowBgrx(raster, y, line.data());
  return {line[4 * x], line[4 * x + 1], line[4 * x + 2]};
}

// Checks each channel on its own, so a failure names the channel and the place.
void ExpectNear(Bgr actual, Bgr expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.blue, expected.blue, tolerance) << where;
  EXPECT_NEAR(actual.green, expected.green, tolerance) << where;
  EXPECT_NEAR(actual.red, expected.red, tolerance) << where;
}

// The lambda captures samples by value, so the recipe outlives the argument; there is one sample
// per component, and every pixel gets the same values.
JpegRecipe Flat(int components, std::vector<std::uint8_t> samples, int size = 16) {
  JpegRecipe recipe;
  recipe.width = recipe.height = size;
  recipe.components = components;
  recipe.pixel = [samples](int, int, std::uint8_t* out) {
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i];
  };
  return recipe;
}

// A small picture: red top half, blue bottom half, a green square in the middle.
JpegRecipe Picture(int width = 64, int height = 48) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  // Samples are written red, green, blue. At the default 64 x 48 the square spans x 16..47 and y
  // 12..35, and outside it rows above y 24 are red and the rest blue.
  recipe.pixel = [width, height](int x, int y, std::uint8_t* out) {
    const bool square =
        x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
    out[0] = square ? 0 : (y < height / 2 ? 255 : 0);
    out[1] = square ? 255 : 0;
    out[2] = square ? 0 : (y < height / 2 ? 0 : 255);
  };
  return recipe;
}

// The size is known from construction alone. The three probes fall in the red half, the blue half
// and the green square (x 1000..2999, y 750..2249 at 4000 x 3000).
TEST(JpegImage, ReportsTheHeaderSizeBeforeDecodingAndDecodesColourToBits24) {
  const std::vector<std::uint8_t> bytes = MakeJpeg(Picture(4000, 3000));
  MemorySource source(bytes);
  JpegImage image(source);
  EXPECT_EQ(image.Width(), 4000);
  EXPECT_EQ(image.Height(), 3000);

  const Raster raster = ReadWholeImage(image);
  EXPECT_EQ(raster.Format(), RasterFormat::Bits24);
  EXPECT_EQ(raster.Width(), 4000);
  EXPECT_EQ(raster.Height(), 3000);
  EXPECT_EQ(raster.GetRowOrder(), RowOrder::BottomUp);
  EXPECT_EQ(raster.Alpha(), AlphaMode::None);
  EXPECT_FALSE(raster.Transparent());
  ExpectNear(PixelAt(raster, 10, 10), {0, 0, 255}, 2, "top is red");
  ExpectNear(PixelAt(raster, 10, 2990), {255, 0, 0}, 2, "bottom is blue");
  ExpectNear(PixelAt(raster, 2000, 1500), {0, 255, 0}, 2, "middle is green");
}

TEST(JpegImage, MatchesTheReferenceDecodeOfTheBaselineAndProgressiveSuiteImages) {
  const auto dir = testing::TestDataDir();
  // The test is skipped when no test data directory is configured.
  if (dir.empty()) GTEST_SKIP() << "peer suites absent";
  // testorig.ppm is libjpeg's own decode of testorig.jpg with its integer
  // transform; the floating-point one differs by a level or two, and the
  // progressive copy of the picture a little more.
  const std::vector<std::uint8_t> ppm = testing::ReadFile((dir / "jpeg" / "testorig.ppm").string());
  std::size_t offset = 0;
  int fields[3] = {};
  // Each pass skips separators, then reads one decimal field, giving width, height and maximum
  // value.
  offset = 2;  // past "P6"
  for (int& field : fields) {
    while (ppm[offset] < '0' || ppm[offset] > '9') ++offset;
    while (ppm[offset] >= '0' && ppm[offset] <= '9') field = field * 10 + (ppm[offset++] - '0');
  }
  // Pixel data is taken as the last width x height x 3 bytes of the file, so the whitespace after
  // the maximum value need not be located; this assumes one byte per sample.
  offset =
      ppm.size() - static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]) * 3;
  for (const char* name : {"testorig.jpg", "testimgint.jpg"}) {
    const Raster raster = Decode(testing::ReadFile((dir / "jpeg" / name).string()));
    ASSERT_EQ(raster.Width(), fields[0]) << name;
    ASSERT_EQ(raster.Height(), fields[1]) << name;
    int worst = 0;
    long total = 0;
    for (int y = 0; y < raster.Height(); ++y) {
      const auto row = raster.Row(y);
      for (int x = 0; x < raster.Width() * 3; x += 3) {
        const std::size_t at = offset + (static_cast<std::size_t>(y) * raster.Width() * 3 + x);
        for (int c = 0; c < 3; ++c) {
          // Raster rows hold blue, green, red while the PPM holds red, green, blue, hence at + 2 -
          // c.
          const int difference = std::abs(row[x + c] - ppm[at + 2 - c]);
          worst = std::max(worst, difference);
          total += difference;
        }
      }
    }
    // The mean absolute difference per sample must stay under one level for both files. The
    // worst-case bound of 8 applies only to testorig.jpg.
    EXPECT_LT(static_cast<double>(total) / (raster.Width() * raster.Height() * 3), 1.0) << name;
    if (std::string(name) == "testorig.jpg") {
      EXPECT_LE(worst, 8) << name;
    }
  }
}

TEST(JpegImage, GreyscaleBecomesBits8WithThe236LevelGreyPalette) {
  const Raster raster = Decode(MakeJpeg(Flat(1, {128}, 32)));
  ASSERT_EQ(raster.Format(), RasterFormat::Bits8);
  ASSERT_EQ(raster.Palette().size(), 236u);
  for (int j = 0; j < 236; ++j) {
    // Entry j is 255 x j / 235 rounded: j = 117 gives 29952 / 235 = 127, j = 118 gives 30207 / 235
    // = 128, and j = 235 gives 255. The fourth field is 0.
    const auto value = static_cast<std::uint8_t>((255 * j + 117) / 235);
    EXPECT_EQ(raster.Palette()[j], (PaletteEntry{value, value, value, 0})) << j;
  }
  // libjpeg's quantiser puts 128 on the level below (127, index 117); its
  // dithering carries the difference on, so a flat area settles on index 118
  // (128) after the first row, with a stray 117 now and then.
  std::map<int, int> counts;
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) ++counts[raster.Row(y)[x]];
  }
  // Exactly two indices may appear, 118 must cover over 819 of the 1024 pixels, and together they
  // cover all of them.
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_GT(counts[118], 32 * 32 * 8 / 10);
  EXPECT_EQ(counts[117] + counts[118], 32 * 32);
}

// Level 6 lies between entry 5 ((1275 + 117) / 235 = 5) and entry 6 ((1530 + 117) / 235 = 7), so
// only those two indices may appear.
TEST(JpegImage, GreyWithoutAPaletteEntryIsDitheredBetweenItsNeighbours) {
  const Raster raster = Decode(MakeJpeg(Flat(1, {6}, 32)));
  std::set<int> indices;
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) indices.insert(raster.Row(y)[x]);
  }
  EXPECT_EQ(indices, (std::set<int>{5, 6}));
}

// storeAsRgb has the fixture write the picture without the YCbCr transform. Point (5, 5) lies in
// the red half and (5, 40) in the blue half, both left of the square.
TEST(JpegImage, AdobeRgbShowsTheSameColoursAsYcbcr) {
  JpegRecipe rgb = Picture();
  rgb.storeAsRgb = true;
  const Raster fromRgb = Decode(MakeJpeg(rgb));
  const Raster fromYcc = Decode(MakeJpeg(Picture()));
  ASSERT_EQ(fromRgb.Format(), RasterFormat::Bits24);
  ExpectNear(PixelAt(fromRgb, 5, 5), {0, 0, 255}, 1, "red stays red");
  ExpectNear(PixelAt(fromRgb, 5, 5), PixelAt(fromYcc, 5, 5), 3, "as from YCbCr");
  ExpectNear(PixelAt(fromRgb, 5, 40), PixelAt(fromYcc, 5, 40), 3, "as from YCbCr");
}

TEST(JpegImage, CmykAndYcckBecomeBits32ReadTheAdobeWay) {
  struct Case {
    std::vector<std::uint8_t> cmyk;
    Bgr expected;
  };
  // Samples are stored inverted, 255 meaning no ink, and each channel is its ink sample times K
  // over 255: blue from the third sample, green from the second, red from the first. For the last
  // case that is 50 x 128 / 255 = 25.09, 100 x 128 / 255 = 50.19 and 200 x 128 / 255 = 100.39,
  // truncated.
  const Case cases[] = {
      {{255, 255, 255, 255}, {255, 255, 255}},  // no ink: white
      {{255, 255, 255, 0}, {0, 0, 0}},          // K = 0: black
      {{0, 255, 255, 255}, {255, 255, 0}},      // C = 0: cyan
      {{200, 100, 50, 128}, {25, 50, 100}},     // c x k div 255, truncated
  };
  for (bool ycck : {false, true}) {
    for (const Case& c : cases) {
      JpegRecipe recipe = Flat(4, c.cmyk);
      recipe.storeAsYcck = ycck;
      const Raster raster = Decode(MakeJpeg(recipe));
      ASSERT_EQ(raster.Format(), RasterFormat::Bits32);
      EXPECT_EQ(raster.Alpha(), AlphaMode::None);
      const std::string where = std::string(ycck ? "YCCK " : "CMYK ") + std::to_string(c.cmyk[0]) +
                                "," + std::to_string(c.cmyk[3]);
      // Plain CMYK must be exact; YCCK passes through a lossy colour transform, so it is allowed
      // 2.
      ExpectNear(PixelAt(raster, 7, 7), c.expected, ycck ? 2 : 0, where);
      // Alpha reports None, yet the fourth byte of every pixel must still be 255.
      for (int y = 0; y < raster.Height(); ++y) {
        for (int x = 0; x < raster.Width(); ++x) ASSERT_EQ(raster.Row(y)[4 * x + 3], 255) << where;
      }
    }
  }
}

// At equal quality, the progressive and baseline decodes must agree within 2 on a 7-pixel grid.
TEST(JpegImage, ProgressiveDecodesAllItsScans) {
  JpegRecipe progressive = Picture();
  progressive.progressive = true;
  progressive.quality = 90;
  JpegRecipe baseline = Picture();
  baseline.quality = 90;
  const Raster a = Decode(MakeJpeg(progressive));
  const Raster b = Decode(MakeJpeg(baseline));
  ASSERT_EQ(a.Format(), RasterFormat::Bits24);
  for (int y = 0; y < a.Height(); y += 7) {
    for (int x = 0; x < a.Width(); x += 7) ExpectNear(PixelAt(a, x, y), PixelAt(b, x, y), 2, "");
  }
}

TEST(JpegImage, ACutOffScanDecodesWithoutErrorAndASequentialOneEndsMidGrey) {
  JpegRecipe recipe = Picture(64, 64);
  recipe.quality = 90;
  // Cut halfway through the entropy-coded data of the longest scan.
  const std::vector<std::uint8_t> cut = CutInScan(MakeJpeg(recipe), 0);
  const Raster raster = Decode(cut);
  ASSERT_EQ(raster.Height(), 64);
  // Point (3, 3) lies in the red top rows, which were decoded before the cut.
  ExpectNear(PixelAt(raster, 3, 3), {0, 0, 255}, 3, "the part that arrived");
  for (int x = 0; x < 64; ++x) {
    // The bottom row lies past the cut and must be exactly 128 in all three channels.
    ExpectNear(PixelAt(raster, x, 63), {128, 128, 128}, 0, "the missing part");
  }

  // The progressive copy is cut the same way and only has to decode without throwing; its pixels
  // are not checked.
  recipe.progressive = true;
  const Raster partial = Decode(CutInScan(MakeJpeg(recipe), 0));
  EXPECT_EQ(partial.Width(), 64);
}

TEST(JpegImage, PaletteModeQuantisesToAtMost236Colours) {
  JpegRecipe photo;
  photo.width = 96;
  photo.height = 64;
  photo.quality = 85;
  // The gradients give far more colours than the palette can hold, so quantisation must both pick
  // many entries and stop at 236.
  photo.pixel = [](int x, int y, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(x * 2);
    out[1] = static_cast<std::uint8_t>(y * 3);
    out[2] = static_cast<std::uint8_t>((x + y) % 256);
  };
  const Raster colour = Decode(MakeJpeg(photo), true);
  ASSERT_EQ(colour.Format(), RasterFormat::Bits8);
  EXPECT_GT(colour.Palette().size(), 16u);
  EXPECT_LE(colour.Palette().size(), 236u);

  // A CMYK file's map holds inks; its entries are converted like pixels.
  const Raster cmyk = Decode(MakeJpeg(Flat(4, {255, 255, 255, 255})), true);
  ASSERT_EQ(cmyk.Format(), RasterFormat::Bits8);
  // Stored samples of 255 mean no ink, so the single palette entry must come out exactly white.
  ExpectNear(PixelAt(cmyk, 4, 4), {255, 255, 255}, 0, "white");
}

// An empty source still constructs and reports 0 x 0. Code 42 comes only from ReadWholeImage, and
// since it throws before the assignment, target keeps its 3 x 2 size.
TEST(JpegImage, AnEmptyFileLoadsAsZeroByZeroAndFailsWithCode42WhenDecoded) {
  MemorySource source({});
  JpegImage image(source);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  Raster target;
  target.SetSize(3, 2);
  EXPECT_EQ(MessageOf([&] { target = ReadWholeImage(image); }), "JPEG エラー #42");
  EXPECT_EQ(target.Width(), 3);
}

// Every case here must throw already in the JpegImage constructor.
TEST(JpegImage, LoadingFailsWithTheSixBCodeOfTheFault) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  // Builds a header from a default JpegHeaderSpec with one field changed by the given lambda.
  auto header = [](auto change) {
    JpegHeaderSpec recipe;
    change(recipe);
    return MakeJpegHeader(recipe);
  };
  // This PNG signature and the start of a chunk length have no JPEG start-of-image marker, hence
  // code 53.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const Case cases[] = {
      {"not a JPEG (a PNG)", png, 53},
      {"only the start of image", {0xFF, 0xD8}, 51},
      {"frame header, no scan", header([](JpegHeaderSpec& s) { s.withScan = false; }), 59},
      {"12-bit samples", header([](JpegHeaderSpec& s) { s.precision = 12; }), 15},
      {"sampling factor 5", header([](JpegHeaderSpec& s) { s.sampling = 0x51; }), 18},
      {"eleven components", header([](JpegHeaderSpec& s) { s.components = 11; }), 26},
      {"wider than 65500", header([](JpegHeaderSpec& s) { s.width = 65501; }), 41},
      {"higher than 65500", header([](JpegHeaderSpec& s) { s.height = 65501; }), 41},
      {"lossless (SOF3)", header([](JpegHeaderSpec& s) { s.frameMarker = 0xC3; }), 60},
      {"hierarchical (SOF5)", header([](JpegHeaderSpec& s) { s.frameMarker = 0xC5; }), 60},
      {"reserved (C8)", header([](JpegHeaderSpec& s) { s.frameMarker = 0xC8; }), 60},
      {"arithmetic lossless (SOF11)", header([](JpegHeaderSpec& s) { s.frameMarker = 0xCB; }), 60},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    EXPECT_EQ(MessageOf([&] { JpegImage image(source); }), messages::JpegError(c.code)) << c.what;
  }
}

// These component counts pass header parsing, where the width reads as the spec's 8. They fail at
// decode with 27, the code the table below gives JERR_CONVERSION_NOTIMPL.
TEST(JpegImage, FilesLibjpegWouldPassThroughUnconvertedAreRefusedWhenDecoded) {
  for (int components : {2, 5, 10}) {
    JpegHeaderSpec recipe;
    recipe.components = components;
    const std::vector<std::uint8_t> bytes = MakeJpegHeader(recipe);
    MemorySource source(bytes);
    JpegImage image(source);
    EXPECT_EQ(image.Width(), 8);
    EXPECT_EQ(MessageOf([&] { ReadWholeImage(image); }), "JPEG エラー #27") << components;
  }
}

TEST(JpegImage, SuiteFilesOfUnsupportedKindsFailWithTheirCodes) {
  const auto dir = testing::TestDataDir();
  if (dir.empty()) GTEST_SKIP() << "peer suites absent";
  // The 12-bit file fails in the constructor. The arithmetic-coded one loads its 227 x 149 header
  // but fails at decode with code 1.
  InputFile twelveBitFile((dir / "jpeg" / "monkey12.jpg").string());
  EXPECT_EQ(MessageOf([&] { JpegImage twelveBit(twelveBitFile); }), "JPEG エラー #15");

  // libjpeg-turbo could decode it; the program refuses as 6b did.
  InputFile arithmeticFile((dir / "jpeg" / "testimgari.jpg").string());
  JpegImage arithmetic(arithmeticFile);
  EXPECT_EQ(arithmetic.Width(), 227);
  EXPECT_EQ(arithmetic.Height(), 149);
  EXPECT_EQ(MessageOf([&] { ReadWholeImage(arithmetic); }), "JPEG エラー #1");
}

// A frame header claiming 65500 x 65500 in front of a few bytes of data: the
// pixels are legally there (a sequential image decodes as grey from the cut
// on), but they take far more than the budget, and the decode fails before
// any of it is reserved. A progressive frame fails in libjpeg's coefficient
// buffer, a sequential one in the raster's store.
TEST(JpegImage, AHostileSizeInTheFrameHeaderFailsWithinTheMemoryBudget) {
  // The budget is 1 GiB, while 65500 x 65500 x 3 bytes is about 12.9 GB; SetFrameSize changes only
  // the size in the header.
  const ScopedMemoryBudget budget(std::uint64_t{1} << 30);
  for (const bool progressive : {true, false}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    JpegRecipe recipe = Flat(3, {10, 20, 30});
    recipe.progressive = progressive;
    std::vector<std::uint8_t> bytes = MakeJpeg(recipe);
    testing::SetFrameSize(bytes, 65500, 65500);
    MemorySource source(bytes);
    JpegImage image(source);
    ASSERT_EQ(image.Width(), 65500);
    Raster target;
    EXPECT_EQ(MessageOf([&] { target = ReadWholeImage(image); }),
              progressive ? messages::kOutOfMemory : messages::kSystemResourcesLow);
    // The throw comes before the assignment, so target stays empty.
    EXPECT_TRUE(target.Empty());
  }
}

// A 512 x 512 progressive colour image needs 786,432 bytes of raster and, at
// libjpeg's default 2 x 2 luma sampling, as many for its coefficients
// ((64 x 64 + 2 x 32 x 32) blocks of 128 bytes). The two are weighed together
// against what the conversion has left beside the file's bytes, from the
// header: one byte short and the decode is refused though either alone fits,
// with the message of the raster's store, which would be made second.
TEST(JpegImage, AProgressiveImageNeedsRoomForItsCoefficientsBesideItsRaster) {
  JpegRecipe recipe = Flat(3, {10, 20, 30}, 512);
  recipe.progressive = true;
  const std::vector<std::uint8_t> bytes = MakeJpeg(recipe);
  // Raster and coefficients take 786,432 bytes each, plus the file's own bytes. At needed - 1 the
  // decode is refused; at needed all 512 rows decode.
  const std::uint64_t needed = 2 * 786'432 + bytes.size();
  for (const std::uint64_t limit : {needed - 1, needed}) {
    SCOPED_TRACE(limit);
    const ScopedMemoryBudget scoped(limit);
    const ConversionBudget budget;
    MemorySource source(bytes);
    JpegImage image(source);
    Raster target;
    if (limit < needed) {
      EXPECT_EQ(MessageOf([&] { target = ReadWholeImage(image); }),
                messages::kSystemResourcesLow);
      EXPECT_TRUE(target.Empty());
    } else {
      target = ReadWholeImage(image);
      EXPECT_EQ(target.Height(), 512);
    }
  }
}

// libjpeg runs out of work memory in two ways: a whole-image buffer past its
// limit finds no backing store, and an allocation fails.
TEST(JpegImage, ExhaustedWorkMemoryIsTheOutOfMemoryMessage) {
  // Both exhaustion codes share kOutOfMemory, while other codes such as JERR_NO_SOI keep their
  // numbered message, here 53.
  for (const int code : {JERR_NO_BACKING_STORE, JERR_OUT_OF_MEMORY}) {
    EXPECT_EQ(MessageOf([&] { ThrowJpegFailure(code); }), messages::kOutOfMemory) << code;
  }
  EXPECT_EQ(MessageOf([] { ThrowJpegFailure(JERR_NO_SOI); }), "JPEG エラー #53");
}

// The numbers shown to users are these fixed codes, independent of the libjpeg enum values they
// map from.
TEST(JpegImage, ErrorCodesAreNumberedAsInRelease6b) {
  EXPECT_EQ(SixBMessageCode(JERR_ARITH_NOTIMPL), 1);
  EXPECT_EQ(SixBMessageCode(JERR_BAD_PRECISION), 15);
  EXPECT_EQ(SixBMessageCode(JERR_BAD_SAMPLING), 18);
  EXPECT_EQ(SixBMessageCode(JERR_COMPONENT_COUNT), 26);
  EXPECT_EQ(SixBMessageCode(JERR_CONVERSION_NOTIMPL), 27);
  EXPECT_EQ(SixBMessageCode(JERR_IMAGE_TOO_BIG), 41);
  EXPECT_EQ(SixBMessageCode(JERR_INPUT_EMPTY), 42);
  EXPECT_EQ(SixBMessageCode(JERR_NO_IMAGE), 51);
  EXPECT_EQ(SixBMessageCode(JERR_NO_SOI), 53);
  EXPECT_EQ(SixBMessageCode(JERR_SOF_NO_SOS), 59);
  EXPECT_EQ(SixBMessageCode(JERR_SOF_UNSUPPORTED), 60);
  EXPECT_EQ(SixBMessageCode(JWRN_JPEG_EOF), 120);
  EXPECT_EQ(SixBMessageCode(JWRN_TOO_MUCH_DATA), 123);
}

}  // namespace
}  // namespace tolvane
