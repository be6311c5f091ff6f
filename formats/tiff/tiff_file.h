#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>

#include "support/byte_block.h"
#include "support/byte_source.h"

namespace tolvane {

// The bytes of a file held whole, as libtiff's client procedures read them.
struct TiffBytes {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
};

struct TiffDeleter {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffDeleter>;

// A TIFF file opened at its first directory, with libtiff's messages dropped
// and its single allocations held to the memory the conversion has left.
//
// The rest of the source is read first and held whole, and libtiff reads it
// through a mapping of those bytes: libtiff 4.5 reads uncompressed strips
// and tiles correctly only through a mapping (without one, it fails valid
// files of odd-sized uncompressed tiles), and it reads fastest so. Fails
// with the source's read error or out-of-memory message, and with the
// invalid-stream-format message for a file libtiff cannot open.
class TiffFile {
 public:
  explicit TiffFile(ByteSource& source);
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* Get() const { return tif_.get(); }

 private:
  ByteBlock held_;
  TiffBytes bytes_;
  TiffHandle tif_;
};

[[noreturn]] void ThrowInvalidTiff();

}  // namespace tolvane
