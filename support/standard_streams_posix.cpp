// A program started with a descriptor from 0 to 2 closed (`>&-`, as some
// launchers and cron run programs) would hand that number to the next file it
// opens, and the log lines written to it would land in an output.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/standard_streams.h"

namespace tolvane {

void OpenMissingStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number, which is this one, since those below are open.
    int fd = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    // Without a null device (a bare chroot), a descriptor of the root folder
    // still holds the number; writing to it fails as a write error.
    if (fd < 0) fd = ::open("/", O_PATH | O_DIRECTORY);
    if (fd >= 0 && fd != stream) {
      ::dup2(fd, stream);
      ::close(fd);
    }
  }
}

}  // namespace tolvane
