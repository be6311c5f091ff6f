/*
 * Keeps an image's pixels as padded rows in one byte block shared between copies of a Raster,
 * copying it only when a shared raster is about to be written. Any change of size or format builds
 * a new store and then carries the old pixels over. Format changes read each old row into a 4-byte
 * blue, green, red, fourth-byte form and pack it into the new layout, with palette targets found
 * by nearest colour. Rows are addressed top to bottom whatever the stored order. A failed
 * allocation becomes an Error whose message is chosen by the caller's RefusalMessage.
 */
#include "raster/raster.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "raster/packed_index.h"
#include "support/byte_block.h"
#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

namespace {

// Bits15 and Bits16 both take 16 bits; Custom, and any value outside the enum, keeps the bits it
// is given.
int BitsOf(RasterFormat format, int customBits) {
  switch (format) {
    case RasterFormat::Device: return kDeviceBitsPerPixel;
    case RasterFormat::Bits1: return 1;
    case RasterFormat::Bits4: return 4;
    case RasterFormat::Bits8: return 8;
    case RasterFormat::Bits15:
    case RasterFormat::Bits16: return 16;
    case RasterFormat::Bits24: return 24;
    case RasterFormat::Bits32: return 32;
    case RasterFormat::Custom: return customBits;
  }
  return customBits;
}

// How many palette entries a store of this depth can address.
std::size_t IndexCount(int bits) { return std::size_t{1} << std::clamp(bits, 0, 8); }

// The most entries an index of at most 8 bits can address.
constexpr std::size_t kMaxPaletteEntries = 256;

// Default bit fields: 565 for a Bits16 store, 555 for other 16-bit stores and 888 for 32-bit ones.
constexpr BitMasks kMasks565{0xF800, 0x07E0, 0x001F};
constexpr BitMasks kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr BitMasks kMasks888{0xFF0000, 0x00FF00, 0x0000FF};

// A bit field scaled to 8 bits, rounded to nearest.
std::uint8_t ScaleField(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask gives 0 and avoids dividing by zero. The 64-bit product can't overflow for a
  // 32-bit field; for example, green 0x07E0 has max 63, and a value of 1 gives (255 + 31) / 63 =
  // 4.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  const std::uint64_t value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// The inverse of ScaleField: an 8-bit channel placed into a bit field.
std::uint32_t PlaceField(std::uint8_t channel, std::uint32_t mask) {
  // For example, channel 128 into 0x001F gives (128*31 + 127) / 255 = 16; the final mask keeps the
  // result inside the field.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  return static_cast<std::uint32_t>(((channel * max + 127) / 255) << shift) & mask;
}

// The entry nearest to the colour among the first `usable` entries (those a
// store of the raster's depth can address); 0 when there are none.
std::size_t NearestIndex(const std::vector<PaletteEntry>& palette, std::size_t usable, int red,
                         int green, int blue) {
  // Uses squared RGB distance, and a tie keeps the earlier entry; -1 marks that no entry has been
  // measured yet.
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < std::min(palette.size(), usable); ++i) {
    const long dr = palette[i].red - red;
    const long dg = palette[i].green - green;
    const long db = palette[i].blue - blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// The last byte read is the most significant; for example, bytes 34 12 give 0x1234.
std::uint32_t LoadLittle(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void StoreLittle(std::uint8_t* p, int bytes, std::uint32_t value) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A raster without its own masks reads 16-bit pixels as 555 and any other depth as 888.
BitMasks MasksFor(const Raster& raster) {
  if (raster.HasMasks()) return raster.Masks();
  return raster.BitsPerPixel() == 16 ? kMasks555 : kMasks888;
}

// Writes 32-bit pixels (blue, green, red, fourth byte) into a row of the
// given layout; the inverse of ReadRowBgrx.
void PackRowBgrx(const std::uint8_t* in, int width, RasterFormat format, int bits,
                 const BitMasks& masks, const std::vector<PaletteEntry>& palette,
                 std::uint8_t* row) {
  // The cases are tried in the same order as ReadRowBgrx. Palette formats go by format, not depth,
  // and take the nearest addressable entry. 24-bit drops the fourth byte. Device and Bits32 copy
  // all four bytes. Masked 16- and 32-bit pixels place only red, green and blue. Any other depth
  // leaves the row as it was.
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* px = in + 4 * x;
    if (IsPaletteFormat(format)) {
      SetPackedIndex(
          row, x, bits,
          static_cast<unsigned>(NearestIndex(palette, IndexCount(bits), px[2], px[1], px[0])));
    } else if (bits == 24) {
      std::memcpy(row + 3 * x, px, 3);
    } else if (format == RasterFormat::Device || format == RasterFormat::Bits32) {
      std::memcpy(row + 4 * x, px, 4);
    } else if (bits == 16 || bits == 32) {
      const int bytes = bits / 8;
      const std::uint32_t value = PlaceField(px[2], masks.red) | PlaceField(px[1], masks.green) |
                                  PlaceField(px[0], masks.blue);
      StoreLittle(row + bytes * x, bytes, value);
    }
  }
}

}  // namespace

// Held through a shared_ptr, so copying a Raster shares this block until Detach.
struct Raster::PixelStore {
  ByteBlock bytes;
};

namespace {

// Only OutOfMemory picks its own message; any other refusal reports that system resources are low.
[[noreturn]] void Refuse(RefusalMessage refusal) {
  throw Error(std::string(refusal == RefusalMessage::OutOfMemory ? messages::kOutOfMemory
                                                                 : messages::kSystemResourcesLow));
}

}  // namespace

// Only bad_alloc is turned into an Error. Refuse never returns, so there is no fallthrough.
ByteBlock ZeroedPixelBytes(std::uint64_t size, RefusalMessage refusal) {
  try {
    return ByteBlock::Zeroed(size);
  } catch (const std::bad_alloc&) {
    Refuse(refusal);
  }
}

namespace {

// In 64 bits: in a 32-bit program a row of a hostile width can exceed size_t.
std::uint64_t WideRowBytes(int width, int bitsPerPixel) {
  // Each row is rounded up to whole 32-bit words; for example, 9 pixels at 1 bit give 4 bytes, and
  // 5 at 24 bits give 120 bits, or 16 bytes. Negative inputs count as 0.
  const std::uint64_t bits = static_cast<std::uint64_t>(std::max(width, 0)) *
                             static_cast<std::uint64_t>(std::max(bitsPerPixel, 0));
  return (bits + 31) / 32 * 4;
}

}  // namespace

// The same rounding as the 64-bit count, narrowed to size_t.
std::size_t Raster::RowBytesFor(int width, int bitsPerPixel) {
  return static_cast<std::size_t>(WideRowBytes(width, bitsPerPixel));
}

// A zero or negative width or height leaves no store, but the size is still recorded. The members
// change only after the allocation succeeds, so a refusal leaves the raster as it was. Palette,
// masks, alpha and row order are not touched here.
void Raster::MakeStore(int width, int height, RasterFormat format, int bitsPerPixel,
                       RefusalMessage refusal) {
  std::shared_ptr<PixelStore> store;
  if (width > 0 && height > 0) {
    // In 64 bits, and refused by the budget before anything is reserved: a
    // header may announce any size.
    const std::uint64_t total =
        WideRowBytes(width, bitsPerPixel) * static_cast<std::uint64_t>(height);
    store = std::make_shared<PixelStore>();
    // Zero pages come lazily, so a large store costs nothing until written.
    store->bytes = ZeroedPixelBytes(total, refusal);
  }
  width_ = width;
  height_ = height;
  format_ = format;
  bitsPerPixel_ = bitsPerPixel;
  store_ = std::move(store);
}

// Copy-on-write: a block held by one raster is written in place; otherwise this raster takes its
// own copy, with the default refusal message.
void Raster::Detach() {
  if (store_ && store_.use_count() > 1) {
    auto copy = std::make_shared<PixelStore>();
    copy->bytes = ZeroedPixelBytes(store_->bytes.size());
    std::memcpy(copy->bytes.data(), store_->bytes.data(), store_->bytes.size());
    store_ = std::move(copy);
  }
}

void Raster::SetWidth(int width) { SetSize(width, height_); }
void Raster::SetHeight(int height) { SetSize(width_, height); }

// Negative sizes are clamped to 0. The new area is filled with white, then the rectangle the old
// and new sizes share is copied back. A partial last byte keeps only its leading bits; for
// example, 3 pixels at 1 bit copy 0 whole bytes and the top three bits (mask 0xE0) of the next.
void Raster::SetSize(int width, int height, RefusalMessage refusal) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  // This copy shares the old block, so its pixels survive MakeStore replacing the store.
  Raster old = *this;
  MakeStore(width, height, format_, bitsPerPixel_, refusal);
  if (Empty()) return;

  // White, as the platform fills a new bitmap.
  std::vector<std::uint8_t> white(4 * static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    white[4 * x] = white[4 * x + 1] = white[4 * x + 2] = 0xFF;
    white[4 * x + 3] = 0;
  }
  const BitMasks masks = MasksFor(*this);
  std::vector<std::uint8_t> first(RowBytes());
  // One row is packed and copied to every row; in a palette store, white becomes the nearest
  // addressable entry, or index 0 if the palette is empty.
  PackRowBgrx(white.data(), width, format_, bitsPerPixel_, masks, palette_, first.data());
  for (int y = 0; y < height; ++y) std::memcpy(MutableRow(y).data(), first.data(), first.size());

  if (old.Empty()) return;
  const int rows = std::min(height, old.height_);
  const std::uint64_t bits = static_cast<std::uint64_t>(std::min(width, old.width_)) *
                             static_cast<std::uint64_t>(bitsPerPixel_);
  const std::size_t wholeBytes = static_cast<std::size_t>(bits / 8);
  const int restBits = static_cast<int>(bits % 8);
  for (int y = 0; y < rows; ++y) {
    auto target = MutableRow(y);
    auto source = old.Row(y);
    std::memcpy(target.data(), source.data(), wholeBytes);
    if (restBits != 0) {
      const auto keep = static_cast<std::uint8_t>(0xFFu << (8 - restBits));
      target[wholeBytes] =
          static_cast<std::uint8_t>((source[wholeBytes] & keep) | (target[wholeBytes] & ~keep));
    }
  }
}

// Unlike SetSize, the old pixels are dropped and the new store stays all zero bytes.
void Raster::SetSizeToOverwrite(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  MakeStore(width, height, format_, bitsPerPixel_);
}

// The palette and masks are settled before the rows are converted, so the packing uses the new
// ones. Only Bits16 gets masks, always 565. Any format but Bits32 loses its alpha mode. Converting
// to Bits4 or Bits8 with an empty palette writes index 0 everywhere.
void Raster::SetFormat(RasterFormat format) {
  if (format == format_) return;
  if (format == RasterFormat::Custom) throw Error(std::string(messages::kInvalidPixelFormat));
  Raster old = *this;
  const int bits = BitsOf(format, bitsPerPixel_);
  MakeStore(width_, height_, format, bits);
  hasMasks_ = format == RasterFormat::Bits16;
  masks_ = hasMasks_ ? kMasks565 : BitMasks{};
  if (IsPaletteFormat(format)) {
    // Only entries the new depth can address; a fresh 1-bit store reads as
    // black and white. (The 16-colour and halftone palettes a display would
    // supply are not built: the readers overwrite palette and pixels.)
    if (palette_.size() > IndexCount(bits)) palette_.resize(IndexCount(bits));
    if (palette_.empty() && format == RasterFormat::Bits1) {
      palette_ = {PaletteEntry{0, 0, 0, 0}, PaletteEntry{255, 255, 255, 0}};
    }
  } else {
    palette_.clear();
  }
  if (format != RasterFormat::Bits32) alpha_ = AlphaMode::None;
  // Nothing to convert when either store is empty; the new one stays zeroed.
  if (Empty() || old.Empty()) return;
  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(width_));
  const BitMasks masks = MasksFor(*this);
  for (int y = 0; y < height_; ++y) {
    ReadRowBgrx(old, y, line.data());
    PackRowBgrx(line.data(), width_, format_, bitsPerPixel_, masks, palette_, MutableRow(y).data());
  }
}

