#pragma once

#include <cstddef>

namespace tolvane {

// Where an encoder's bytes go: an output file (AtomicOutputFile), or memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all `count` bytes, or fails with the stream write error.
  virtual void Write(const void* data, std::size_t count) = 0;
};

}  // namespace tolvane
