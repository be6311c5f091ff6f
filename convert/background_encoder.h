#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace tolvane {

namespace png {
class PngWriter;
}

// Writes an image as a PNG file (8-bit RGB, not interlaced) on a thread of
// its own while the caller is still making its rows: each row is encoded as
// soon as it is pushed. Nothing appears under the file's name until Commit;
// whatever goes wrong on the thread is kept and rethrown by Commit, on the
// caller's thread.
class BackgroundPngEncoder {
 public:
  // Starts the thread, which creates the (temporary) file at once. Fails
  // when the thread cannot start.
  BackgroundPngEncoder(std::string path, int width, int height);
  // Stops the thread; the file goes unless committed.
  ~BackgroundPngEncoder();
  BackgroundPngEncoder(const BackgroundPngEncoder&) = delete;
  BackgroundPngEncoder& operator=(const BackgroundPngEncoder&) = delete;

  // The next row from the top: width pixels of blue, green, red and an
  // ignored fourth byte, read where they are. They must stay in place and
  // unchanged until Finish has returned.
  void Push(const std::uint8_t* bgrx);
  // No more rows come: returns once every row pushed is encoded, or the
  // encoding has failed.
  void Finish();
  // After Finish: rethrows the encoding's failure, or puts the file in place.
  void Commit();

 private:
  void Work(std::uint32_t height);
  const std::uint8_t* WaitForRow(std::size_t y);

  std::string path_;
  std::uint32_t width_ = 0;

  std::mutex mutex_;
  std::condition_variable rowArrived_;
  std::vector<const std::uint8_t*> rows_;  // guarded by mutex_
  bool noMoreRows_ = false;                // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_

  // The thread's own until it has been joined.
  std::unique_ptr<AtomicOutputFile> file_;
  std::unique_ptr<png::PngWriter> writer_;
  bool complete_ = false;
  std::exception_ptr failure_;

  std::jthread worker_;  // last: joined before the members it uses go
};

}  // namespace tolvane
