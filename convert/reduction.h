#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "convert/background_encoder.h"
#include "convert/input_formats.h"
#include "convert/size_rule.h"
#include "raster/raster.h"
#include "raster/reduce.h"

namespace tolvane {

// The reduction of one conversion's image, fed the image's rows in order.
// The first row starts it: the size rule is applied to the image once, and
// when a side exceeds MaxSide the output raster is made and each row goes
// into the halftone reducer as it comes. Rows that come while the file is
// still read, for a PNG output, also go on at once to an encoder thread
// (BackgroundPngEncoder), so that the encoder, the longest single step, runs
// beside the decoder; otherwise the output is written once reduced.
//
// A failure to make the output raster is kept and rethrown by Output, where
// the conversion's order meets it (after the image is shown); whatever goes
// wrong on the encoder thread is rethrown by Write.
class Reduction {
 public:
  Reduction(std::string outputPath, const InputFormat& format);

  // Row y of `source` is final while the file is still read. Rows come top
  // to bottom; row 0 starts the reduction over `source`.
  void PushWhileReading(const Raster& source, int y);
  // Once the file is read: the rows of the working raster that were not
  // pushed, `rowsGiven` being how many of its top rows were (when none
  // were, the reduction starts over).
  void Complete(const Raster& working, int rowsGiven);

  // The size rule's answer for the image: nothing when no side exceeds
  // MaxSide.
  const std::optional<ReducedSize>& Target() const { return target_; }

  // The reduced image (a raster of the target size, alpha None) once every
  // row is in. Fails for a reduced side of 0, and with the output raster's
  // own failure.
  const Raster& Output();

  // After Output: puts the file encoded beside the decoding in place, or
  // rethrows its failure; or writes the output with the format's writer (a
  // PNG with `interlace`).
  void Write(int interlace);

 private:
  void Push(const Raster& source, int y, bool whileReading);
  void Start(const Raster& source, bool whileReading);

  std::string outputPath_;
  const InputFormat& format_;
  std::optional<ReducedSize> target_;
  Raster output_;
  std::exception_ptr outputFailure_;
  std::optional<RasterReducer> reducer_;  // writes into output_
  int rowsEncoded_ = 0;
  // While it lives it reads output_'s rows: destroyed first.
  std::unique_ptr<BackgroundPngEncoder> encoder_;
};

}  // namespace tolvane
