/*
 * Encodes a growing image to PNG on a worker thread. Push appends row pointers under the mutex and
 * wakes the worker, while Work creates the output file and writer, then waits in WaitForRow for
 * each row in turn. Finish marks the end and joins. Commit, after Finish, rethrows the worker's
 * exception or rejects an incomplete image, and otherwise puts the file in place; the destructor
 * sets stopping_ so an unfinished worker returns early.
 */
#include "convert/background_encoder.h"

#include <stdexcept>
#include <utility>

#include "formats/png/png_encoder.h"

namespace tolvane {

BackgroundPngEncoder::BackgroundPngEncoder(std::string path, int width, int height)
    : path_(std::move(path)), width_(static_cast<std::uint32_t>(width)) {
  rows_.reserve(static_cast<std::size_t>(height));
  // Started last, after rows_ is reserved, so Work sees every member already set.
  worker_ = std::jthread([this, height] { Work(static_cast<std::uint32_t>(height)); });
}

BackgroundPngEncoder::~BackgroundPngEncoder() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  rowArrived_.notify_one();
  // After Finish the thread is already joined and no longer joinable, so this join is skipped.
  if (worker_.joinable()) worker_.join();
}

void BackgroundPngEncoder::Push(const std::uint8_t* bgrx) {
  {
    const std::lock_guard lock(mutex_);
    rows_.push_back(bgrx);
  }
  rowArrived_.notify_one();
}

void BackgroundPngEncoder::Finish() {
  {
    const std::lock_guard lock(mutex_);
    noMoreRows_ = true;
  }
  rowArrived_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void BackgroundPngEncoder::Commit() {
  // Releases the writer, which refers to file_, before the file is committed or left behind.
  writer_.reset();
  if (failure_) std::rethrow_exception(failure_);
  if (!complete_) throw std::logic_error("the output file was committed before its last row");
  file_->Commit();
}

// Row y once it is pushed; null when no more rows come or the encoder stops.
const std::uint8_t* BackgroundPngEncoder::WaitForRow(std::size_t y) {
  std::unique_lock lock(mutex_);
  rowArrived_.wait(lock, [&] { return stopping_ || noMoreRows_ || rows_.size() > y; });
  // Stopping wins over a row already present: once stopping_ is set, the worker gets null even for
  // pushed rows.
  return !stopping_ && rows_.size() > y ? rows_[y] : nullptr;
}

void BackgroundPngEncoder::Work(std::uint32_t height) {
  try {
    file_ = std::make_unique<AtomicOutputFile>(path_);
    png::ImageHeader header;
    header.width = width_;
    header.height = height;
    writer_ = std::make_unique<png::PngWriter>(*file_, header);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = WaitForRow(y);
      // Returning leaves complete_ false: with height 3 and Finish after two rows, WaitForRow(2)
      // gives null and Commit throws instead of committing.
      if (row == nullptr) return;
      writer_->WriteRowBgrx(row);
    }
    writer_->Finish();
    complete_ = true;
  } catch (...) {
    failure_ = std::current_exception();  // rethrown on the caller's thread
  }
}

}  // namespace tolvane
