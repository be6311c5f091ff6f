/*
 * Checks what Raster promises: the empty default, how width, height and format set up the store,
 * row access in either row order, copies sharing one store until one of them changes, conversion
 * between straight and premultiplied alpha, how CreateStore classifies a layout, the memory
 * budget, format changes, and reading packed, bit-field and palette stores as BGRX bytes. Layout
 * builds the StoreLayout that each CreateStore call takes. Bgrx reads one row back through
 * ReadRowBgrx. ExpectError checks the exact message of a thrown Error. The alpha tests write
 * pixels through MutableRow before the call that converts them, so the order of those calls
 * matters.
 */
#include "raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/memory_budget.h"
#include "support/messages.h"

namespace tolvane {
namespace {

// Only the fields the tests vary are set. Masks are absent and rows bottom-up by default, the same
// order a new Raster reports, and the palette is left at its default.
StoreLayout Layout(int width, int height, int bits, std::optional<BitMasks> masks = std::nullopt,
                   RowOrder order = RowOrder::BottomUp) {
  StoreLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerPixel = bits;
  layout.masks = masks;
  layout.rowOrder = order;
  return layout;
}

// ReadRowBgrx gives 4 bytes per pixel whatever the store's format, so the buffer is 4 * width
// bytes; a raster 0 wide gives an empty vector.
std::vector<std::uint8_t> Bgrx(const Raster& raster, int y) {
  std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(raster.Width()));
  ReadRowBgrx(raster, y, out.data());
  return out;
}

// Passes only if f throws Error with exactly this message. If f returns normally the failure is
// recorded and the test goes on; any other exception type leaves this function and fails the test.
template <typename F>
void ExpectError(F&& f, std::string_view message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), std::string(message));
  }
}

TEST(Raster, NewRasterIsEmptyDeviceWithDefaults) {
  const Raster r;
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  EXPECT_TRUE(r.Empty());
  EXPECT_TRUE(r.Store().empty());
  EXPECT_EQ(r.Format(), RasterFormat::Device);
  EXPECT_EQ(r.BitsPerPixel(), 32);
  EXPECT_TRUE(r.Palette().empty());
  EXPECT_EQ(r.Alpha(), AlphaMode::None);
  EXPECT_FALSE(r.Transparent());
  EXPECT_FALSE(r.Os2Header());
  EXPECT_EQ(r.GetRowOrder(), RowOrder::BottomUp);
}

// Width and height are kept separately, and a store is made only once both are above zero.
TEST(Raster, ZeroSideKeepsItsNumbersWithoutStore) {
  Raster r;
  r.SetWidth(2047);
  r.SetHeight(0);
  EXPECT_EQ(r.Width(), 2047);
  EXPECT_EQ(r.Height(), 0);
  EXPECT_TRUE(r.Empty());
  r.SetHeight(3);
  EXPECT_FALSE(r.Empty());
  // A Device pixel takes 4 bytes, so 3 rows of 2047 pixels need 24,564 bytes, with no padding
  // between rows.
  EXPECT_EQ(r.Store().size(), 2047u * 4u * 3u);
  r.SetWidth(0);
  EXPECT_TRUE(r.Empty());
  EXPECT_EQ(r.Height(), 3);
  // Rows of a raster 0 wide exist but hold no bytes.
  EXPECT_TRUE(r.Row(2).empty());
}

TEST(Raster, NewSizeIsWhiteDevice) {
  Raster r;
  r.SetWidth(5);
  r.SetHeight(3);
  EXPECT_EQ(r.Format(), RasterFormat::Device);
  // 5 Device pixels of 4 bytes each make a 20-byte row; only the three colour bytes of each pixel
  // are checked.
  EXPECT_EQ(r.RowBytes(), 20u);
  ASSERT_EQ(r.Store().size(), 60u);
  for (int y = 0; y < 3; ++y) {
    const auto row = r.Row(y);
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(row[4 * x], 0xFF);
      EXPECT_EQ(row[4 * x + 1], 0xFF);
      EXPECT_EQ(row[4 * x + 2], 0xFF);
    }
  }
}

