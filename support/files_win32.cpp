// The files of the Windows program: UTF-8 paths opened as UTF-16 through
// CreateFileW (long paths allowed), OS texts from FormatMessageW. The
// descriptors the shared header keeps are the C runtime's, each wrapping one
// Windows handle: _get_osfhandle gives the handle back and _close closes both.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "support/error.h"
#include "support/files.h"
#include "support/interrupt_cleanup_win32.h"
#include "support/messages.h"
#include "support/win32_text.h"

namespace tolvane {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Hands the handle to the C runtime; on failure closes it and returns -1.
int DescriptorFor(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

std::string LastErrorText() { return WindowsErrorText(::GetLastError()); }

}  // namespace

std::string OsErrorText(int errorNumber) {
  return WindowsErrorText(static_cast<unsigned long>(errorNumber));
}

InputFile::InputFile(const std::string& path) {
  // Others may read the file meanwhile, but nobody may change it.
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw Error(messages::CannotOpenFile(path, LastErrorText()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    const std::string text = LastErrorText();
    ::CloseHandle(handle);
    throw Error(messages::CannotOpenFile(path, text));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(handle);
    throw Error(messages::CannotOpenFile(path, WindowsErrorText(ERROR_ACCESS_DENIED)));
  }
  // A pipe or a device named like an image (\\.\pipe\..., COM1) would be
  // read until it ends, which it may never do.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw Error(messages::CannotOpenFile(path, messages::kNotARegularFile));
  }
  fd_ = DescriptorFor(handle, _O_RDONLY | _O_BINARY);
  if (fd_ < 0)
    throw Error(messages::CannotOpenFile(path, WindowsErrorText(ERROR_TOO_MANY_OPEN_FILES)));
  size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

namespace {

// Reads until `count` bytes have come or the file ends, in pieces ReadFile
// takes.
std::size_t ReadUntilEnd(HANDLE file, unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file, out + done, piece, &got, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw Error(std::string(messages::kReadError));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

std::size_t InputFile::Read(void* buffer, std::size_t count) {
  const std::size_t done =
      ReadUntilEnd(HandleOf(fd_), static_cast<unsigned char*>(buffer), count);
  position_ += done;
  return done;
}

void InputFile::SeekTo(std::uint64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(HandleOf(fd_), distance, nullptr, FILE_BEGIN)) {
    throw Error(std::string(messages::kReadError));
  }
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string NameOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// What no other writer in the folder picks: the process and a counter.
std::string UniquePart() {
  static LONG counter = 0;
  return std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::InterlockedIncrement(&counter));
}

// Where a plain open of `target` would write: for a symbolic link, the file
// it leads to, so that the rename replaces that file and not the link.
std::string FinalLinkTarget(const std::string& target) {
  const std::wstring wide = WidePath(target);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return target;
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw Error(messages::CannotCreateFile(target, LastErrorText()));
  const std::unique_ptr<void, decltype(&::CloseHandle)> owned(handle, &::CloseHandle);
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) throw Error(messages::CannotCreateFile(target, LastErrorText()));
    if (length < final.size()) {
      final.resize(length);
      return Utf8FromWide(final);
    }
    final.resize(length);
  }
}

// Marks an open file for deletion when its last handle closes, or takes the
// mark off; false where the file system refuses.
bool SetDeleteOnClose(HANDLE file, bool deleteOnClose) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleteOnClose)};
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The path as the system's own rename takes it: "\??\C:\..." for a drive,
// "\??\UNC\server\share\..." for a share.
std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = WidePath(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return L"\\??\\" + wide;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
    return L"\\??\\" + full.substr(4);
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// A FILE_RENAME_INFO that moves a file to `path`, replacing what is there.
std::vector<std::uint64_t> RenameTo(const std::string& path, DWORD& size) {
  const std::wstring name = SystemPath(path);
  const DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO)) + nameBytes;
  std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = nameBytes;
  std::memcpy(rename->FileName, name.data(), nameBytes);
  return buffer;
}

