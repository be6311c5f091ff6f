/*
 * Loads a TIFF whole through ReadWholeImage. The raster is assigned only after that call returns,
 * so a throw leaves it unchanged.
 */
#include "formats/tiff/tiff_reader.h"

#include "support/files.h"

namespace tolvane {

void LoadTiff(ByteSource& source, Raster& raster) {
  const std::unique_ptr<ImageReader> reader = OpenTiffReader(source);
  raster = ReadWholeImage(*reader);
}

void LoadTiffFile(const std::string& path, Raster& raster) {
  InputFile file(path);
  LoadTiff(file, raster);
}

}  // namespace tolvane