// SetSizeToOverwrite drops the old pixels: the 7 written before is gone, and every byte of the new
// 5 x 4 Bits24 store is 0, where the new pixels of SetSize are 0xFF. A 24-bit row of 5 pixels is
// 15 bytes, rounded up to 16.
TEST(Raster, SizeToOverwriteKeepsTheFormatAndLeavesTheStoreZero) {
  Raster r;
  r.CreateStore(Layout(3, 2, 24));
  r.MutableRow(0)[0] = 7;
  r.SetSizeToOverwrite(5, 4);
  EXPECT_EQ(r.Format(), RasterFormat::Bits24);
  EXPECT_EQ(r.Width(), 5);
  EXPECT_EQ(r.Height(), 4);
  ASSERT_EQ(r.Store().size(), 4 * r.RowBytes());
  EXPECT_TRUE(
      std::all_of(r.Store().begin(), r.Store().end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Raster, ResizeKeepsOldPixelsTopLeftAndFillsWhite) {
  Raster r;
  r.CreateStore(Layout(3, 2, 24));
  for (int y = 0; y < 2; ++y) {
    auto row = r.MutableRow(y);
    for (int x = 0; x < 3; ++x) row[3 * x] = static_cast<std::uint8_t>(10 * y + x);
  }
  r.SetSize(4, 3);
  ASSERT_EQ(r.Format(), RasterFormat::Bits24);
  for (int y = 0; y < 3; ++y) {
    const auto row = r.Row(y);
    for (int x = 0; x < 4; ++x) {
      const bool old = y < 2 && x < 3;
      // Only the first byte of each 3-byte pixel is compared: 10 * y + x for the old 3 x 2 area,
      // 0xFF for the new column and row.
      EXPECT_EQ(row[3 * x], old ? 10 * y + x : 0xFF) << x << "," << y;
    }
  }
  // Shrinking a 1-bit store keeps the bits of the surviving pixels only.
  Raster bits;
  // 12 one-bit pixels fill two bytes, with pixels 8 to 11 in the high nibble of the second. After
  // narrowing to 10, pixels 8 and 9 (mask 0xC0) must still be set.
  bits.CreateStore(Layout(12, 1, 1));
  bits.MutableRow(0)[0] = 0xA5;
  bits.MutableRow(0)[1] = 0xF0;
  bits.SetWidth(10);
  EXPECT_EQ(bits.Row(0)[0], 0xA5);
  EXPECT_EQ(bits.Row(0)[1] & 0xC0, 0xC0);
}

TEST(Raster, RowZeroIsTheTopRowWhateverTheOrder) {
  for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    Raster r;
    r.CreateStore(Layout(2, 3, 24, std::nullopt, order));
    r.MutableRow(0)[0] = 0x11;
    const auto store = r.Store();
    // A bottom-up store keeps the top row last in memory, so with 3 rows Row(0) begins 2 *
    // RowBytes() into the store; a top-down one begins at 0.
    const std::size_t topInMemory = order == RowOrder::BottomUp ? 2 * r.RowBytes() : 0;
    EXPECT_EQ(store[topInMemory], 0x11);
    EXPECT_EQ(r.Row(0).data(), store.data() + topInMemory);
  }
}

TEST(Raster, RowAccessOutsideTheRowsFails) {
  Raster r;
  r.SetSize(4, 3);
  for (const int y : {-1, 3, 1000}) {
    // Both the reading and the writing accessor refuse -1, the row count itself and anything
    // beyond it.
    ExpectError([&] { (void)r.Row(y); }, messages::kScanLineOutOfRange);
    ExpectError([&] { (void)r.MutableRow(y); }, messages::kScanLineOutOfRange);
  }
  const Raster empty;
  // A default raster has height 0, so even row 0 is out of range.
  ExpectError([&] { (void)empty.Row(0); }, messages::kScanLineOutOfRange);
}

TEST(Raster, CopiesShareTheStoreUntilOneChanges) {
  Raster a;
  a.SetSize(3, 2);
  Raster b = a;
  // A copy points at the same bytes until one side writes through MutableRow.
  EXPECT_EQ(a.Store().data(), b.Store().data());
  b.MutableRow(1)[0] = 7;
  EXPECT_NE(a.Store().data(), b.Store().data());
  EXPECT_EQ(a.Row(1)[0], 0xFF);
  EXPECT_EQ(b.Row(1)[0], 7);

  // Every kind of change detaches: size, format and alpha mode too.
  Raster c = a;
  // c turns white Device pixels into Bits32 and sets the first pixel's fourth byte to 128; d then
  // premultiplies its copy, so d's first blue byte becomes 255 * 128 / 255 = 128 while c keeps
  // 255.
  c.SetFormat(RasterFormat::Bits32);
  c.MutableRow(0)[3] = 128;
  Raster d = c;
  d.SetAlphaMode(AlphaMode::Defined);
  EXPECT_EQ(c.Row(0)[0], 0xFF);
  EXPECT_EQ(d.Row(0)[0], 128);
  Raster e = a;
  e.SetSize(1, 1);
  EXPECT_EQ(a.Width(), 3);
  // a is still 3 x 2 Device pixels of 4 bytes: 24 bytes.
  EXPECT_EQ(a.Store().size(), 24u);

  // Assignment carries every field.
  Raster f;
  f.CreateStore(Layout(2, 2, 8, std::nullopt, RowOrder::TopDown));
  f.SetPalette({PaletteEntry{1, 2, 3, 0}});
  f.SetTransparent(true);
  f.SetTransparentColor(Rgb{9, 8, 7});
  f.SetOs2Header(true);
  Raster g;
  g = f;
  EXPECT_EQ(g.Format(), RasterFormat::Bits8);
  EXPECT_EQ(g.Palette(), f.Palette());
  EXPECT_EQ(g.GetRowOrder(), RowOrder::TopDown);
  EXPECT_TRUE(g.Transparent());
  EXPECT_EQ(g.TransparentColor(), (Rgb{9, 8, 7}));
  EXPECT_TRUE(g.Os2Header());
}

// (colour, alpha) -> premultiplied value, and (premultiplied, alpha) -> straight.
struct AlphaCase {
  int color;
  int alpha;
  int expected;
};

// Each case expects color * alpha / 255 rounded to nearest: 1 * 128 / 255 = 0.502 gives 1, 1 * 127
// / 255 = 0.498 gives 0, 254 * 128 / 255 = 127.498 gives 127. Byte 2 is the red channel; the alpha
// byte itself must stay unchanged.
TEST(Raster, PremultiplyRoundsToNearest) {
  const AlphaCase cases[] = {
      {255, 128, 128}, {1, 128, 1}, {1, 127, 0}, {100, 51, 20}, {200, 255, 200},
      {200, 0, 0},     {3, 85, 1},  {128, 2, 1}, {127, 2, 1},   {254, 128, 127},
  };
  for (const AlphaCase& c : cases) {
    Raster r;
    r.CreateStore(Layout(1, 1, 32));
    auto px = r.MutableRow(0);
    px[0] = px[1] = px[2] = static_cast<std::uint8_t>(c.color);
    px[3] = static_cast<std::uint8_t>(c.alpha);
    r.SetAlphaMode(AlphaMode::Defined);
    EXPECT_EQ(r.Row(0)[2], c.expected) << c.color << " x " << c.alpha;
    EXPECT_EQ(r.Row(0)[3], c.alpha);
  }
}

// Each case expects color * 255 / alpha rounded to nearest: 20 * 255 / 51 = 100 exactly, 64 * 255
// / 128 = 127.5 gives 128, and alpha 0 gives 0 whatever the colour.
TEST(Raster, UnpremultiplyRoundsHalvesAwayFromZeroAndZeroWithoutAlpha) {
  const AlphaCase cases[] = {
      {1, 2, 128},  // 127.5
      {1, 102, 3},  // 2.5
      {1, 3, 85},    {128, 128, 255}, {64, 128, 128},
      {10, 0, 0},    {0, 0, 0},       {200, 100, 255},  // beyond 255 is clamped
      {20, 51, 100},
  };
  for (const AlphaCase& c : cases) {
    Raster r;
    r.CreateStore(Layout(1, 1, 32));
    r.SetAlphaMode(AlphaMode::Premultiplied);  // an empty-valued store: nothing to see yet
    auto px = r.MutableRow(0);
    px[0] = px[1] = px[2] = static_cast<std::uint8_t>(c.color);
    px[3] = static_cast<std::uint8_t>(c.alpha);
    // Leaving Premultiplied for None is the step that divides the stored colours by their alpha.
    r.SetAlphaMode(AlphaMode::None);
    EXPECT_EQ(r.Row(0)[0], c.expected) << c.color << " / " << c.alpha;
  }
}

TEST(Raster, AlphaModeRoundTripAndUntouchedCases) {
  Raster r;
  r.CreateStore(Layout(2, 1, 32));
  auto px = r.MutableRow(0);
  const std::uint8_t straight[8] = {255, 128, 0, 128, 90, 60, 30, 255};
  std::copy(straight, straight + 8, px.begin());
  // Pixel 0 is blue 255, green 128, red 0 at alpha 128, so it is held as 128, 64, 0; pixel 1 has
  // alpha 255 and keeps its colours.
  r.SetAlphaMode(AlphaMode::Defined);
  EXPECT_EQ(r.Row(0)[0], 128);
  EXPECT_EQ(r.Row(0)[1], 64);
  r.SetAlphaMode(AlphaMode::Premultiplied);  // between alpha modes the pixels stay
  EXPECT_EQ(r.Row(0)[0], 128);
  // Dividing back gives 128 * 255 / 128 = 255 and 64 * 255 / 128 = 127.5, rounded to 128, so this
  // pixel returns exactly to its straight values.
  r.SetAlphaMode(AlphaMode::None);
  const auto back = r.Row(0);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 128);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 4, back.end()),
            std::vector<std::uint8_t>(straight + 4, straight + 8));

  // Stores without a fourth byte are not touched; the mode is still recorded.
  Raster rgb;
  rgb.CreateStore(Layout(1, 1, 24));
  rgb.MutableRow(0)[0] = 200;
  rgb.SetAlphaMode(AlphaMode::Defined);
  EXPECT_EQ(rgb.Alpha(), AlphaMode::Defined);
  EXPECT_EQ(rgb.Row(0)[0], 200);
}