// Depths of 1 to 64 bits are accepted. Masks apply only at 16 or 32 bits, and a red mask of 0
// selects the default fields. A 16-bit store becomes Bits16 only if green is 0x07E0, Bits15
// without masks, and Custom otherwise; a 32-bit store with masks is Custom. Building in a fresh
// raster means a refused allocation leaves *this unchanged, and every member not set here takes
// its default-constructed value.
void Raster::CreateStore(const StoreLayout& layout, RefusalMessage refusal) {
  if (layout.bitsPerPixel <= 0 || layout.bitsPerPixel > 64) {
    throw Error(std::string(messages::kInvalidPixelFormat));
  }
  // Bit fields belong to 16- and 32-bit stores only.
  const bool hasMasks =
      layout.masks.has_value() && (layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32);
  BitMasks masks = hasMasks ? *layout.masks : BitMasks{};
  if (hasMasks && masks.red == 0) masks = layout.bitsPerPixel == 16 ? kMasks565 : kMasks888;
  RasterFormat format = RasterFormat::Custom;
  switch (layout.bitsPerPixel) {
    case 1: format = RasterFormat::Bits1; break;
    case 4: format = RasterFormat::Bits4; break;
    case 8: format = RasterFormat::Bits8; break;
    case 24: format = RasterFormat::Bits24; break;
    case 16:
      format = !hasMasks ? RasterFormat::Bits15
                         : (masks.green == 0x07E0 ? RasterFormat::Bits16 : RasterFormat::Custom);
      break;
    case 32: format = hasMasks ? RasterFormat::Custom : RasterFormat::Bits32; break;
    default: format = RasterFormat::Custom;
  }
  Raster fresh;
  fresh.MakeStore(layout.width, layout.height, format, layout.bitsPerPixel, refusal);
  fresh.hasMasks_ = hasMasks;
  fresh.masks_ = masks;
  fresh.rowOrder_ = layout.rowOrder;
  if (IsPaletteFormat(format)) {
    fresh.palette_.assign(layout.palette.begin(),
                          layout.palette.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       layout.palette.size(), kMaxPaletteEntries)));
  }
  *this = std::move(fresh);
}

