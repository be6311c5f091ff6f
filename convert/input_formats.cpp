#include "convert/input_formats.h"

#include <array>
#include <vector>

#include "formats/bmp/bmp.h"
#include "formats/jpeg/jpeg_image.h"
#include "formats/png/png_encoder.h"
#include "formats/png/png_reader.h"
#include "formats/tiff/tiff_reader.h"
#include "support/files.h"
#include "support/messages.h"

namespace tolvane {

namespace {

std::unique_ptr<ImageReader> OpenJpeg(ByteSource& file) {
  return std::make_unique<JpegImage>(file);
}
std::unique_ptr<ImageReader> OpenPng(ByteSource& file) { return std::make_unique<PngReader>(file); }
std::unique_ptr<ImageReader> OpenTiff(ByteSource& file) { return OpenTiffReader(file); }

// Each format's order: JPEG and TIFF show the image before the size line,
// PNG and BMP after it.

void ShowPreviewThenSize(ImageReader& reader, Log& log, Preview& preview) {
  const Raster& working = reader.WorkingRaster();
  preview.Show(working);
  log.Append(messages::SizeLine(working.Width(), working.Height()));
}

void ShowSizeThenPreview(ImageReader& reader, Log& log, Preview& preview) {
  const Raster& working = reader.WorkingRaster();
  log.Append(messages::SizeLine(working.Width(), working.Height()));
  preview.Show(working);
}

// The PNG's reader is the one OpenPng made.
void ShowPng(ImageReader& reader, Log& log, Preview& preview) {
  const PngImage& png = static_cast<const PngReader&>(reader).Image();
  log.Append(messages::SizeLine(png.Width(), png.Height()));
  preview.Show(png);
}

void WritePngOutput(const Raster& output, int interlace, const std::string& path) {
  SavePngFile(output, path, static_cast<std::uint8_t>(interlace));
}

void WriteBmpOutput(const Raster& output, int /*interlace*/, const std::string& path) {
  SaveBmpFile(output, path);
}

constexpr std::string_view kJpegExtensions[] = {".JPG", ".JPEG"};
constexpr std::string_view kTiffExtensions[] = {".TIF", ".TIFF"};
constexpr std::string_view kPngExtensions[] = {".PNG"};
constexpr std::string_view kBmpExtensions[] = {".BMP"};

// A BMP, a PNG that is interlaced or not RGB, a grey or palette JPEG and a
// TIFF read on Windows give no row while reading, and BMP output is written
// whole: those are converted on one thread.
constexpr std::array kFormats{
    InputFormat{"jpeg", kJpegExtensions, OpenJpeg, ShowPreviewThenSize, WritePngOutput, ".png",
                true},
    InputFormat{"tiff", kTiffExtensions, OpenTiff, ShowPreviewThenSize, WritePngOutput, ".png",
                true},
    InputFormat{"png", kPngExtensions, OpenPng, ShowPng, WritePngOutput, ".png", true},
    InputFormat{"bmp", kBmpExtensions, OpenBmpReader, ShowSizeThenPreview, WriteBmpOutput, ".bmp",
                false},
};

}  // namespace

std::span<const InputFormat> InputFormats() { return kFormats; }

const InputFormat* InputFormatFor(std::string_view path, Separators separators) {
  const std::string extension = UpperAscii(ExtensionOf(path, separators));
  for (const InputFormat& format : kFormats) {
    for (std::string_view candidate : format.extensions) {
      if (extension == candidate) return &format;
    }
  }
  return nullptr;
}

std::string HandledExtensions() {
  std::vector<std::string> all;
  for (const InputFormat& format : kFormats) {
    for (std::string_view extension : format.extensions) all.push_back(LowerAscii(extension));
  }
  std::string list;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) list += i + 1 == all.size() ? " or " : ", ";
    list += all[i];
  }
  return list;
}

Raster ReadWorkingRaster(const InputFormat& format, const std::string& path, Log& log,
                         Preview& preview) {
  InputFile file(path);
  const std::unique_ptr<ImageReader> reader = format.open(file);
  while (reader->NextRow()) {}
  format.show(*reader, log, preview);
  return reader->WorkingRaster();
}

}  // namespace tolvane