// The bit depth and masks given to CreateStore, the format expected from them, and the masks the
// raster should then hold; no stored masks means HasMasks() is false.
struct ClassCase {
  int bits;
  std::optional<BitMasks> masks;
  RasterFormat format;
  std::optional<BitMasks> storedMasks;
};

// As the cases show: 24 bits ignore masks; 16 bits without masks are Bits15; 16-bit masks with a
// 6-bit green are Bits16 and others are Custom; a zero red mask gives Bits16 with 5-6-5 masks; 32
// bits with masks, even all-zero ones, are Custom; 2 bits are Custom.
TEST(Raster, CreateStoreClassifiesTheLayout) {
  const ClassCase cases[] = {
      {1, std::nullopt, RasterFormat::Bits1, std::nullopt},
      {4, std::nullopt, RasterFormat::Bits4, std::nullopt},
      {8, std::nullopt, RasterFormat::Bits8, std::nullopt},
      {24, std::nullopt, RasterFormat::Bits24, std::nullopt},
      {24, BitMasks{0xFF0000, 0xFF00, 0xFF}, RasterFormat::Bits24, std::nullopt},
      {16, std::nullopt, RasterFormat::Bits15, std::nullopt},
      {16, BitMasks{0xF800, 0x07E0, 0x001F}, RasterFormat::Bits16,
       BitMasks{0xF800, 0x07E0, 0x001F}},
      {16, BitMasks{0x7C00, 0x07E0, 0x001F}, RasterFormat::Bits16,
       BitMasks{0x7C00, 0x07E0, 0x001F}},
      {16, BitMasks{0x7C00, 0x03E0, 0x001F}, RasterFormat::Custom,
       BitMasks{0x7C00, 0x03E0, 0x001F}},
      {16, BitMasks{0, 0x03E0, 0x001F}, RasterFormat::Bits16, BitMasks{0xF800, 0x07E0, 0x001F}},
      {32, std::nullopt, RasterFormat::Bits32, std::nullopt},
      {32, BitMasks{0xFF0000, 0xFF00, 0xFF}, RasterFormat::Custom,
       BitMasks{0xFF0000, 0xFF00, 0xFF}},
      {32, BitMasks{0, 0, 0}, RasterFormat::Custom, BitMasks{0xFF0000, 0x00FF00, 0x0000FF}},
      {2, std::nullopt, RasterFormat::Custom, std::nullopt},
  };
  for (const ClassCase& c : cases) {
    Raster r;
    // Transparency is switched on first so the test can show CreateStore clears it and resets the
    // alpha mode.
    r.SetTransparent(true);
    r.CreateStore(Layout(3, 2, c.bits, c.masks));
    EXPECT_EQ(r.Format(), c.format) << c.bits;
    EXPECT_EQ(r.BitsPerPixel(), c.bits);
    EXPECT_EQ(r.HasMasks(), c.storedMasks.has_value()) << c.bits;
    if (c.storedMasks) {
      EXPECT_EQ(r.Masks(), *c.storedMasks) << c.bits;
    }
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, rounded up to 96
    // bits, 12 bytes; 3 pixels of 1 bit still take 4 bytes.
    EXPECT_EQ(r.RowBytes(), (3u * static_cast<unsigned>(c.bits) + 31) / 32 * 4);
    EXPECT_EQ(r.Store().size(), 2 * r.RowBytes());
    EXPECT_FALSE(r.Transparent());
    EXPECT_EQ(r.Alpha(), AlphaMode::None);
  }
  Raster r;
  ExpectError([&] { r.CreateStore(Layout(3, 2, 0)); }, messages::kInvalidPixelFormat);
  // 2^30 x 2^30 pixels of 4 bytes would be 2^62 bytes; after this failure and the zero-depth one,
  // r still has no store.
  ExpectError([&] { r.CreateStore(Layout(1 << 30, 1 << 30, 32)); }, messages::kOutOfMemory);
  EXPECT_TRUE(r.Empty());
}