// When a palette store's colours change, each old index moves to the new entry nearest its old
// colour, so the image looks the same. For example, swapping the order of two entries maps 0 to 1
// and 1 to 0. Old indices past the old palette's end are treated as colour 0, 0, 0.
void Raster::SetPalette(std::vector<PaletteEntry> palette) {
  if (palette.size() > kMaxPaletteEntries) palette.resize(kMaxPaletteEntries);
  if (IsPaletteFormat(format_) && !Empty() && !palette_.empty() && palette != palette_) {
    const std::size_t count = IndexCount(bitsPerPixel_);
    std::vector<unsigned> map(count);
    bool identity = true;
    for (unsigned i = 0; i < count; ++i) {
      const PaletteEntry c = i < palette_.size() ? palette_[i] : PaletteEntry{};
      map[i] = static_cast<unsigned>(NearestIndex(palette, count, c.red, c.green, c.blue));
      identity = identity && map[i] == i;
    }
    // An identity map leaves the pixels alone.
    if (!identity) {
      for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = MutableRow(y).data();
        for (int x = 0; x < width_; ++x) {
          SetPackedIndex(row, x, bitsPerPixel_, map[PackedIndexAt(row, x, bitsPerPixel_)]);
        }
      }
    }
  }
  palette_ = std::move(palette);
}

