#pragma once

#include <optional>
#include <utility>

#include "raster/raster.h"

namespace tolvane {

// One image file being read for a conversion, pulled a row at a time: the
// conversion asks for the next row, hands it on to the reduction, and asks
// again. A reader that can tell a row is final while it is still reading the
// file (a plain RGB PNG, a colour JPEG, a TIFF in strips) gives each row as
// soon as it is; the others read the whole file on the first call and give no
// row while reading. Nothing here calls out of the reader.
class ImageReader {
 public:
  virtual ~ImageReader() = default;

  // Reads on until the next row of Working() is final and gives its index:
  // rows come top to bottom, each once. Gives nothing once the file has been
  // read to its end. Failures leave as tolvane::Error.
  virtual std::optional<int> NextRow() = 0;

  // The raster whose rows NextRow gives: sized, laid out and with its palette
  // once the first row has come.
  virtual const Raster& Working() const = 0;

  // Once the file is read (and the image shown): the working raster, whole.
  // A PNG makes it here from the decoded image, which may fail.
  virtual const Raster& WorkingRaster() { return Working(); }

  // How many rows of WorkingRaster(), from the top, NextRow has given: all
  // of them for a reader that gave its rows while reading, none for one that
  // could not, and none when the rows given turned out not to be the image's
  // (a second PNG header after the image data).
  virtual int RowsGiven() const = 0;

  // The interlace method a PNG output keeps: a PNG input's (0 or 1), else 0.
  virtual int InterlaceMethod() const { return 0; }
};

// A reader for an image that is decoded whole before any row is given.
class DecodedImage : public ImageReader {
 public:
  explicit DecodedImage(Raster raster) : raster_(std::move(raster)) {}

  std::optional<int> NextRow() override { return std::nullopt; }
  const Raster& Working() const override { return raster_; }
  int RowsGiven() const override { return 0; }

 private:
  Raster raster_;
};

// Reads a whole image through a reader, as a conversion does without a
// reduction: the working raster.
inline Raster ReadWholeImage(ImageReader& reader) {
  while (reader.NextRow()) {}
  return reader.WorkingRaster();
}

}  // namespace tolvane