// With a 1 MiB budget, SetSize past it fails with kSystemResourcesLow while CreateStore past it
// fails with kOutOfMemory; in both cases the raster keeps its old size and store.
TEST(Raster, AStoreAboveTheMemoryBudgetIsRefusedAndOneWithinItIsMade) {
  const std::uint64_t budget = std::uint64_t{1} << 20;
  const ScopedMemoryBudget scoped(budget);
  EXPECT_EQ(MemoryLimit(), budget);

  // 512 x 512 Device pixels take the budget exactly; one row more is 2 KiB above it.
  Raster r;
  // 512 * 512 pixels * 4 bytes is 1,048,576 bytes, exactly the budget.
  r.SetSize(512, 512);
  EXPECT_EQ(r.Store().size(), budget);
  ExpectError([&] { r.SetSize(512, 513); }, messages::kSystemResourcesLow);
  EXPECT_EQ(r.Height(), 512);
  EXPECT_EQ(r.Store().size(), budget);
  ExpectError([&] { r.SetFormat(RasterFormat::Custom); }, messages::kInvalidPixelFormat);

  // 24-bit rows of 1,536 bytes: 682 rows fit, 683 do not.
  Raster independent;
  // 682 rows of 1,536 bytes are 1,047,552 bytes, within the budget, while 683 rows are 1,049,088,
  // beyond it. This store is made while r still holds a full-budget store, so the test expects the
  // budget to be applied to each store alone.
  independent.CreateStore(Layout(512, 682, 24));
  EXPECT_EQ(independent.Height(), 682);
  ExpectError([&] { independent.CreateStore(Layout(512, 683, 24)); }, messages::kOutOfMemory);
  EXPECT_EQ(independent.Height(), 682);
}