// Antivirus scanners and the search indexer open a new file for a moment, and
// a rename over it then fails with a sharing violation or access denied. The
// rename is tried again on those two for about a second in all.
constexpr ULONGLONG kRetryForMs = 1000;
constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kLongestPauseMs = 200;

}  // namespace

// The temporary file, open without sharing and, where the file system allows,
// marked for deletion until it is put in place, so that the system removes it
// when the process ends before then, however it ends.
struct TemporaryOutput {
  TemporaryOutput() = default;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput() {
    if (fd >= 0) ::_close(fd);
    if (!path.empty() && !deletesItself) ::DeleteFileW(WidePath(path).c_str());
  }

  std::string path;  // empty once put in place
  int fd = -1;
  bool deletesItself = false;
};

namespace {

void PutInPlace(TemporaryOutput& file, const std::string& finalPath, const std::string& target) {
  DWORD size = 0;
  std::vector<std::uint64_t> rename = RenameTo(finalPath, size);
  const HANDLE handle = HandleOf(file.fd);
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause = kFirstPauseMs;
  for (;;) {
    DWORD error = ERROR_SUCCESS;
    {
      const PlacingOutput placing;
      if (file.deletesItself) SetDeleteOnClose(handle, false);
      if (::SetFileInformationByHandle(handle, FileRenameInfo, rename.data(), size)) {
        file.path.clear();
        return;
      }
      error = ::GetLastError();
      if (file.deletesItself) SetDeleteOnClose(handle, true);
    }
    const ULONGLONG waited = ::GetTickCount64() - start;
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
        waited >= kRetryForMs) {
      throw Error(messages::CannotCreateFile(target, WindowsErrorText(error)));
    }
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, kRetryForMs - waited)));
    pause = std::min(pause * 2, kLongestPauseMs);
  }
}

}  // namespace

// The output is written the way a plain open for writing would: through
// links, and refused where such an open would be refused. The bytes go to a
// temporary file beside the final target, which is put in its place when
// whole.
AtomicOutputFile::AtomicOutputFile(const std::string& targetPath)
    : target_(targetPath),
      final_(FinalLinkTarget(targetPath)),
      temporary_(std::make_unique<TemporaryOutput>()) {
  const std::wstring target = WidePath(final_);
  // Refuse what a plain create would refuse: a folder, a read-only file.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    throw Error(messages::CannotCreateFile(target_, WindowsErrorText(ERROR_ACCESS_DENIED)));
  }
  TemporaryOutput& file = *temporary_;
  const std::string folder = FolderOf(final_);
  const std::string name = NameOf(final_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + TemporaryFileName(name, UniquePart());
    // DELETE: to be renamed and marked for deletion through this handle.
    const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      throw Error(messages::CannotCreateFile(target_, LastErrorText()));
    }
    file.path = std::move(path);
    file.deletesItself = SetDeleteOnClose(handle, true);
    file.fd = DescriptorFor(handle, _O_WRONLY | _O_BINARY);
    if (file.fd < 0)
      throw Error(messages::CannotCreateFile(target_, WindowsErrorText(ERROR_TOO_MANY_OPEN_FILES)));
    return;
  }
  throw Error(messages::CannotCreateFile(target_, WindowsErrorText(ERROR_FILE_EXISTS)));
}

AtomicOutputFile::~AtomicOutputFile() = default;

void AtomicOutputFile::Write(const void* data, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(HandleOf(temporary_->fd), in, piece, &put, nullptr) || put == 0) {
      throw Error(std::string(messages::kWriteError));
    }
    in += put;
    count -= put;
  }
}

// The data reach the disk before the file takes the target's name, so that a
// power cut leaves the old file or the whole new one.
void AtomicOutputFile::Commit() {
  TemporaryOutput& file = *temporary_;
  if (!::FlushFileBuffers(HandleOf(file.fd))) throw Error(std::string(messages::kWriteError));
  PutInPlace(file, final_, target_);
  // Flushed and in place: closing can lose nothing now.
  ::_close(std::exchange(file.fd, -1));
}

namespace {

// The volume and the file index of an existing file, or nothing.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known;
}

}  // namespace

bool SameExistingFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace tolvane
