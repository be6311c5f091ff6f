#include "formats/tiff/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/tiff/tiff_bands.h"
#include "formats/tiff/tiff_file.h"
#include "formats/tiff/tiff_pixels.h"
#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

namespace {

// Width x 4 x height must fit a 32-bit signed size.
constexpr std::uint64_t kMaxPixelBytes = 2'147'483'647;

// libtiff's RGBA reader state for one file, released on every path. Begin
// releases what it took itself when it fails, so End is only for success.
class RgbaImage {
 public:
  explicit RgbaImage(TIFF* tif) {
    char message[1024];
    if (!TIFFRGBAImageBegin(&image_, tif, 1, message)) ThrowInvalidTiff();
  }
  ~RgbaImage() { TIFFRGBAImageEnd(&image_); }
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;

  TIFFRGBAImage& Get() { return image_; }

 private:
  TIFFRGBAImage image_{};
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

ImageSize CheckedSize(TIFF* tif) {
  ImageSize size;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &size.width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &size.height) || size.width == 0 ||
      size.height == 0) {
    ThrowInvalidTiff();
  }
  if (std::uint64_t{size.width} * 4 * size.height > kMaxPixelBytes) {
    throw Error(std::string(messages::kOutOfMemory));
  }
  return size;
}

// How libtiff's RGBA interface reads the file's extra sample:
// EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA or 0 for no alpha.
int AlphaKindOf(TIFF* tif) { return RgbaImage(tif).Get().alpha; }

// libtiff premultiplies unassociated alpha on some of its paths and not on
// others. Declaring the alpha associated makes every path hand the stored
// values through unchanged, which for such a file are the straight ones.
void KeepStoredValues(TIFF* tif) {
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0) ThrowInvalidTiff();
  std::vector<std::uint16_t> changed(kinds, kinds + count);
  changed[0] = EXTRASAMPLE_ASSOCALPHA;
  if (!TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, changed.data())) ThrowInvalidTiff();
}

// The rows come out as the file stores them, top row first, whatever its
// Orientation tag says: the platform decoder of the Windows build gives them
// so. libtiff's RGBA interface would flip the image by the tag (and would
// not turn the orientations that exchange rows and columns, but flip them
// as the first four).
void KeepStoredOrder(TIFF* tif) {
  if (!TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)) ThrowInvalidTiff();
}

std::uint32_t* PackedPixels(std::span<std::uint8_t> bytes) {
  return reinterpret_cast<std::uint32_t*>(bytes.data());
}

// The first image of an open file, read band by band (one band of every
// row where the layout cannot be read in bands): each band is read
// straight into its place in the store and made final there while it is
// still in the cache; its rows are then given, top to bottom, and never
// touched again.
class TiffReader : public ImageReader {
 public:
  TiffReader(ByteSource& source, TiffReadOrder order) : file_(std::in_place, source) {
    Open(order);
  }

  std::optional<int> NextRow() override {
    if (rowsGiven_ == bandEnd_) {
      if (bandEnd_ == raster_.Height()) {
        Finish();
        return std::nullopt;
      }
      ReadBand();
    }
    return rowsGiven_++;
  }
  const Raster& Working() const override { return raster_; }
  int RowsGiven() const override { return rowsGiven_; }

 private:
  void Open(TiffReadOrder order) {
    TIFF* tif = file_->Get();
    const ImageSize size = CheckedSize(tif);
    KeepStoredOrder(tif);
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) ThrowInvalidTiff();
    const int alpha = AlphaKindOf(tif);
    if (alpha == EXTRASAMPLE_UNASSALPHA) KeepStoredValues(tif);
    associated_ = alpha == EXTRASAMPLE_ASSOCALPHA;
    raster_.CreateStore(StoreLayout{static_cast<int>(size.width),
                                    static_cast<int>(size.height),
                                    32,
                                    std::nullopt,
                                    RowOrder::BottomUp,
                                    {}});
    const std::optional<std::uint32_t> bandRows =
        order == TiffReadOrder::BandsWherePossible ? BandRowsFor(tif) : std::nullopt;
    bandRows_ = bandRows.value_or(size.height);
    image_.emplace(tif);
    // Asked for a bottom-left origin, libtiff writes a band's last row
    // first: the band starts in memory at its bottom row, as in the
    // bottom-up store.
    image_->Get().req_orientation = ORIENTATION_BOTLEFT;
  }

  void ReadBand() {
    const auto width = static_cast<std::uint32_t>(raster_.Width());
    const auto height = static_cast<std::uint32_t>(raster_.Height());
    const auto top = static_cast<std::uint32_t>(bandEnd_);
    const std::uint32_t count = std::min(bandRows_, height - top);
    const std::size_t rowBytes = raster_.RowBytes();
    const std::span<std::uint8_t> band =
        raster_.MutableStore().subspan((height - top - count) * rowBytes, count * rowBytes);
    TIFFRGBAImage& image = image_->Get();
    image.row_offset = static_cast<int>(top);
    if (!TIFFRGBAImageGet(&image, PackedPixels(band), width, count)) ThrowInvalidTiff();
    ToPremultipliedBgra(band, associated_);
    bandEnd_ += static_cast<int>(count);
  }

  // libtiff and its buffers are let go as soon as the image is read.
  void Finish() {
    if (!file_) return;
    image_.reset();
    file_.reset();
    raster_.SetAlphaDefinedAsStored();
  }

  std::optional<TiffFile> file_;
  std::optional<RgbaImage> image_;
  Raster raster_;
  bool associated_ = false;
  std::uint32_t bandRows_ = 0;
  int bandEnd_ = 0;  // the rows read so far
  int rowsGiven_ = 0;
};

}  // namespace

std::unique_ptr<ImageReader> OpenTiffReader(ByteSource& source, TiffReadOrder order) {
  return std::make_unique<TiffReader>(source, order);
}

}  // namespace tolvane