TEST(Raster, SetFormatCustomFailsAndKeepsTheRaster) {
  Raster r;
  r.SetSize(2, 2);
  const std::uint8_t* before = r.Store().data();
  // The failed call must neither change the format nor make a new store, so the store's address is
  // compared.
  ExpectError([&] { r.SetFormat(RasterFormat::Custom); }, messages::kInvalidPixelFormat);
  EXPECT_EQ(r.Format(), RasterFormat::Device);
  EXPECT_EQ(r.Store().data(), before);
}

// Starting from white Device pixels, each conversion must leave a store of the size RowBytesFor
// gives, masks only for Bits16, and no more palette entries than the depth can index, capped at
// 256. White is checked for every format except Bits4 and Bits8.
TEST(Raster, SetFormatLeavesAValidStoreOfTheNewLayout) {
  const RasterFormat formats[] = {RasterFormat::Bits1,  RasterFormat::Bits4,  RasterFormat::Bits8,
                                  RasterFormat::Bits15, RasterFormat::Bits16, RasterFormat::Bits24,
                                  RasterFormat::Bits32, RasterFormat::Device};
  for (const RasterFormat format : formats) {
    Raster r;
    r.SetSize(5, 2);
    r.SetFormat(format);
    EXPECT_EQ(r.Format(), format);
    EXPECT_EQ(r.Store().size(), 2 * Raster::RowBytesFor(5, r.BitsPerPixel()));
    EXPECT_EQ(r.HasMasks(), format == RasterFormat::Bits16);
    EXPECT_LE(r.Palette().size(), std::size_t{1} << std::min(r.BitsPerPixel(), 8));
    const auto pixels = Bgrx(r, 1);
    const bool keepsWhite = format != RasterFormat::Bits4 && format != RasterFormat::Bits8;
    if (keepsWhite) {
      EXPECT_EQ(pixels[0], 0xFF) << static_cast<int>(format);
    }
  }
  Raster wide;
  wide.CreateStore(Layout(4, 1, 8));
  wide.SetPalette(std::vector<PaletteEntry>(256, PaletteEntry{9, 9, 9, 0}));
  // Converting an 8-bit store that carries 256 palette entries to 4 bits cuts the palette to 16.
  wide.SetFormat(RasterFormat::Bits4);
  EXPECT_EQ(wide.Palette().size(), 16u);
}

