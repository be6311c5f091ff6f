#include "convert/reduction.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

Reduction::Reduction(std::string outputPath, const InputFormat& format)
    : outputPath_(std::move(outputPath)), format_(format) {}

void Reduction::PushWhileReading(const Raster& source, int y) { Push(source, y, true); }

void Reduction::Complete(const Raster& working, int rowsGiven) {
  for (int y = rowsGiven; y < working.Height(); ++y) Push(working, y, false);
}

void Reduction::Push(const Raster& source, int y, bool whileReading) {
  if (y == 0) Start(source, whileReading);
  if (!reducer_) return;
  reducer_->PushRow(source, y);
  // Each output row done goes on to the encoder as it is, in place.
  while (encoder_ && rowsEncoded_ < reducer_->RowsDone()) {
    encoder_->Push(output_.Row(rowsEncoded_++).data());
  }
}

void Reduction::Start(const Raster& source, bool whileReading) {
  encoder_.reset();
  reducer_.reset();
  output_ = Raster();
  outputFailure_ = nullptr;
  target_ = std::nullopt;
  rowsEncoded_ = 0;
  if (!NeedsReduction(source.Width(), source.Height())) return;
  target_ = ReducedSizeFor(source.Width(), source.Height());
  if (target_->width == 0 || target_->height == 0) return;
  try {
    // The reducer writes every row, and the white a new raster gets would
    // only delay the first of them.
    output_.SetSizeToOverwrite(target_->width, target_->height);
    reducer_.emplace(source, output_);
  } catch (...) {
    outputFailure_ = std::current_exception();
    reducer_.reset();
    output_ = Raster();
    return;
  }
  // Rows that come once the file is read leave nothing for a second thread
  // to overlap with: the writer then takes the reduced raster whole.
  if (whileReading && format_.encodesWhileReading) {
    try {
      encoder_ =
          std::make_unique<BackgroundPngEncoder>(outputPath_, target_->width, target_->height);
    } catch (const std::system_error&) {
      // Without a second thread the output is written once reduced.
    }
  }
}

const Raster& Reduction::Output() {
  if (target_ && (target_->width == 0 || target_->height == 0)) {
    throw Error(messages::ReducedSideZero(target_->width, target_->height));
  }
  if (outputFailure_) std::rethrow_exception(outputFailure_);
  if (!reducer_ || !reducer_->Finished()) {
    throw std::logic_error("the reader did not give every row of its image");
  }
  reducer_.reset();  // its buffers are not needed while the output is written
  if (encoder_) encoder_->Finish();
  return output_;
}

void Reduction::Write(int interlace) {
  if (encoder_) {
    encoder_->Commit();
  } else {
    format_.write(output_, interlace, outputPath_);
  }
}

}  // namespace tolvane
