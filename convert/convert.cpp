#include "convert/convert.h"

#include <memory>
#include <optional>

#include "convert/input_formats.h"
#include "convert/reduction.h"
#include "formats/image_reader.h"
#include "raster/raster.h"
#include "support/error.h"
#include "support/files.h"
#include "support/memory_budget.h"
#include "support/messages.h"

namespace tolvane {

namespace {

// A path that already holds "_2048" names its own input when the extension
// matches; writing would destroy the input. The device-and-inode test also
// catches other spellings of the same file (case-insensitive file systems,
// links).
void RequireOutputIsNotInput(const std::string& inputPath, const std::string& outputPath) {
  if (outputPath == inputPath || SameExistingFile(inputPath, outputPath)) {
    throw Error(messages::OutputIsInput(outputPath));
  }
}

void LogOutput(Log& log, const std::string& outputPath, const Raster& output) {
  log.Append(messages::OutputPathLine(outputPath));
  log.Append(messages::OutputSizeLine(output.Width(), output.Height()));
}

}  // namespace

void ConvertImageFile(const std::string& path, Log& log, Preview& preview) {
  const ConversionBudget budget;
  const InputFormat* format = InputFormatFor(path);
  if (format == nullptr) return;

  log.Clear();
  log.Append(path);
  InputFile file(path);
  const std::unique_ptr<ImageReader> reader = format->open(file);
  const std::string outputPath = OutputPathFor(path);
  Reduction reduction(outputPath, *format);

  // Each row the reader can give while it reads is reduced (and encoded)
  // at once; the rest once the file is read and the image shown.
  while (const std::optional<int> y = reader->NextRow()) {
    reduction.PushWhileReading(reader->Working(), *y);
  }
  format->show(*reader, log, preview);
  reduction.Complete(reader->WorkingRaster(), reader->RowsGiven());
  if (!reduction.Target()) return;

  const Raster& output = reduction.Output();
  preview.Show(output);
  RequireOutputIsNotInput(path, outputPath);
  reduction.Write(reader->InterlaceMethod());
  LogOutput(log, outputPath, output);
}

}  // namespace tolvane
