// The files of the POSIX programs.

#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "support/error.h"
#include "support/interrupt_cleanup_posix.h"
#include "support/messages.h"

namespace tolvane {

std::string OsErrorText(int errorNumber) { return std::system_category().message(errorNumber); }

// Opened without waiting: opening a FIFO would wait for a writer, maybe for
// ever. Only a regular file is read; a device such as /dev/urandom would
// never end, and one such as /dev/null would show an empty image.
InputFile::InputFile(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
  fd_ = ::open(path.c_str(), kFlags | O_NONBLOCK);
  // A regular file under a lease (a file server's) makes an open wait until
  // the lease is given up, as a plain open does.
  struct stat before {};
  if (fd_ < 0 && errno == EWOULDBLOCK && ::stat(path.c_str(), &before) == 0 &&
      S_ISREG(before.st_mode)) {
    fd_ = ::open(path.c_str(), kFlags);
  }
  if (fd_ < 0) throw Error(messages::CannotOpenFile(path, OsErrorText(errno)));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int saved = errno;
    ::close(fd_);
    throw Error(messages::CannotOpenFile(path, OsErrorText(saved)));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw Error(messages::CannotOpenFile(path, S_ISDIR(info.st_mode)
                                                   ? OsErrorText(EISDIR)
                                                   : std::string(messages::kNotARegularFile)));
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Reads until `count` bytes have come or the file ends.
std::size_t ReadUntilEnd(int fd, unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, out + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string(messages::kReadError));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

std::size_t InputFile::Read(void* buffer, std::size_t count) {
  const std::size_t done = ReadUntilEnd(fd_, static_cast<unsigned char*>(buffer), count);
  position_ += done;
  return done;
}

void InputFile::SeekTo(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw Error(std::string(messages::kReadError));
  }
}

namespace {

// Permission bits a new output gets before the umask, as a plain create gives.
constexpr mode_t kNewFileMode = 0666;
// Links followed before giving up, as the kernel does for a path.
constexpr int kMaxLinkHops = 40;
// Names tried for a temporary file before giving up.
constexpr int kMaxNameAttempts = 100;

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of a symbolic link, or empty with errno set.
std::string ReadLink(const std::string& path) {
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) == text.size()) {
    errno = ENAMETOOLONG;
    return {};
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Where a plain open of `target` would write: its last component's links
// followed to the end, a dangling one included. `target` names the output in
// the message of a failure.
std::string FinalLinkTarget(const std::string& target) {
  std::string path = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    const std::string text = ReadLink(path);
    if (text.empty()) throw Error(messages::CannotCreateFile(target, OsErrorText(errno)));
    path = text.front() == '/' ? text : FolderOf(path) + text;
  }
  throw Error(messages::CannotCreateFile(target, OsErrorText(ELOOP)));
}

// Six letters and digits for a temporary file's name.
std::string RandomPart() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string part;
  for (int i = 0; i < 6; ++i) part += kLetters[letter(random)];
  return part;
}

// Puts a fresh temporary name for the output `outputName` into `buffer`
// (InterruptCleanupName::kCapacity bytes).
void FillTemporaryName(char* buffer, const std::string& outputName) {
  const std::string name = TemporaryFileName(outputName, RandomPart());
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}

// An unnamed file is given its name through its entry in /proc, which a
// system without /proc lacks; there the temporary file is named from the
// start.
bool UnnamedFilesCanBeNamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Gives the unnamed file open as `fd` the name `name` in `folder`. Returns -1
// with errno set when it cannot, EEXIST when the name is taken.
int LinkUnnamed(int fd, int folder, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW);
}

// Gives the new file the owner and group of the one it replaces where this
// user may, then its permission bits; not the set-id bits, which a write by an
// ordinary user clears too. Best effort: a file that cannot take the owner
// keeps the writer's.
void TakeOverOwnerAndMode(int fd, const struct stat& existing) {
  struct stat created {};
  if (::fstat(fd, &created) == 0 &&
      (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
  }
  ::fchmod(fd, existing.st_mode & 0777);
}

// Makes a rename or link in `folder` survive a power cut. A folder this user
// may not read cannot be opened to be flushed, and a file system that cannot
// flush a folder says EINVAL; the file is in place then and all is done that
// can be.
void SyncFolder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  if (!synced) throw Error(std::string(messages::kWriteError));
}

}  // namespace

// The temporary file: unnamed where the file system makes such files, named
// otherwise.
struct TemporaryOutput {
  TemporaryOutput() = default;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  // A file not put in place goes: an unnamed one with its descriptor, a
  // named one by its name.
  ~TemporaryOutput() {
    if (fd >= 0) ::close(fd);
    if (named && named->FilePresent()) {
      named->Run([&](const char* temporaryName) {
        ::unlinkat(folder, temporaryName, 0);
        return false;
      });
    }
    named.reset();
    if (folder >= 0) ::close(folder);
  }

  int folder = -1;        // the final target's folder, open as a path
  std::string name;       // the final target's name in it
  bool replaces = false;  // whether a file was there when the output was begun
  int fd = -1;
  std::optional<InterruptCleanupName> named;  // only for a named file
};

