/*
 * Checks that the reader for a path follows only its last extension, in any letter case, and that
 * JPEG input gives PNG output while BMP input stays BMP.
 */
#include "convert/input_formats.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(InputFormats, TheExtensionPicksTheReaderInAnyCase) {
  const struct {
    const char* path;
    const char* format;  // "" for none
  } cases[] = {
      {"C:\\p\\photo.jpg", "jpeg"}, {"C:\\p\\photo.jPg", "jpeg"}, {"C:\\p\\photo.Jpeg", "jpeg"},
      {"C:\\p\\scan.tIf", "tiff"},  {"C:\\p\\scan.TIFF", "tiff"}, {"C:\\p\\art.png", "png"},
      {"C:\\p\\a.b.BMP", "bmp"},    {"C:\\p\\anim.gif", ""},      {"C:\\p\\photo.jpe", ""},
      {"C:\\p\\noext", ""},         {"C:\\a.b\\file", ""},        {"C:\\p\\.png", "png"},
  };
  for (const auto& c : cases) {
    // With Windows separators a dot in a folder name, as in C:\a.b\file, gives no extension, while
    // a bare .png name still counts as one.
    const InputFormat* format = InputFormatFor(c.path, kWindowsSeparators);
    EXPECT_EQ(format == nullptr ? "" : format->name, std::string_view(c.format)) << c.path;
  }
  EXPECT_EQ(InputFormatFor("photo.jpg")->outputExtension, ".png");
  EXPECT_EQ(InputFormatFor("picture.bmp")->outputExtension, ".bmp");
}

TEST(InputFormats, TheCommandLineListsEveryHandledExtension) {
  EXPECT_EQ(HandledExtensions(), ".jpg, .jpeg, .tif, .tiff, .png or .bmp");
}

}  // namespace
}  // namespace tolvane
