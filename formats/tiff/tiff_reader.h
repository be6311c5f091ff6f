#pragma once

#include <memory>
#include <string>

#include "formats/image_reader.h"
#include "raster/raster.h"
#include "support/byte_source.h"

namespace tolvane {

enum class TiffReadOrder {
  // Band by band where that gives the pixels one read of the whole image
  // gives (formats/tiff/tiff_bands.h), else in one band: the program's.
  BandsWherePossible,
  // The whole image in one band, for comparison.
  WholeImage,
};

// Reads the first image of a TIFF file, from the source's position on, into
// a Bits32 raster with alpha Defined (colours premultiplied). With libtiff
// each band's rows are given as soon as they are final. The Windows build's
// reader decodes the whole image first and gives no row while reading.
// Fails with the invalid-stream-format message for data the decoder cannot
// read, and with the out-of-memory one for an image of more than
// 2,147,483,647 pixel bytes.
std::unique_ptr<ImageReader> OpenTiffReader(
    ByteSource& source, TiffReadOrder order = TiffReadOrder::BandsWherePossible);

// The whole working raster at once; a failure leaves raster as it was.
// LoadTiffFile opens the file first.
void LoadTiff(ByteSource& source, Raster& raster);
void LoadTiffFile(const std::string& path, Raster& raster);

}  // namespace tolvane
