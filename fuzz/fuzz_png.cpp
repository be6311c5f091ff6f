#include <optional>

#include "formats/png/png_reader.h"
#include "fuzz/row_check.h"
#include "raster/surface.h"
#include "support/byte_source.h"
#include "support/error.h"

// The reader as the conversion pulls it: the rows it gives while reading must
// be the working raster's; then the decoded image drawn as the preview does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvane::MemorySource source({data, size});
  tolvane::fuzz::RowCheck rows;
  std::optional<tolvane::PngReader> reader;
  try {
    reader.emplace(source);
    rows.Pull(*reader);
  } catch (const tolvane::Error&) {
    return 0;
  }
  const tolvane::PngImage& image = reader->Image();
  try {
    rows.RequireFinalRows(reader->WorkingRaster(), reader->RowsGiven());
  } catch (const tolvane::Error&) {}
  try {
    // The preview's box, and a box that is neither a multiple nor a divisor of the image.
    tolvane::Surface box(249, 147);
    image.Draw(box, tolvane::Rect{27, 0, 222, 147});
    image.Draw(box, tolvane::Rect{3, 5, 3 + 37, 5 + 23});
  } catch (const tolvane::Error&) {}
  return 0;
}
