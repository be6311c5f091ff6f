// make_seeds FOLDER: writes small files of every kind the readers take into
// FOLDER/bmp, FOLDER/png, FOLDER/jpeg and FOLDER/tiff, as starting points for
// the fuzzers.
// make_seeds --convert FOLDER: makes the whole conversion's seeds in
// FOLDER/convert from the files in each format's folder, each prefixed with
// the byte by which fuzz_convert picks that format.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/input_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// There is no check on the stream: if the file can't be opened, for instance because the folder
// doesn't exist, nothing is written and nothing is reported.
void Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Appends the low `bytes` bytes of `value`, lowest first, as BMP headers store them; for example,
// 0x0102 with bytes 2 appends 02 01.
void Le(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Appends all four bytes, highest first, as PNG stores chunk lengths, CRCs and IHDR fields.
void Be32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A BMP with a 40-byte header; `extra` (masks or colour table) and `pixels` as given.
Bytes Bmp(int width, int height, int bits, int compression, const Bytes& extra,
          const Bytes& pixels) {
  // The 54 used below is the 14-byte file header plus the 40-byte info header.
  Bytes out{'B', 'M'};
  // The file size covers both headers, the masks or colour table, and the pixels.
  Le(out, static_cast<std::uint32_t>(54 + extra.size() + pixels.size()), 4);
  Le(out, 0, 4);
  // This is the offset of the pixel data from the start of the file, right after the colour table
  // or masks.
  Le(out, static_cast<std::uint32_t>(54 + extra.size()), 4);
  Le(out, 40, 4);
  Le(out, static_cast<std::uint32_t>(width), 4);
  Le(out, static_cast<std::uint32_t>(height), 4);
  // Planes is always 1.
  Le(out, 1, 2);
  Le(out, static_cast<std::uint32_t>(bits), 2);
  Le(out, static_cast<std::uint32_t>(compression), 4);
  // The image size is the byte count of `pixels` exactly as given, so an RLE stream records its
  // encoded length here.
  Le(out, static_cast<std::uint32_t>(pixels.size()), 4);
  // Four zero fields follow: horizontal and vertical resolution, colours used and colours
  // important.
  for (int i = 0; i < 4; ++i) Le(out, 0, 4);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Each entry is four bytes, with the fourth always 0, and values wrap modulo 256; for example,
// entry 2 is 74, 182, 229, 0.
Bytes Palette(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(i * 37));
    out.push_back(static_cast<std::uint8_t>(i * 91));
    out.push_back(static_cast<std::uint8_t>(255 - i * 13));
    out.push_back(0);
  }
  return out;
}

// Gives bytes that vary without a short repeat; for example, byte 8 is 8*29 + 1 = 233, kept to its
// low eight bits.
Bytes Pattern(std::size_t count) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
  return out;
}

void WriteBmps(const std::string& dir) {
  // Each pixel count is the row size padded to 4 bytes, times the height. Nine 1-bit pixels take 2
  // bytes, padded to 4, times 3 rows gives 12; five 8-bit pixels pad to 8, times 3 gives 24.
  Save(dir + "/bits1.bmp", Bmp(9, 3, 1, 0, Palette(2), Pattern(12)));
  Save(dir + "/bits4.bmp", Bmp(5, 3, 4, 0, Palette(16), Pattern(12)));
  Save(dir + "/bits8.bmp", Bmp(5, 3, 8, 0, Palette(256), Pattern(24)));
  Save(dir + "/bits16.bmp", Bmp(3, 2, 16, 0, {}, Pattern(16)));
  Bytes masks565;
  // Compression 3 (bit fields) reads these three 4-byte masks, red, green and blue, from where the
  // colour table would be.
  Le(masks565, 0xF800, 4);
  Le(masks565, 0x07E0, 4);
  Le(masks565, 0x001F, 4);
  Save(dir + "/bits16-565.bmp", Bmp(3, 2, 16, 3, masks565, Pattern(16)));
  Save(dir + "/bits24.bmp", Bmp(3, 2, 24, 0, {}, Pattern(24)));
  Save(dir + "/bits32.bmp", Bmp(3, 2, 32, 0, {}, Pattern(24)));
  // RLE8: a run, an absolute run, a delta, end of line, end of bitmap.
  const Bytes rle8{3, 1, 0, 3, 4, 5, 6, 0, 0, 2, 1, 0, 0, 2, 7, 0, 1};
  Save(dir + "/rle8.bmp", Bmp(6, 3, 8, 1, Palette(8), rle8));
  // RLE4 (compression 2) holds a run of 4 pixels alternating indices 1 and 2, an absolute run of
  // the four nibbles 3 to 6, end of line, a run of 3 of index 7, and end of bitmap.
  const Bytes rle4{4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 3, 0x77, 0, 1};
  Save(dir + "/rle4.bmp", Bmp(6, 2, 4, 2, Palette(16), rle4));
}

