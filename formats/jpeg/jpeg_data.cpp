#include "formats/jpeg/jpeg_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kTemporary = 0x01;

bool IsRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers without a length field.
bool StandsAlone(std::uint8_t marker) {
  return IsRestart(marker) || marker == kTemporary || marker == kStartOfImage;
}

// The position of the marker that ends the entropy-coded data starting at
// `from`: an FF that is neither a stuffed zero nor a restart marker; the
// end of the data when it has not come yet.
std::size_t EndOfEntropyData(std::span<const std::uint8_t> data, std::size_t from) {
  std::size_t at = from;
  while (at < data.size()) {
    const void* found = std::memchr(data.data() + at, kMarkerPrefix, data.size() - at);
    if (found == nullptr) return data.size();
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
    if (at + 1 >= data.size()) return data.size();
    const std::uint8_t next = data[at + 1];
    if (next == kMarkerPrefix) {
      at += 1;  // a fill byte before the marker
    } else if (next == 0x00 || IsRestart(next)) {
      at += 2;
    } else {
      return at;
    }
  }
  return data.size();
}

// The first piece read, and the sizes after which the walk looks for the
// end: each twice the one before, so the file is walked at most about twice
// over, and little is read past the end of the image.
constexpr std::size_t kFirstPiece = std::size_t{1} << 20;
// Up to this much is held at once from the start; a larger file grows in
// steps, so that a huge file whose image ends early is not held whole.
constexpr std::uint64_t kFirstBlock = std::uint64_t{64} << 20;

ByteBlock Grown(const ByteBlock& block, std::uint64_t size) {
  ByteBlock grown = FileBlock(size);
  if (!block.empty()) std::memcpy(grown.data(), block.data(), block.size());
  return grown;
}

}  // namespace

JpegLayout WalkJpeg(std::span<const std::uint8_t> data) {
  JpegLayout layout;
  if (data.size() < 2) return layout;
  if (data[0] != kMarkerPrefix || data[1] != kStartOfImage) {
    layout.lost = true;
    return layout;
  }
  std::size_t at = 2;
  for (;;) {
    // libjpeg skips anything before the next FF, and any run of FF.
    while (at < data.size() && data[at] != kMarkerPrefix) ++at;
    while (at < data.size() && data[at] == kMarkerPrefix) ++at;
    if (at >= data.size()) return layout;
    const std::uint8_t marker = data[at++];
    if (marker == kEndOfImage) {
      layout.end = at;
      return layout;
    }
    if (marker == 0x00 || StandsAlone(marker)) continue;
    if (data.size() - at < 2) return layout;
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    if (length < 2) {
      layout.lost = true;
      return layout;
    }
    if (length > data.size() - at) return layout;
    at += length;
    if (marker == kStartOfScan) {
      ++layout.scans;
      at = EndOfEntropyData(data, at);
    }
  }
}

JpegData ReadJpegData(ByteSource& source) {
  const std::uint64_t size =
      source.Size() > source.Position() ? source.Size() - source.Position() : 0;
  JpegData data;
  data.block = FileBlock(std::min(size, kFirstBlock));
  std::uint64_t walkAt = std::min<std::uint64_t>(size, kFirstPiece);
  JpegLayout layout;
  while (data.size < size) {
    if (data.size == data.block.size()) {
      data.block = Grown(data.block, std::min<std::uint64_t>(size, 2 * data.size));
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(walkAt, data.block.size()) - data.size);
    if (source.Read(data.block.data() + data.size, wanted) != wanted) {
      throw Error(std::string(messages::kReadError));
    }
    data.size += wanted;
    if (data.size < walkAt) continue;
    if (!layout.lost) {
      layout = WalkJpeg(data.Bytes());
      if (layout.end) break;
    }
    walkAt = std::min(size, 2 * walkAt);
  }
  data.size = layout.end.value_or(data.size);
  data.scans = layout.scans;
  return data;
}

}  // namespace tolvane
