#include "support/byte_block.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace tolvane {

ByteBlock ByteBlock::Zeroed(std::uint64_t size) {
  ByteBlock block;
  if (size == 0) return block;
  // In a 32-bit program a size from a header can pass the address range,
  // and every pointer difference within a block must fit a ptrdiff_t: a
  // program given 4 GiB of address space could otherwise be handed more
  // than 2 GiB in one piece.
  if (size > static_cast<std::uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
  block.charge_ = MemoryCharge::For(size);
  block.bytes_ = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (block.bytes_ == nullptr) throw std::bad_alloc();
  block.size_ = static_cast<std::size_t>(size);
  return block;
}

ByteBlock::~ByteBlock() { Release(); }

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      charge_(std::move(other.charge_)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    charge_ = std::move(other.charge_);
  }
  return *this;
}

// The charge goes back once the bytes are gone, not before.
void ByteBlock::Release() noexcept {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  charge_ = MemoryCharge();
}

}  // namespace tolvane