// The length counts only the data, while the CRC covers the type and the data but not the length;
// that is why `start` is taken after the length is written.
void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  Be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  Be32(out, static_cast<std::uint32_t>(crc));
}

// A PNG of the given header whose scan lines are the pattern, filter byte 0 to 4 in turn.
Bytes Png(int width, int height, int depth, int colorType, int interlace,
          const std::vector<std::pair<std::string, Bytes>>& extra) {
  // Samples per pixel for each colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
  // Types 1 and 5 don't exist and read as 0.
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  // Packed bits rounded up to whole bytes; for example, 7 grey pixels at 1 bit take 1 byte, and 6
  // RGB pixels at 16 bits take 36.
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * depth * channels[colorType] + 7) / 8;
  Bytes raw;
  // Enough scan lines for either interlace method.
  for (int y = 0; y < height * 2; ++y) {
    // The leading filter byte cycles through none, sub, up, average and Paeth.
    raw.push_back(static_cast<std::uint8_t>(y % 5));
    const Bytes row = Pattern(rowBytes + static_cast<std::size_t>(y));
    raw.insert(raw.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(rowBytes));
  }
  // compressBound gives the worst-case size, compress2 writes the actual size back into
  // packedSize, and the buffer is then trimmed to it.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 7);
  packed.resize(packedSize);

  // The fixed 8-byte PNG signature.
  Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
  Bytes ihdr;
  Be32(ihdr, static_cast<std::uint32_t>(width));
  Be32(ihdr, static_cast<std::uint32_t>(height));
  // After depth and colour type come compression method 0 and filter method 0, then the interlace
  // method (0 none, 1 Adam7).
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType),
                           0, 0, static_cast<std::uint8_t>(interlace)});
  PngChunk(out, "IHDR", ihdr);
  // Extra chunks go between IHDR and IDAT in the order given, so callers list PLTE before tRNS.
  for (const auto& [type, data] : extra) PngChunk(out, type.c_str(), data);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

// A zTXt chunk's data: keyword, 0, method 0, the deflated text.
Bytes CompressedText(const std::string& text) {
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 9);
  packed.resize(packedSize);
  Bytes out{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

void WritePngs(const std::string& dir) {
  // The gAMA chunk holds one 4-byte big-endian value.
  const Bytes gamma{0, 0, 0xB1, 0x8F};
  // 48 bytes, which is 16 RGB palette entries.
  const Bytes plte = Pattern(3 * 16);
  // For a palette image, tRNS gives one alpha byte per entry, here for the first four entries.
  const Bytes trns{0, 128, 255, 7};
  Save(dir + "/gray1.png", Png(7, 3, 1, 0, 0, {}));
  Save(dir + "/gray2-adam7.png", Png(9, 9, 2, 0, 1, {{"gAMA", gamma}}));
  // For grey, tRNS is a single 2-byte sample value, here 3, that marks pixels of that value as
  // transparent.
  Save(dir + "/gray2-key-text.png",
       Png(6, 3, 2, 0, 0, {{"tRNS", {0, 3}}, {"zTXt", CompressedText("a text")}}));
  Save(dir + "/gray16.png", Png(3, 3, 16, 0, 0, {{"tRNS", {0, 5}}}));
  // For RGB, tRNS is three 2-byte samples, red 1, green 2 and blue 3, naming the transparent
  // colour.
  Save(dir + "/rgb8.png", Png(5, 4, 8, 2, 0, {{"gAMA", gamma}, {"tRNS", {0, 1, 0, 2, 0, 3}}}));
  Save(dir + "/rgb16-adam7.png", Png(6, 5, 16, 2, 1, {}));
  Save(dir + "/palette4.png", Png(8, 3, 4, 3, 0, {{"PLTE", plte}, {"tRNS", trns}}));
  Save(dir + "/palette8-key.png", Png(4, 4, 8, 3, 1, {{"PLTE", plte}, {"tRNS", {255, 0}}}));
  Save(dir + "/gray-alpha.png", Png(4, 3, 8, 4, 0, {{"tEXt", {'a', 0, 'b'}}}));
  Save(dir + "/rgba16.png", Png(3, 3, 16, 6, 1, {{"pHYs", Pattern(9)}}));
}

// Errors go to the library's standard error manager, whose default handling ends the program.
void WriteJpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
               bool progressive, bool arithmetic) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // jpeg_set_defaults reads in_color_space, so that field must be set before this call, and every
  // setting below must come after it, since the defaults would overwrite them.
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantization tables within baseline limits.
  jpeg_set_quality(&cinfo, 60, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // The same pattern row, width × components bytes, is written as every scan line.
  const Bytes row = Pattern(static_cast<std::size_t>(width * components));
  // Each call writes one line and advances next_scanline, until all image_height lines are
  // written.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row.data())};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the remaining data to the file; the compressor is then freed, and only after
  // that is the file closed.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

void WriteJpegs(const std::string& dir) {
  WriteJpeg(dir + "/gray.jpg", 17, 9, 1, JCS_GRAYSCALE, false, false);
  WriteJpeg(dir + "/rgb.jpg", 19, 11, 3, JCS_RGB, false, false);
  WriteJpeg(dir + "/rgb-progressive.jpg", 19, 11, 3, JCS_RGB, true, false);
  WriteJpeg(dir + "/cmyk.jpg", 9, 9, 4, JCS_CMYK, false, false);
  WriteJpeg(dir + "/arithmetic.jpg", 9, 9, 3, JCS_RGB, false, true);
}

void WriteTiff(const std::string& path, int width, int height, int samples, int bits,
               int photometric, int compression, int extra) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Two rows per strip splits every image into several strips; for example, 5 rows make 3 strips.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  if (extra != 0) {
    const std::uint16_t kind[1] = {static_cast<std::uint16_t>(extra)};
    // One extra sample, of the given kind: associated or unassociated alpha.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kind);
  }
  if (photometric == PHOTOMETRIC_PALETTE) {
    // A colour map has 1 << bits entries; the same array serves as red, green and blue, so every
    // entry is a grey.
    std::vector<std::uint16_t> map(std::size_t{1} << bits);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint16_t>(i * 4099);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  }
  // Taken after every field is set, since the scan line size depends on width, samples and bits;
  // for example, a 17-wide bilevel line is 3 bytes.
  const tmsize_t rowBytes = TIFFScanlineSize(tif);
  Bytes row = Pattern(static_cast<std::size_t>(rowBytes));
  // Rows are written in order, one at a time, which compressed strips need.
  for (int y = 0; y < height; ++y)
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  TIFFClose(tif);
}