// Pixels are converted only for the two 4-byte layouts, and only when moving between no alpha and
// some alpha. Entering alpha premultiplies the colour channels, leaving it turns them back to
// straight values, and a change between two alpha modes only relabels.
void Raster::SetAlphaMode(AlphaMode mode) {
  const bool wasAlpha = alpha_ != AlphaMode::None;
  const bool isAlpha = mode != AlphaMode::None;
  // Device pixels have the same blue, green, red, fourth-byte layout as Bits32.
  const bool byteLayout32 = format_ == RasterFormat::Bits32 || format_ == RasterFormat::Device;
  if (byteLayout32 && !Empty() && wasAlpha != isAlpha) {
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* px = MutableRow(y).data();
      for (int x = 0; x < width_; ++x, px += 4) {
        const unsigned a = px[3];
        if (a == 255) continue;  // both ways leave an opaque pixel as it is
        for (int c = 0; c < 3; ++c)
          px[c] = isAlpha ? PremultipliedChannel(px[c], a) : StraightChannel(px[c], a);
      }
    }
  }
  alpha_ = mode;
}

// A colour set explicitly wins. A 1-bit or empty raster gives white. Otherwise this reads the
// first pixel of the last logical row, the image's bottom-left corner.
Rgb Raster::TransparentColor() const {
  if (transparentColor_) return *transparentColor_;
  if (format_ == RasterFormat::Bits1 || Empty()) return Rgb{255, 255, 255};
  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(width_));
  ReadRowBgrx(*this, height_ - 1, line.data());
  return Rgb{line[2], line[1], line[0]};
}