// Each channel's field is scaled as value * 255 / maximum, rounded: in the Bits15 case red 16 / 31
// gives 132, green 1 / 31 gives 8 and blue 31 gives 255; a 6-bit green of 32 gives 130; 10-bit
// fields of 512 and 1 give 128 and 0.
TEST(Raster, BitFieldsAreScaledToEightBits) {
  struct Case {
    int bits;
    std::optional<BitMasks> masks;
    std::uint32_t pixel;
    std::uint8_t blue, green, red;
  };
  const Case cases[] = {
      {16, std::nullopt, 0x7FFF, 255, 255, 255},
      {16, std::nullopt, (16u << 10) | (1u << 5) | 31u, 255, 8, 132},
      {16, BitMasks{0xF800, 0x07E0, 0x001F}, (31u << 11) | (32u << 5) | 0u, 0, 130, 255},
      {32, BitMasks{0x3FF00000, 0x000FFC00, 0x000003FF}, (1023u << 20) | (512u << 10) | 1u, 0, 128,
       255},
      {32, BitMasks{0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00112233, 0x11, 0x22, 0x33},
  };
  for (const Case& c : cases) {
    Raster r;
    r.CreateStore(Layout(1, 1, c.bits, c.masks));
    auto row = r.MutableRow(0);
    // The pixel is written low byte first, one byte for each 8 bits of depth.
    for (int i = 0; i < c.bits / 8; ++i) row[i] = static_cast<std::uint8_t>(c.pixel >> (8 * i));
    const auto px = Bgrx(r, 0);
    EXPECT_EQ(px[0], c.blue) << std::hex << c.pixel;
    EXPECT_EQ(px[1], c.green) << std::hex << c.pixel;
    EXPECT_EQ(px[2], c.red) << std::hex << c.pixel;
  }
}

TEST(Raster, PaletteStoresReadThroughTheirPaletteAndRemap) {
  Raster r;
  StoreLayout layout = Layout(3, 1, 4);
  layout.palette = {PaletteEntry{0, 0, 255, 0}, PaletteEntry{255, 0, 0, 0}};
  r.CreateStore(layout);
  // Four-bit pixels are packed high nibble first: byte 0x01 holds index 0 for pixel 0 and index 1
  // for pixel 1. Entry 0 reads back as red 255 (byte 2) and entry 1 as blue 255 (byte 4).
  r.MutableRow(0)[0] = 0x01;  // pixels 0, 1
  r.MutableRow(0)[1] = 0x50;  // pixel 2 refers to a missing entry: black
  auto px = Bgrx(r, 0);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[4], 255);
  EXPECT_EQ(px[8] + px[9] + px[10], 0);
  // A new palette keeps the colours by re-mapping the indices.
  r.SetPalette({PaletteEntry{255, 0, 0, 0}, PaletteEntry{0, 0, 255, 0}});
  px = Bgrx(r, 0);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[4], 255);
  // The two entries are swapped, so the stored indices are swapped too and the first byte becomes
  // 0x10.
  EXPECT_EQ(r.Row(0)[0], 0x10);
}

