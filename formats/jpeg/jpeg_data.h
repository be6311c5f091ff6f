#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "support/byte_block.h"
#include "support/byte_source.h"

namespace tolvane {

// What a walk through a JPEG file's marker segments finds, skipping the
// entropy-coded data between them as libjpeg's marker reader does.
struct JpegLayout {
  // The start-of-scan markers met before the end (or before the data ran out).
  int scans = 0;
  // Just past the end-of-image marker, once it has been met.
  std::optional<std::size_t> end;
  // The walk met something it cannot step over (a segment length below 2),
  // so where the data end cannot be told; libjpeg may read on.
  bool lost = false;
};

JpegLayout WalkJpeg(std::span<const std::uint8_t> data);

inline int CountJpegScans(std::span<const std::uint8_t> data) { return WalkJpeg(data).scans; }

// The bytes of a JPEG file that its decoder reads, with the scans they hold:
// read from the source's position in growing pieces up to the end-of-image
// marker, or to the end of the file when there is none, or when the walk is
// lost. Whatever follows the marker is not read beyond the last piece. Fails
// with the stream read error when the file gives fewer bytes than its size,
// and with the out-of-memory message when the bytes cannot be held.
struct JpegData {
  ByteBlock block;
  std::size_t size = 0;  // the bytes of block that hold the file
  int scans = 0;
  std::span<const std::uint8_t> Bytes() const { return {block.data(), size}; }
};

JpegData ReadJpegData(ByteSource& source);

}  // namespace tolvane