namespace {

// A rename puts a file in place of whatever has the name: a device, a FIFO or
// a socket would be replaced by a regular file. A folder is left to the
// rename, which refuses it with its own reason.
void RequireNoSpecialFile(const TemporaryOutput& file, const std::string& target) {
  struct stat info {};
  if (::fstatat(file.folder, file.name.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode)) {
    throw Error(messages::CannotCreateFile(target, messages::kNotARegularFile));
  }
}

// Opens an unnamed file in the folder. Returns false where the file system
// does not make them (or the kernel does not know them); fails as creating
// a file there would otherwise.
bool CreateUnnamed(TemporaryOutput& file, mode_t mode, const std::string& target) {
  if (!UnnamedFilesCanBeNamed()) return false;
  file.fd = ::openat(file.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (file.fd >= 0) return true;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
  throw Error(messages::CannotCreateFile(target, OsErrorText(errno)));
}

void CreateNamed(TemporaryOutput& file, mode_t mode, const std::string& target) {
  file.named.emplace(file.folder);
  int error = 0;
  const bool created = file.named->Run([&](char* name) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      FillTemporaryName(name, file.name);
      file.fd = ::openat(file.folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
      if (file.fd >= 0) return true;
      if (errno != EEXIST) break;
    }
    error = errno;
    return false;
  });
  if (!created) throw Error(messages::CannotCreateFile(target, OsErrorText(error)));
}

// A link cannot replace a name: an unnamed file that replaces one is linked
// under a temporary name first and renamed over it at once.
void PlaceUnnamed(TemporaryOutput& file, const std::string& target) {
  if (!file.replaces) {
    if (LinkUnnamed(file.fd, file.folder, file.name.c_str()) == 0) return;
    // A file that came meanwhile is replaced, as it would be a moment later,
    // unless it is no regular file.
    if (errno != EEXIST) throw Error(messages::CannotCreateFile(target, OsErrorText(errno)));
    RequireNoSpecialFile(file, target);
  }
  InterruptCleanupName temporary(file.folder);
  int error = 0;
  temporary.Run([&](char* name) {
    for (int attempt = 0;; ++attempt) {
      FillTemporaryName(name, file.name);
      if (LinkUnnamed(file.fd, file.folder, name) == 0) break;
      if (errno != EEXIST || attempt + 1 == kMaxNameAttempts) {
        error = errno;
        return false;
      }
    }
    if (::renameat(file.folder, name, file.folder, file.name.c_str()) != 0) {
      error = errno;
      ::unlinkat(file.folder, name, 0);
    }
    return false;
  });
  if (error != 0) throw Error(messages::CannotCreateFile(target, OsErrorText(error)));
}

void PlaceNamed(TemporaryOutput& file, const std::string& target) {
  int error = 0;
  file.named->Run([&](const char* name) {
    if (::renameat(file.folder, name, file.folder, file.name.c_str()) == 0) return false;
    error = errno;
    return true;
  });
  if (error != 0) throw Error(messages::CannotCreateFile(target, OsErrorText(error)));
}

}  // namespace

// The output is written the way a plain open for writing would: through
// links, refused where such an open would be refused, and with the mode such
// an open leaves. Only then the bytes go to a temporary file beside the final
// target, which is put in its place when whole.
AtomicOutputFile::AtomicOutputFile(const std::string& targetPath)
    : target_(targetPath),
      final_(FinalLinkTarget(targetPath)),
      temporary_(std::make_unique<TemporaryOutput>()) {
  struct stat existing {};
  const bool exists = ::stat(final_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw Error(messages::CannotCreateFile(target_, OsErrorText(EISDIR)));
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    throw Error(messages::CannotCreateFile(target_, messages::kNotARegularFile));
  }
  // Renaming needs only the folder's permission; the file's own must hold too.
  if (exists && ::faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0) {
    throw Error(messages::CannotCreateFile(target_, OsErrorText(errno)));
  }
  TemporaryOutput& file = *temporary_;
  const std::string folder = FolderOf(final_);
  file.folder = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folder < 0) throw Error(messages::CannotCreateFile(target_, OsErrorText(errno)));
  file.name = NameOf(final_);
  file.replaces = exists;
  // Private when it replaces a file, so that nobody can open it before it
  // has that file's mode.
  const mode_t mode = exists ? 0600 : kNewFileMode;
  if (!CreateUnnamed(file, mode, target_)) CreateNamed(file, mode, target_);
  if (exists) TakeOverOwnerAndMode(file.fd, existing);
}

AtomicOutputFile::~AtomicOutputFile() = default;

void AtomicOutputFile::Write(const void* data, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t put = ::write(temporary_->fd, in, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw Error(std::string(messages::kWriteError));
    in += put;
    count -= static_cast<std::size_t>(put);
  }
}

// The data reach the disk before the name points at them, and the name
// reaches the disk after, so that a power cut leaves the old file or the
// whole new one.
void AtomicOutputFile::Commit() {
  TemporaryOutput& file = *temporary_;
  if (::fsync(file.fd) != 0) throw Error(std::string(messages::kWriteError));
  RequireNoSpecialFile(file, target_);
  if (file.named) {
    if (::close(std::exchange(file.fd, -1)) != 0) throw Error(std::string(messages::kWriteError));
    PlaceNamed(file, target_);
  } else {
    // Flushed and named: closing can lose nothing now.
    PlaceUnnamed(file, target_);
    ::close(std::exchange(file.fd, -1));
  }
  SyncFolder(file.folder);
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tolvane
