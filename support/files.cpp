// What the files of every platform share; the system calls are in
// files_posix.cpp and files_win32.cpp.

#include "support/files.h"

#include <algorithm>
#include <string>

#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

void InputFile::Skip(std::uint64_t count) {
  const std::uint64_t target = position_ + count < position_ ? size_ : position_ + count;
  const std::uint64_t clamped = target > size_ ? size_ : target;
  SeekTo(clamped);
  position_ = clamped;
}

ByteBlock InputFile::ReadRest(std::size_t pieceSize) {
  ByteBlock data = FileBlock(size_ > position_ ? size_ - position_ : 0);
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t piece = std::min(pieceSize, data.size() - done);
    const std::size_t got = Read(data.data() + done, piece);
    if (got != piece) throw Error(std::string(messages::kReadError));
    done += got;
  }
  return data;
}

std::string TemporaryFileName(std::string_view outputName, std::string_view unique) {
  // The longest name POSIX file systems and Windows (in UTF-16 units, never
  // more than UTF-8 bytes) take for one folder entry.
  constexpr std::size_t kMaxName = 255;
  const std::size_t added = 1 + unique.size() + 4;
  std::size_t kept = outputName.size();
  if (kept + added > kMaxName) {
    kept = kMaxName > added ? kMaxName - added : 0;
    // Not inside a character: back over UTF-8 continuation bytes.
    while (kept > 0 && (static_cast<unsigned char>(outputName[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string name(outputName.substr(0, kept));
  name.append(".").append(unique).append(".tmp");
  return name;
}

}  // namespace tolvane
