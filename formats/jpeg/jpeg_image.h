#pragma once

#include <optional>

#include "formats/image_reader.h"
#include "formats/jpeg/jpeg_data.h"
#include "formats/jpeg/jpeg_decompressor.h"
#include "raster/raster.h"
#include "support/byte_source.h"

namespace tolvane {

// The JPEG image object as a reader: made over a file, it holds the file's
// bytes (up to the end of the image) and knows the header's size; the first
// pull starts the decoding.
//
// A colour image gives each row as soon as libjpeg has made it. A file of
// several scans is then read in buffered-image mode: the scans before the
// last are taken in, and the rows come while the last one is read, each
// then what a decode of the whole file gives. A grey image, and any image in
// palette mode (quantised to at most 236 colours, as for a display of 8 bits
// or fewer; the program runs on true-colour displays and leaves it off), is
// decoded whole on the first pull and gives no row while reading: it is a
// third the size of a colour one, and its file's bytes are let go before the
// reduction takes its rows.
// How a JPEG is decoded. The program uses the defaults; the others are
// kept for comparison.
struct JpegOptions {
  bool paletteMode = false;
  // Off: a file of several scans is decoded in one pass after all of them,
  // its rows given as that pass makes them.
  bool rowsDuringLastScan = true;
};

class JpegImage : public ImageReader {
 public:
  // Reads the file and its header. An empty file has a size of 0 x 0 and
  // fails when decoded.
  explicit JpegImage(ByteSource& source, JpegOptions options = {});

  int Width() const { return width_; }
  int Height() const { return height_; }

  std::optional<int> NextRow() override;
  const Raster& Working() const override { return raster_; }
  int RowsGiven() const override { return rowsGiven_; }

 private:
  void StartDecoding();
  void ReadRow(int y);
  void FinishDecoding();
  void ReadRowsAfterAllScans();

  JpegOptions options_;
  JpegData data_;
  std::optional<JpegDecompressor> jpeg_;
  int width_ = 0;
  int height_ = 0;
  bool started_ = false;
  bool duringLastScan_ = false;
  bool swapRows_ = false;
  int rowsGiven_ = 0;
  Raster raster_;
};

}  // namespace tolvane