// Out-of-range rows throw. Bottom-up stores reverse the index; for example, with height 4, row 0
// is stored fourth.
std::size_t Raster::StoredRowIndex(int y) const {
  if (y < 0 || y >= height_) throw Error(std::string(messages::kScanLineOutOfRange));
  return static_cast<std::size_t>(rowOrder_ == RowOrder::BottomUp ? height_ - 1 - y : y);
}

// An empty height throws in StoredRowIndex before this point, so only a raster 0 wide reaches the
// empty span.
std::span<const std::uint8_t> Raster::Row(int y) const {
  const std::size_t index = StoredRowIndex(y);
  if (!store_) return {};  // a raster 0 wide still has its rows, of no bytes
  return {store_->bytes.data() + index * RowBytes(), RowBytes()};
}

// Detaches first, so writing through the span never changes other rasters that shared the block.
std::span<std::uint8_t> Raster::MutableRow(int y) {
  const std::size_t index = StoredRowIndex(y);
  if (!store_) return {};
  Detach();
  return {store_->bytes.data() + index * RowBytes(), RowBytes()};
}

// The whole block, including each row's padding, in stored order.
std::span<const std::uint8_t> Raster::Store() const {
  if (!store_) return {};
  return {store_->bytes.data(), store_->bytes.size()};
}

std::span<std::uint8_t> Raster::MutableStore() {
  if (!store_) return {};
  Detach();
  return {store_->bytes.data(), store_->bytes.size()};
}

// `out` must hold 4 × width bytes. Palette and 24-bit pixels give a fourth byte of 0, and an index
// past the palette reads as black. Masked 32-bit pixels give their top byte as the fourth; any
// other depth gives all zeros.
void ReadRowBgrx(const Raster& raster, int y, std::uint8_t* out) {
  const std::uint8_t* row = raster.Row(y).data();
  const int width = raster.Width();
  const int bits = raster.BitsPerPixel();
  const RasterFormat format = raster.Format();
  if (IsPaletteFormat(format)) {
    const auto& palette = raster.Palette();
    for (int x = 0; x < width; ++x) {
      const unsigned index = PackedIndexAt(row, x, bits);
      const PaletteEntry c = index < palette.size() ? palette[index] : PaletteEntry{};
      out[4 * x] = c.blue;
      out[4 * x + 1] = c.green;
      out[4 * x + 2] = c.red;
      out[4 * x + 3] = 0;
    }
  } else if (bits == 24) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(out + 4 * x, row + 3 * x, 3);
      out[4 * x + 3] = 0;
    }
  } else if (format == RasterFormat::Device || format == RasterFormat::Bits32) {
    std::memcpy(out, row, 4 * static_cast<std::size_t>(width));
  } else if (bits == 16 || bits == 32) {
    const BitMasks masks = MasksFor(raster);
    const int bytes = bits / 8;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t value = LoadLittle(row + bytes * x, bytes);
      out[4 * x] = ScaleField(value, masks.blue);
      out[4 * x + 1] = ScaleField(value, masks.green);
      out[4 * x + 2] = ScaleField(value, masks.red);
      out[4 * x + 3] = bits == 32 ? static_cast<std::uint8_t>(value >> 24) : 0;
    }
  } else {
    std::memset(out, 0, 4 * static_cast<std::size_t>(width));
  }
}

// MutableRow checks `y` and detaches before anything is packed.
void WriteRowBgrx(Raster& raster, int y, const std::uint8_t* in) {
  std::uint8_t* row = raster.MutableRow(y).data();
  const BitMasks masks = MasksFor(raster);
  PackRowBgrx(in, raster.Width(), raster.Format(), raster.BitsPerPixel(), masks, raster.Palette(),
              row);
}

}  // namespace tolvane
