/*
 * Implements PngImage: LoadPng clears the object, lets a PngReader decode the whole input and
 * takes the reader's finished image. The reader, as a friend, calls the chunk readers: IHDR checks
 * the header and allocates the planes, PLTE and tRNS fill the palette and transparency tables, and
 * the gray ramp and key colour are derived from those tables through the gamma table. Draw and
 * ToRaster both branch on TransparencyMode: plain copy, colour key, or per-pixel blending with the
 * alpha plane or the palette's alpha.
 */
#include "formats/png/png_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "formats/png/png_draw.h"
#include "formats/png/png_reader.h"
#include "support/error.h"
#include "support/files.h"
#include "support/messages.h"

namespace tolvane {

namespace {

[[noreturn]] void Fail(std::string_view message) { throw Error(std::string(message)); }

}  // namespace

void PngImage::Discard() {
  width_ = 0;
  height_ = 0;
  header_ = {};
  readChunks_ = false;
  hasTransparencyChunk_ = false;
  planes_ = {};
  palette_.clear();
  // 255 means opaque, so TransparencyMode counts only entries that a tRNS chunk lowered.
  transparency_.fill(255);
  keyColor_ = {};
}

void PngImage::LoadPng(const std::string& path) {
  Discard();
  InputFile file(path);
  LoadPng(file);
}

void PngImage::LoadPng(ByteSource& source) {
  Discard();
  PngReader reader(source);
  // The loop runs until the reader reports no more rows; the reader's image then replaces this
  // object as a whole.
  while (reader.NextRow()) {}
  *this = reader.Image();
}

// Only a plain RGB image's rows are final as decoded: an interlaced one's
// change pass by pass, gray and palette stores get their colours when the
// file ends, and alpha (or a palette's transparency) makes a new raster.
bool PngImage::StoreIsWorkingRaster() const {
  return header_.colorType == png::kRgb && header_.interlace == 0;
}

void PngImage::ReadHeaderChunk(const std::vector<std::uint8_t>& data) {
  // IHDR holds a big-endian width and height, then five one-byte fields; any bytes past the 13th
  // are ignored.
  if (data.size() < 13) Fail(messages::kPngInvalidIhdr);
  png::PngHeader header;
  header.width = png::LoadBe32(data.data());
  header.height = png::LoadBe32(data.data() + 4);
  header.bitDepth = data[8];
  header.colorType = data[9];
  header.compression = data[10];
  header.filter = data[11];
  header.interlace = data[12];
  // With both sizes at most 65535, the int casts of width_ and height_ below cannot overflow.
  if (header.width > 65535 || header.height > 65535) Fail(messages::kPngSizeTooLarge);
  if (header.compression != 0) Fail(messages::kPngUnknownCompression);
  if (header.interlace > 1) Fail(messages::kPngUnknownInterlace);
  if (png::ChannelsOf(header.colorType) == 0) Fail(messages::kPngUnknownColorType);
  // Only a zero depth is rejected here; a depth the colour type does not take gets no store from
  // CreatePlanes, and decoding then fails.
  if (header.bitDepth == 0) Fail(messages::kPngInvalidBitDepth);
  // An empty image cannot be shown nor converted.
  if (header.width == 0 || header.height == 0) Fail(messages::kPngInvalidIhdr);

  header_ = header;
  width_ = static_cast<int>(header.width);
  height_ = static_cast<int>(header.height);
  interlaceMethod_ = header.interlace;
  planes_ = png::CreatePlanes(header);
}

void PngImage::ReadPaletteChunk(const std::vector<std::uint8_t>& data,
                                const png::ByteTable& gamma) {
  // At most 256 RGB triples; each byte goes through the gamma table and is entered in reverse
  // order, blue byte first.
  if (data.size() % 3 != 0 || data.size() > 768) Fail(messages::kPngInvalidPalette);
  palette_.clear();
  for (std::size_t i = 0; i < data.size(); i += 3) {
    palette_.push_back({gamma[data[i + 2]], gamma[data[i + 1]], gamma[data[i]], 0});
  }
}

void PngImage::ReadTransparencyChunk(const std::vector<std::uint8_t>& data) {
  // Entries past the chunk's length stay 255. Gray keys use 2 bytes and RGB keys 6, big-endian, so
  // index 1 (and 3 and 5) holds each sample's low byte.
  if (data.size() > 256) Fail(messages::kPngInvalidPalette);
  transparency_.fill(255);
  std::copy(data.begin(), data.end(), transparency_.begin());
}

void PngImage::MakeGrayRamp(const png::ByteTable& gamma) {
  const int bits = png::StoreBitsFor(header_.colorType, header_.bitDepth);
  if (bits == 0) return;  // decoding fails on the bit depth
  const int n = 1 << bits;
  palette_.clear();
  for (int k = 0; k < n; ++k) {
    // For a 4-bit store, n = 16 and entry k takes gamma[k * 17], so entry 5 is gamma[85]; a 1-bit
    // store gets only gamma[0] and gamma[255].
    const std::uint8_t level = gamma[static_cast<std::size_t>(k * 255 / (n - 1))];
    palette_.push_back({level, level, level, 0});
  }
}

Rgb PngImage::DeriveKeyColor(const png::ByteTable& gamma) const {
  const auto entry = [&](std::size_t index) {
    const PaletteEntry c = index < palette_.size() ? palette_[index] : PaletteEntry{};
    return Rgb{c.red, c.green, c.blue};
  };
  switch (header_.colorType) {
    case png::kGray: {
      // The ramp entry that the pixels of the key's sample show. A sample
      // beyond the 2-bit range is invalid and keys the entry of its number.
      const std::uint8_t sample = transparency_[1];
      // With 2-bit samples the step is 5, so sample 2 keys ramp entry 10; at 8 bits the step is 1
      // and sample 2 keys entry 2.
      return entry(sample <= 3 ? sample * png::GrayRampStep(header_.bitDepth) : sample);
    }
    case png::kRgb:
      return Rgb{gamma[transparency_[1]], gamma[transparency_[3]], gamma[transparency_[5]]};
    case png::kPalette:
      // The first fully transparent entry is the key; when there is none the key is black.
      for (std::size_t i = 0; i < transparency_.size(); ++i) {
        if (transparency_[i] == 0) return entry(i);
      }
      return Rgb{};
    default: return Rgb{};
  }
}

PngImage::Transparency PngImage::TransparencyMode() const {
  switch (header_.colorType) {
    case png::kGrayAlpha:
    case png::kRgbAlpha: return Transparency::Partial;
    case png::kGray:
    case png::kRgb: return hasTransparencyChunk_ ? Transparency::Key : Transparency::None;
    case png::kPalette: {
      if (!hasTransparencyChunk_) return Transparency::None;
      const auto below = std::count_if(transparency_.begin(), transparency_.end(),
                                       [](std::uint8_t v) { return v != 255; });
      // Exactly one entry below 255 is treated as a colour key; any other count is drawn per pixel
      // through the table.
      return below == 1 ? Transparency::Key : Transparency::Partial;
    }
    default: return Transparency::None;
  }
}

void PngImage::Draw(Surface& surface, const Rect& rect) const {
  // Nothing is drawn before any chunks are read or when the header gave no store.
  if (!readChunks_ || planes_.store.Empty()) return;
  switch (TransparencyMode()) {
    case Transparency::None: StretchNearest(surface, rect, planes_.store); break;
    case Transparency::Key: StretchColorKey(surface, rect, planes_.store, keyColor_); break;
    case Transparency::Partial:
      png::DrawPartial(
          {header_.colorType, &planes_.store, planes_.alpha.get(), &palette_, &transparency_},
          surface, rect);
      break;
  }
}

void PngImage::ToRaster(Raster& raster) const {
  Raster result;
  // Without a store the result has the image's size but no pixels.
  if (planes_.store.Empty()) {
    result.SetSize(width_, height_);
    raster = result;
    return;
  }
  const Transparency mode = TransparencyMode();
  if (mode == Transparency::Partial) {
    // 32 bits with defined alpha, bottom-up like the decoded store.
    result.CreateStore({width_, height_, 32, std::nullopt, RowOrder::BottomUp, {}});
    result.SetAlphaMode(AlphaMode::Defined);
    png::DrawPartialOnto(
        {header_.colorType, &planes_.store, planes_.alpha.get(), &palette_, &transparency_},
        result);
  } else if (header_.colorType == png::kGray && planes_.store.BitsPerPixel() == 8) {
    // Gray at 8 bits per pixel becomes gray colour pixels.
    result.CreateStore({width_, height_, 24, std::nullopt, RowOrder::BottomUp, {}});
    // ReadRowBgrx gives four bytes a pixel; the first three of each are copied into the 24-bit
    // row.
    std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(width_));
    for (int y = 0; y < height_; ++y) {
      ReadRowBgrx(planes_.store, y, line.data());
      std::uint8_t* out = result.MutableRow(y).data();
      for (int x = 0; x < width_; ++x) std::memcpy(out + 3 * x, line.data() + 4 * x, 3);
    }
  } else {
    result = planes_.store;  // shares the store until either side changes it
  }
  // Set last, so that both the copied gray store and the shared store carry the key.
  if (mode == Transparency::Key) {
    result.SetTransparent(true);
    result.SetTransparentColor(keyColor_);
  }
  raster = result;
}

}  // namespace tolvane