TEST(Raster, TransparentColorIsSetOrAutomatic) {
  Raster r;
  r.CreateStore(Layout(2, 2, 24));
  r.MutableRow(1)[0] = 10;  // bottom-left: blue 10
  r.MutableRow(1)[1] = 20;
  r.MutableRow(1)[2] = 30;
  // With no colour set, the transparent colour is the bottom-left pixel: stored bytes blue 10,
  // green 20, red 30 give Rgb{30, 20, 10}.
  EXPECT_EQ(r.TransparentColor(), (Rgb{30, 20, 10}));
  r.SetTransparentColor(Rgb{1, 2, 3});
  EXPECT_EQ(r.TransparentColor(), (Rgb{1, 2, 3}));
  Raster mono;
  StoreLayout layout = Layout(2, 2, 1);
  layout.palette = {PaletteEntry{0, 0, 0, 0}, PaletteEntry{0, 0, 0, 0}};
  mono.CreateStore(layout);
  // For this 1-bit store, both of whose palette entries are black, the automatic colour is white
  // rather than the colour of a pixel.
  EXPECT_EQ(mono.TransparentColor(), (Rgb{255, 255, 255}));
}

TEST(Raster, WriteRowBgrxPacksEachLayout) {
  // Two BGRX pixels; only the first is checked, with alpha 0x44 in its fourth byte.
  const std::uint8_t in[8] = {0x10, 0x80, 0xFF, 0x44, 0x00, 0x00, 0x00, 0x00};
  for (const int bits : {16, 24, 32}) {
    Raster r;
    r.CreateStore(Layout(2, 1, bits));
    WriteRowBgrx(r, 0, in);
    const auto px = Bgrx(r, 0);
    // A 16-bit store keeps fewer bits of each channel, so blue and green may come back up to 4
    // away; red 0xFF has every bit set and comes back exact.
    EXPECT_NEAR(px[0], 0x10, 4) << bits;
    EXPECT_NEAR(px[1], 0x80, 4) << bits;
    EXPECT_EQ(px[2], 0xFF) << bits;
    // Only the 32-bit store keeps the fourth byte; the others read it back as 0.
    EXPECT_EQ(px[3], bits == 32 ? 0x44 : 0) << bits;
  }
}

}  // namespace
}  // namespace tolvane
