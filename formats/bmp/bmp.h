#pragma once

#include <memory>
#include <string>

#include "formats/image_reader.h"
#include "raster/raster.h"
#include "support/byte_source.h"

namespace tolvane {

// Reads a Windows bitmap from the source: the image is decoded when the
// reader is made, and gives no row while reading.
std::unique_ptr<ImageReader> OpenBmpReader(ByteSource& source);

// Reads a Windows bitmap into raster, which loses what it held; a failure
// leaves raster as it was. LoadBmpFile opens the file first.
void LoadBmp(ByteSource& source, Raster& raster);
void LoadBmpFile(const std::string& path, Raster& raster);

// Writes raster as a Windows bitmap file, atomically.
void SaveBmpFile(const Raster& raster, const std::string& path);

}  // namespace tolvane
