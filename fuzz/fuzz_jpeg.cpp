#include <span>

#include "formats/jpeg/jpeg_image.h"
#include "fuzz/row_check.h"
#include "support/byte_source.h"
#include "support/error.h"

// The reader as the conversion pulls it, against the plain decode of the same
// bytes: a multi-scan file gives its rows while its last scan is read, and
// must still give the pixels of a decode after all its scans.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto plain = tolvane::fuzz::Attempt([&] {
    tolvane::MemorySource source(bytes);
    tolvane::JpegImage image(source, {.rowsDuringLastScan = false});
    return tolvane::ReadWholeImage(image);
  });
  tolvane::fuzz::RowCheck rows;
  int rowsGiven = 0;
  const auto pulled = tolvane::fuzz::Attempt([&] {
    tolvane::MemorySource source(bytes);
    tolvane::JpegImage image(source);
    rows.Pull(image);
    rowsGiven = image.RowsGiven();
    return image.WorkingRaster();
  });
  tolvane::fuzz::RequireSame(plain, pulled);
  if (pulled.raster) rows.RequireFinalRows(*pulled.raster, rowsGiven);
  return 0;
}
