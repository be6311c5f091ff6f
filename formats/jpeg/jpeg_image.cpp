#include "formats/jpeg/jpeg_image.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/jpeg/jpeg_cmyk.h"
#include "formats/jpeg/jpeg_decompressor.h"
#include "support/error.h"
#include "support/memory_budget.h"
#include "support/messages.h"

namespace tolvane {

namespace {

constexpr int kQuantizedColors = 236;

// The 6b code for a colour conversion libjpeg cannot do: files with two
// components or five to ten, which libjpeg would pass through unconverted.
constexpr int kUnsupportedConversionCode = 27;
// The 6b code for arithmetic coding, which 6b refuses when decoding starts.
constexpr int kArithmeticCodingCode = 1;

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

void RefuseWhatSixBCannotDecode(const jpeg_decompress_struct& info) {
  if (info.arith_code) throw Error(messages::JpegError(kArithmeticCodingCode));
  const bool convertible = info.out_color_space == JCS_GRAYSCALE ||
                           info.out_color_space == JCS_RGB || IsCmyk(info.out_color_space);
  const int components = info.num_components;
  if (!convertible || (components != 1 && components != 3 && components != 4)) {
    throw Error(messages::JpegError(kUnsupportedConversionCode));
  }
}

void SetDecodeParameters(jpeg_decompress_struct& info, bool paletteMode) {
  info.scale_num = 1;
  info.scale_denom = 1;
  info.do_block_smoothing = TRUE;
  info.dct_method = JDCT_FLOAT;
  if (info.out_color_space == JCS_GRAYSCALE || paletteMode) {
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = kQuantizedColors;
  }
}

RasterFormat FormatFor(const jpeg_decompress_struct& info) {
  if (info.quantize_colors) return RasterFormat::Bits8;
  if (IsCmyk(info.out_color_space)) return RasterFormat::Bits32;
  return RasterFormat::Bits24;
}

int BitsOf(RasterFormat format) {
  return format == RasterFormat::Bits8 ? 8 : format == RasterFormat::Bits32 ? 32 : 24;
}

// Whether libjpeg writes blue, green, red itself; otherwise the reader swaps
// each row. Both give the same bytes: only the order of the output differs.
bool AskForBgrOutput(jpeg_decompress_struct& info) {
#ifdef JCS_EXTENSIONS
  info.out_color_space = JCS_EXT_BGR;
  return true;
#else
  (void)info;
  return false;
#endif
}

void SwapRedAndBlue(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += 3) std::swap(row[0], row[2]);
}

std::vector<PaletteEntry> PaletteFrom(const jpeg_decompress_struct& info) {
  std::vector<PaletteEntry> palette(static_cast<std::size_t>(info.actual_number_of_colors));
  JSAMPARRAY map = info.colormap;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    PaletteEntry& entry = palette[i];
    if (info.out_color_components == 1) {
      entry.red = entry.green = entry.blue = map[0][i];
    } else if (info.out_color_components == 4) {
      // The quantiser's map of a CMYK file holds inks; they become colours
      // as the pixels of such a file do.
      const CmykAsRgb rgb = ConvertCmyk(map[0][i], map[1][i], map[2][i], map[3][i]);
      entry.red = rgb.red;
      entry.green = rgb.green;
      entry.blue = rgb.blue;
    } else {
      entry.red = map[0][i];
      entry.green = map[1][i];
      entry.blue = map[2][i];
    }
  }
  return palette;
}

// The raster the decoded rows go to, sized and with the quantiser's palette.
Raster NewRaster(const jpeg_decompress_struct& info, RasterFormat format) {
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  // Every row is written, so the store needs no white fill first.
  const int bits = BitsOf(format);
  Raster raster;
  if (width > 0 && height > 0) {
    // The store's failure reads as it does for any new bitmap.
    raster.CreateStore({width, height, bits, std::nullopt, RowOrder::BottomUp,
                        info.colormap != nullptr ? PaletteFrom(info) : std::vector<PaletteEntry>{}},
                       RefusalMessage::SystemResourcesLow);
  } else {
    raster.SetFormat(format);
    raster.SetSize(width, height);
  }
  // Never let libjpeg write past a raster row.
  const std::size_t bytesPerRow =
      static_cast<std::size_t>(info.output_components) * info.output_width;
  if (bytesPerRow > raster.RowBytes()) throw Error(messages::JpegError(kUnsupportedConversionCode));
  if (info.colormap != nullptr && raster.Empty()) raster.SetPalette(PaletteFrom(info));
  return raster;
}

