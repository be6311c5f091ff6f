#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convert/log_and_preview.h"
#include "formats/image_reader.h"
#include "raster/raster.h"
#include "support/byte_source.h"
#include "support/paths.h"

namespace tolvane {

// One input format: everything the conversion, the command line and the
// fuzzers need to know of it. A format is its module under formats/ and one
// entry of InputFormats(); a platform picks its own reader there.
struct InputFormat {
  // Its name; lower-cased, also the folder of its fuzzing seeds.
  std::string_view name;
  // The extensions that pick it, upper-cased, with the dot.
  std::span<const std::string_view> extensions;
  // Opens the format's reader over the file: reads as far as its header.
  std::unique_ptr<ImageReader> (*open)(ByteSource& file);
  // Once the file is read: appends the size line and shows the image, in
  // this format's order. A PNG is shown as the decoded PNG itself, which
  // draws with its transparency; every other format as its working raster.
  void (*show)(ImageReader& reader, Log& log, Preview& preview);
  // Writes the reduced raster to `path`; a PNG output keeps `interlace`.
  void (*write)(const Raster& output, int interlace, const std::string& path);
  // The output file's extension.
  std::string_view outputExtension;
  // The output is a PNG that can be encoded a row at a time: when the
  // reader gives its rows while it reads, they are encoded meanwhile on a
  // second thread.
  bool encodesWhileReading;
};

// Every format the program reads, in the order the texts name them.
std::span<const InputFormat> InputFormats();

// The format of a path's extension in any ASCII case; nothing for every
// other extension, or none.
const InputFormat* InputFormatFor(std::string_view path,
                                  Separators separators = kPlatformSeparators);

// The handled extensions as the command line lists them:
// ".jpg, .jpeg, .tif, .tiff, .png or .bmp".
std::string HandledExtensions();

// Reads a file by its format into the working raster, as a conversion does
// before it reduces: the size line and the image go to the log and the
// preview in the format's order.
Raster ReadWorkingRaster(const InputFormat& format, const std::string& path, Log& log,
                         Preview& preview);

}  // namespace tolvane
