// A program started without a console, or with standard handles its parent
// did not pass on, keeps handle values that are invalid or may come to mean
// another of its objects, such as an output it opens later; and the C
// runtime's standard streams then lead nowhere, so that every write to them
// fails. Each such handle and stream is given the null device instead.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

#include "support/standard_streams.h"

namespace tolvane {

namespace {

bool IsOpen(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

}  // namespace

void OpenMissingStandardStreams() {
  struct Stream {
    DWORD id;
    int number;
    std::FILE* file;
    int flags;
  };
  for (const Stream stream : {Stream{STD_INPUT_HANDLE, 0, stdin, _O_RDONLY},
                              Stream{STD_OUTPUT_HANDLE, 1, stdout, _O_WRONLY},
                              Stream{STD_ERROR_HANDLE, 2, stderr, _O_WRONLY}}) {
    if (!IsOpen(::GetStdHandle(stream.id))) {
      const HANDLE null =
          ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
      if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(stream.id, null);
    }
    // The C runtime set up its descriptors and streams from the handles
    // before main.
    if (::_fileno(stream.file) == stream.number &&
        IsOpen(reinterpret_cast<HANDLE>(::_get_osfhandle(stream.number)))) {
      continue;
    }
    const int fd = ::_open("NUL", stream.flags);
    if (fd < 0) continue;
    if (fd != stream.number) {
      ::_dup2(fd, stream.number);
      ::_close(fd);
    }
    // A stream set up without a handle has no descriptor (-2), and the
    // runtime reopens no such stream: it gets its number back. (The
    // runtime's FILE, msvcrt's, shows its descriptor.)
    stream.file->_file = stream.number;
  }
}

}  // namespace tolvane
