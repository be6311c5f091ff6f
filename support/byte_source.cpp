/*
 * Hands a source's bytes to readers: FileBlock turns a refused allocation into the out-of-memory
 * error, ReadExact turns a short read into the read error, and MemorySource serves a span by
 * advancing a position that Read, Skip and ReadRest never move past its end.
 */
#include "support/byte_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

ByteBlock FileBlock(std::uint64_t size) {
  try {
    return ByteBlock::Zeroed(size);
  } catch (const std::bad_alloc&) {
    throw Error(std::string(messages::kOutOfMemory));
  }
}

void ByteSource::ReadExact(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) throw Error(std::string(messages::kReadError));
}

std::size_t MemorySource::Read(void* buffer, std::size_t count) {
  // Clamped to what is left, so at the end this returns 0; e.g. 10 bytes at position 8 with count
  // 5 copies 2.
  const std::size_t got = std::min(count, bytes_.size() - position_);
  if (got > 0) std::memcpy(buffer, bytes_.data() + position_, got);
  position_ += got;
  return got;
}

void MemorySource::Skip(std::uint64_t count) {
  position_ += static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - position_));
}

ByteBlock MemorySource::ReadRest(std::size_t) {
  // The piece size is unused here: bytes already in memory are copied in one piece.
  ByteBlock data = FileBlock(bytes_.size() - position_);
  if (!data.empty()) std::memcpy(data.data(), bytes_.data() + position_, data.size());
  position_ = bytes_.size();
  return data;
}

}  // namespace tolvane
