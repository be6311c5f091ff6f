#pragma once

#include <cstddef>
#include <cstdint>

#include "support/memory_budget.h"

namespace tolvane {

// A block of bytes, all zero when it is made, owned until it is destroyed:
// the one way the program makes a large block (a pixel store, a file's
// contents), and where the memory budget is kept (support/memory_budget.h).
// It comes from calloc, whose fresh pages are committed only where bytes
// are written.
class ByteBlock {
 public:
  ByteBlock() = default;
  // Throws std::bad_alloc when the size does not fit in memory's address
  // range, when the budget refuses it or when the system does; zero bytes
  // make an empty block.
  static ByteBlock Zeroed(std::uint64_t size);

  ~ByteBlock();
  ByteBlock(ByteBlock&& other) noexcept;
  ByteBlock& operator=(ByteBlock&& other) noexcept;
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return bytes_; }
  std::uint8_t* end() { return bytes_ + size_; }
  const std::uint8_t* begin() const { return bytes_; }
  const std::uint8_t* end() const { return bytes_ + size_; }

 private:
  void Release() noexcept;

  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  MemoryCharge charge_;
};

}  // namespace tolvane
