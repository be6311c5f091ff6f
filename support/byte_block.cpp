#include "support/byte_block.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace tolvane {

ByteBlock ByteBlock::Zeroed(std::size_t size) {
  ByteBlock block;
  if (size == 0) return block;
  block.bytes_ = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (block.bytes_ == nullptr) throw std::bad_alloc();
  block.size_ = size;
  return block;
}

ByteBlock::~ByteBlock() { Release(); }

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ByteBlock::Release() noexcept {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace tolvane