// What the image needs held at once, refused from the header before any of
// it is made, with the message of the part that would fail: libjpeg's
// whole-image coefficients of a file of several scans, made first (64
// two-byte coefficients a block, each component's blocks rounded up to whole
// sampling units), then the raster's store.
void RefuseWhatDoesNotFit(const jpeg_decompress_struct& info, RasterFormat format, bool multiScan) {
  const auto roundUp = [](std::uint64_t count, int unit) {
    return (count + unit - 1) / unit * unit;
  };
  std::uint64_t coefficients = 0;
  for (int c = 0; multiScan && c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    coefficients += roundUp(component.width_in_blocks, component.h_samp_factor) *
                    roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  const std::uint64_t left = MemoryLeft();
  if (coefficients > left) throw Error(std::string(messages::kOutOfMemory));
  const std::uint64_t store =
      std::uint64_t{Raster::RowBytesFor(static_cast<int>(info.image_width), BitsOf(format))} *
      info.image_height;
  if (store > left - coefficients) throw Error(std::string(messages::kSystemResourcesLow));
}

// Consumes the scans before the last one. Returns the scan whose output
// pass gives the final image: the last, when the count holds.
int ReadUpToLastScan(JpegDecompressor& jpeg, int expectedScans) {
  jpeg_decompress_struct& info = jpeg.Info();
  while (info.input_scan_number < expectedScans) {
    if (jpeg.ConsumeInput() == JPEG_REACHED_EOI) break;
  }
  return info.input_scan_number;
}

}  // namespace

JpegImage::JpegImage(ByteSource& source, JpegOptions options)
    : options_(options), data_(ReadJpegData(source)) {
  if (data_.size == 0) return;
  jpeg_.emplace(data_.Bytes());
  jpeg_->ReadHeader();
  width_ = static_cast<int>(jpeg_->Info().image_width);
  height_ = static_cast<int>(jpeg_->Info().image_height);
}

std::optional<int> JpegImage::NextRow() {
  if (!started_) {
    started_ = true;
    StartDecoding();
  }
  if (!jpeg_) return std::nullopt;
  const jpeg_decompress_struct& info = jpeg_->Info();
  if (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    ReadRow(y);
    ++rowsGiven_;
    return y;
  }
  FinishDecoding();
  return std::nullopt;
}

void JpegImage::StartDecoding() {
  if (!jpeg_) {  // an empty file, which fails here
    jpeg_.emplace(data_.Bytes());
    jpeg_->ReadHeader();
  }
  jpeg_decompress_struct& info = jpeg_->Info();
  RefuseWhatSixBCannotDecode(info);
  SetDecodeParameters(info, options_.paletteMode);
  const RasterFormat format = FormatFor(info);
  const bool givesRows = format != RasterFormat::Bits8;
  const bool multiScan = jpeg_->HasMultipleScans();
  RefuseWhatDoesNotFit(info, format, multiScan);
  swapRows_ = format == RasterFormat::Bits24 && !AskForBgrOutput(info);
  // A file of several scans gives no row before its last scan. Read in
  // buffered-image mode, its rows come while that scan is read instead of
  // after the whole file.
  duringLastScan_ = givesRows && multiScan && options_.rowsDuringLastScan;
  info.buffered_image = duringLastScan_ ? TRUE : FALSE;
  jpeg_->StartDecompress();
  const int outputScan = duringLastScan_ ? ReadUpToLastScan(*jpeg_, data_.scans) : 0;
  raster_ = NewRaster(info, format);
  if (duringLastScan_) jpeg_->StartOutput(outputScan);
  if (givesRows) return;
  for (int y = 0; y < raster_.Height(); ++y) ReadRow(y);
  FinishDecoding();
}

void JpegImage::ReadRow(int y) {
  std::uint8_t* row = raster_.MutableRow(y).data();
  jpeg_->ReadScanline(row);
  if (raster_.Format() == RasterFormat::Bits32) ConvertCmykRow(row, raster_.Width());
  if (swapRows_) SwapRedAndBlue(row, raster_.Width());
}

void JpegImage::FinishDecoding() {
  if (duringLastScan_) {
    jpeg_->FinishOutput();  // reads on to the next scan or the end of the image
    const jpeg_decompress_struct& info = jpeg_->Info();
    if (info.input_scan_number > info.output_scan_number) ReadRowsAfterAllScans();
  }
  jpeg_->FinishDecompress();
  jpeg_.reset();
  data_ = JpegData();  // nothing reads the file's bytes again
}

// A scan came after the one whose rows were given: the file holds more
// scans than its markers showed (only a damaged file can), so those rows
// were not final. The rest of the file is taken in and the whole image made
// again from the coefficients libjpeg keeps.
void JpegImage::ReadRowsAfterAllScans() {
  while (jpeg_->ConsumeInput() != JPEG_REACHED_EOI) {}
  jpeg_->StartOutput(jpeg_->Info().input_scan_number);
  for (int y = 0; y < raster_.Height(); ++y) ReadRow(y);
  jpeg_->FinishOutput();
  rowsGiven_ = 0;
}

}  // namespace tolvane
