#pragma once

#include <optional>

#include "formats/image_reader.h"
#include "formats/png/png_chunks.h"
#include "formats/png/png_decoder.h"
#include "formats/png/png_gamma.h"
#include "formats/png/png_image.h"
#include "formats/png/png_text.h"
#include "support/byte_source.h"

namespace tolvane {

// Decodes a PNG file into a PngImage, pulled: the chunks before the image
// data are read when it is made, and each pull decodes on. The rows of a
// plain (not interlaced) RGB image, whose store is the working raster as it
// stands, are given as they are decoded; every other image gives none, and
// its working raster is made from the decoded image once the file is read.
// A header that comes again after the image data makes a new image, and the
// rows given are then not its own.
class PngReader : public ImageReader {
 public:
  explicit PngReader(ByteSource& source);

  std::optional<int> NextRow() override;
  const Raster& Working() const override { return image_.planes_.store; }
  const Raster& WorkingRaster() override;
  int RowsGiven() const override { return rowsGiven_; }
  int InterlaceMethod() const override { return image_.InterlaceMethod(); }

  // The decoded image, whole once NextRow has given nothing.
  const PngImage& Image() const { return image_; }

 private:
  bool ReadChunksUpToImageData();
  void StartImageData(std::uint32_t length);
  void FinishImageData();
  void FinishFile();

  png::ChunkReader chunks_;
  PngImage image_;
  png::GammaTables gamma_;
  png::CompressedTextReader texts_;
  std::optional<png::IdatSource> imageData_;
  std::optional<png::ImageDataDecoder> decoder_;
  bool imageDecoded_ = false;
  bool fileRead_ = false;
  bool givesRows_ = false;
  int rowsGiven_ = 0;
  std::optional<Raster> working_;
};

}  // namespace tolvane
