#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

// A block of bytes, all zero when it is made, owned until it is destroyed:
// a pixel store, a file's contents. It comes from calloc, whose fresh pages
// are committed only where bytes are written.
class ByteBlock {
 public:
  ByteBlock() = default;
  // Throws std::bad_alloc when the system refuses; zero bytes make an empty block.
  static ByteBlock Zeroed(std::size_t size);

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
};

}  // namespace tolvane