// Uncompressed RGB tiles of 16 x 16, with an orientation that turns the image.
void WriteTiledTiff(const std::string& path, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  // One buffer of a whole 16 × 16 tile is reused for every tile.
  Bytes tile = Pattern(static_cast<std::size_t>(TIFFTileSize(tif)));
  // A 20 × 17 image takes four tiles, at left 0 and 16 and at top 0 and 16; the edge tiles reach
  // past the image.
  for (int top = 0; top < height; top += 16) {
    for (int left = 0; left < width; left += 16) {
      TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(left),
                    static_cast<std::uint32_t>(top), 0, 0);
    }
  }
  TIFFClose(tif);
}

void WriteTiffs(const std::string& dir) {
  WriteTiff(dir + "/gray8.tif", 7, 5, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0);
  WriteTiff(dir + "/bilevel.tif", 17, 5, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 0);
  WriteTiff(dir + "/palette4.tif", 7, 5, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, 0);
  WriteTiff(dir + "/rgb8-lzw.tif", 7, 5, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0);
  WriteTiff(dir + "/rgba-straight.tif", 6, 4, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
            EXTRASAMPLE_UNASSALPHA);
  WriteTiff(dir + "/rgba-associated16.tif", 6, 4, 4, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE,
            EXTRASAMPLE_ASSOCALPHA);
  WriteTiledTiff(dir + "/rgb8-tiles-turned.tif", 20, 17);
}

// Every format's seeds, in the order of the format table, whose index is the
// first byte of a conversion seed.
void WriteConvertSeeds(const std::filesystem::path& dir) {
  // A format whose folder is missing is skipped; its index is still reserved, so the other formats
  // keep their bytes.
  const auto formats = tolvane::InputFormats();
  for (std::size_t index = 0; index < formats.size(); ++index) {
    const std::filesystem::path folder = dir / std::string(formats[index].name);
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // The first byte is the format's table index; the file's own bytes follow it.
      std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(index)};
      bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>());
      // The index prefix keeps files of the same name from different formats apart in the one
      // output folder.
      const std::string name = std::to_string(index) + "-" + entry.path().filename().string();
      Save((dir / "convert" / name).string(), bytes);
    }
  }
}

}  // namespace

// Exactly two arguments with --convert make conversion seeds; exactly one makes the format seeds;
// anything else prints the usage and exits with 2. The bmp, png, jpeg and tiff subfolders are not
// made here, and each writer gives up quietly when it can't open its file.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--convert") {
    WriteConvertSeeds(argv[2]);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER | make_seeds --convert FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  WriteBmps(dir + "/bmp");
  WritePngs(dir + "/png");
  WriteJpegs(dir + "/jpeg");
  WriteTiffs(dir + "/tiff");
  return 0;
}
