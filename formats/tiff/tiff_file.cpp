#include "formats/tiff/tiff_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "support/error.h"
#include "support/memory_budget.h"
#include "support/messages.h"

namespace tolvane {

namespace {

// The largest single allocation libtiff may make for one file (a strip or
// tile buffer, a tag array): what the conversion has left, so a hostile
// header cannot reserve more while a real strip that fits is still read.
// 0 would mean no limit to libtiff.
tmsize_t LibtiffAllocationLimit() {
  return static_cast<tmsize_t>(
      std::clamp<std::uint64_t>(MemoryLeft(), 1, std::numeric_limits<tmsize_t>::max()));
}

TiffBytes& BytesOf(thandle_t handle) { return *static_cast<TiffBytes*>(handle); }

// The pieces the file is read in.
constexpr std::size_t kReadPiece = 1 << 20;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
  TiffBytes& file = BytesOf(handle);
  if (count <= 0 || file.position >= file.size) return 0;
  const auto length = static_cast<std::size_t>(
      std::min<std::uint64_t>(file.size - file.position, static_cast<std::uint64_t>(count)));
  std::memcpy(buffer, file.data + file.position, length);
  file.position += length;
  return static_cast<tmsize_t>(length);
}

tmsize_t WriteProc(thandle_t /*handle*/, void* /*buffer*/, tmsize_t /*count*/) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TiffBytes& file = BytesOf(handle);
  // Offsets are unsigned; a backward move arrives wrapped and wraps back.
  switch (whence) {
    case SEEK_SET: file.position = offset; break;
    case SEEK_CUR: file.position += offset; break;
    case SEEK_END: file.position = file.size + offset; break;
    default: return static_cast<toff_t>(-1);
  }
  return file.position;
}

int CloseProc(thandle_t /*handle*/) { return 0; }
toff_t SizeProc(thandle_t handle) { return BytesOf(handle).size; }
// The bytes held are the file's mapping; libtiff only reads through it.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  const TiffBytes& file = BytesOf(handle);
  if (file.size == 0) return 0;
  *base = const_cast<std::uint8_t*>(file.data);
  *size = file.size;
  return 1;
}

void UnmapProc(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// libtiff's messages are not the user's: every one is dropped.
int DropMessage(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*format*/,
                va_list /*args*/) {
  return 1;
}

void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Opens the first directory; null where libtiff cannot.
TiffHandle OpenClient(TiffBytes& file) {
  SilenceGlobalHandlers();
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) throw Error(std::string(messages::kOutOfMemory));
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), LibtiffAllocationLimit());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
  return TiffHandle(TIFFClientOpenExt("tiff", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                      SizeProc, MapProc, UnmapProc, options.get()));
}

}  // namespace

void ThrowInvalidTiff() { throw Error(std::string(messages::kInvalidStreamFormat)); }

TiffFile::TiffFile(ByteSource& source) : held_(source.ReadRest(kReadPiece)) {
  bytes_.data = held_.data();
  bytes_.size = held_.size();
  tif_ = OpenClient(bytes_);
  if (!tif_) ThrowInvalidTiff();
}

}  // namespace tolvane
