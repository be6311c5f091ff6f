#include <memory>
#include <span>

#include "formats/tiff/tiff_reader.h"
#include "fuzz/row_check.h"
#include "support/byte_source.h"
#include "support/error.h"

// The reader as the conversion pulls it (band by band where it can), against
// the whole-image read of the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto whole = tolvane::fuzz::Attempt([&] {
    tolvane::MemorySource source(bytes);
    const auto reader = tolvane::OpenTiffReader(source, tolvane::TiffReadOrder::WholeImage);
    return tolvane::ReadWholeImage(*reader);
  });
  tolvane::fuzz::RowCheck rows;
  int rowsGiven = 0;
  const auto bands = tolvane::fuzz::Attempt([&] {
    tolvane::MemorySource source(bytes);
    const std::unique_ptr<tolvane::ImageReader> reader = tolvane::OpenTiffReader(source);
    rows.Pull(*reader);
    rowsGiven = reader->RowsGiven();
    return reader->WorkingRaster();
  });
  tolvane::fuzz::RequireSame(whole, bands);
  if (bands.raster) rows.RequireFinalRows(*bands.raster, rowsGiven);
  return 0;
}
