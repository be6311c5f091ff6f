// Writes a baseline colour JPEG of the given size, row by row, so that a
// picture far larger than memory is cheap to make: smooth ramps of red and
// green under a chequer of blue, which the reduction averages into a
// picture of its own.
//
//   tolvane_make_jpeg WIDTH HEIGHT OUT.jpg
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

bool ParseSide(const char* text, JDIMENSION& side) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > JPEG_MAX_DIMENSION) return false;
  side = static_cast<JDIMENSION>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  if (argc != 4 || !ParseSide(argv[1], width) || !ParseSide(argv[2], height)) {
    std::fputs("usage: tolvane_make_jpeg WIDTH HEIGHT OUT.jpg\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t{width} * 3);
  while (info.next_scanline < height) {
    const JDIMENSION y = info.next_scanline;
    for (JDIMENSION x = 0; x < width; ++x) {
      JSAMPLE* pixel = &row[std::size_t{x} * 3];
      pixel[0] = static_cast<JSAMPLE>(std::uint64_t{x} * 255 / width);
      pixel[1] = static_cast<JSAMPLE>(std::uint64_t{y} * 255 / height);
      pixel[2] = static_cast<JSAMPLE>(((x / 97 + y / 89) % 2) != 0 ? 210 : 40);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
