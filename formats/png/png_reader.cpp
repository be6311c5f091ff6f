/*
 * Decodes a PNG file in pulls. The constructor checks the signature and reads chunks up to the
 * first IDAT. Each NextRow call then decodes one more line, closes a finished run of image data,
 * or reads the chunks that follow. StartImageData and FinishImageData create and drop the
 * IdatSource and the decoder around the image data, and FinishFile runs once IEND is reached. The
 * flags imageDecoded_, fileRead_ and givesRows_ carry the state from one call to the next.
 */
#include "formats/png/png_reader.h"

#include <string>
#include <vector>

#include "support/error.h"
#include "support/messages.h"

namespace tolvane {

using png::ChunkType;

namespace {

[[noreturn]] void Fail(std::string_view message) { throw Error(std::string(message)); }

bool IsUnderstood(const ChunkType& type) {
  for (const ChunkType& known : {png::kIHDR, png::kIDAT, png::kPLTE, png::kIEND, png::kgAMA,
                                 png::ktRNS, png::kpHYs, png::ktIME, png::ktEXt, png::kzTXt}) {
    if (type == known) return true;
  }
  return false;
}

// Bit 0x20 of the first type byte is clear for critical chunks: 'I' (0x49) gives 0 and is
// critical, while 'g' (0x67) gives 0x20 and is not.
bool IsCritical(const ChunkType& type) { return (static_cast<unsigned char>(type[0]) & 0x20) == 0; }

bool IsPaletteStore(const Raster& store) {
  return !store.Empty() && IsPaletteFormat(store.Format());
}

}  // namespace

PngReader::PngReader(ByteSource& source) : chunks_(source) {
  if (!chunks_.ReadSignature()) Fail(messages::kPngInvalidSignature);
  // If the chunks reach IEND with no IDAT, FinishFile fails with the no-image-data message.
  if (!ReadChunksUpToImageData()) FinishFile();
}

std::optional<int> PngReader::NextRow() {
  while (!fileRead_) {
    if (!decoder_) {
      // After the image is decoded, every later IDAT is skipped, so this reads on to IEND and
      // finishes the file.
      if (!ReadChunksUpToImageData()) FinishFile();
      continue;
    }
    // A line is returned only while givesRows_ is set; otherwise it is decoded and the loop goes
    // on.
    const std::optional<std::uint32_t> y = decoder_->NextLine();
    if (!y) {
      FinishImageData();
    } else if (givesRows_) {
      ++rowsGiven_;
      return static_cast<int>(*y);
    }
  }
  return std::nullopt;
}

// Reads chunks until the first IDAT chunk (true: the image data are next) or
// IEND (false).
bool PngReader::ReadChunksUpToImageData() {
  for (;;) {
    const png::ChunkHeader chunk = chunks_.ReadHeader();
    const bool first = !image_.readChunks_ && !imageDecoded_;
    if (first && chunk.type != png::kIHDR) Fail(messages::kPngIhdrNotFirst);
    // The length is widened before the 4-byte CRC is added, so a length of 0xFFFFFFFF cannot wrap.
    if (chunk.type == png::kcHRM || (chunk.type == png::kIDAT && imageDecoded_)) {
      chunks_.Skip(std::uint64_t{chunk.length} + 4);
      continue;
    }
    if (!IsUnderstood(chunk.type) && IsCritical(chunk.type))
      Fail(messages::kPngUnknownCriticalChunk);
    if (chunk.type == png::kIDAT) {
      StartImageData(chunk.length);
      return true;
    }

    const std::vector<std::uint8_t> data = chunks_.ReadData(chunk);
    if (chunk.type == png::kIHDR) {
      // A later header makes a new image: the rows given are not its.
      rowsGiven_ = 0;
      image_.ReadHeaderChunk(data);
    } else if (chunk.type == png::kPLTE) {
      // The palette uses the gamma tables as they stand, so a later gAMA does not change it.
      image_.ReadPaletteChunk(data, gamma_.forward);
    } else if (chunk.type == png::ktRNS) {
      image_.ReadTransparencyChunk(data);
    } else if (chunk.type == png::kgAMA) {
      gamma_.Apply(data.size() == 4 ? png::LoadBe32(data.data()) : 1);
    } else if (chunk.type == png::kzTXt) {
      texts_.Read(data);
    }
    // pHYs, tIME, tEXt, zTXt (once inflated) and unknown ancillary chunks
    // are read past: nothing uses them.
    image_.readChunks_ = true;
    image_.hasTransparencyChunk_ = image_.hasTransparencyChunk_ || chunk.type == png::ktRNS;
    if (chunk.type == png::kIEND) return false;
  }
}

void PngReader::StartImageData(std::uint32_t length) {
  const png::PngHeader& header = image_.header_;
  if (header.colorType == png::kGray || header.colorType == png::kGrayAlpha)
    image_.MakeGrayRamp(gamma_.forward);
  imageData_.emplace(chunks_, length);
  decoder_.emplace(header, *imageData_, gamma_.forward, image_.planes_);
  givesRows_ = image_.StoreIsWorkingRaster();
}

void PngReader::FinishImageData() {
  decoder_->Finish();
  decoder_.reset();
  imageData_.reset();
  imageDecoded_ = true;
  image_.readChunks_ = true;
  givesRows_ = false;
}

void PngReader::FinishFile() {
  if (!imageDecoded_) Fail(messages::kPngNoImageData);
  // Only a store with a palette format takes the palette.
  if (IsPaletteStore(image_.planes_.store)) image_.planes_.store.SetPalette(image_.palette_);
  image_.keyColor_ = image_.DeriveKeyColor(gamma_.forward);
  fileRead_ = true;
}

const Raster& PngReader::WorkingRaster() {
  // The raster is built on the first call and kept for every later one.
  if (!working_) {
    Raster raster;
    image_.ToRaster(raster);
    working_ = std::move(raster);
  }
  return *working_;
}

}  // namespace tolvane
