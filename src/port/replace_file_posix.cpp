#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/run_error.h"
#include "port/replace_file.h"
#include "port/system_errors.h"

namespace torva {
namespace {

// "a/b.dat" gives "a", "/b.dat" gives "/", and "b.dat" gives ".".
std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void failClosing(int fd, FileOperation operation) {
  // Taken first, because close() may change errno.
  const int err = errno;
  ::close(fd);
  throw systemFailure(err, operation);
}

FileIdentity identityIn(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The path of a file this run made names another: it is left to whoever put
// it there.
[[noreturn]] void refuseSwapped(const NewFile& file) {
  throw std::move(RunError(error::kAlreadyOpen)
                      .because("another program put another file in the place of the new file " +
                               file.path + " meanwhile"));
}

// A rename is kept once its directory is on the disk.
void syncDirectoryOf(const std::string& path) {
  const int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

bool HeldFile::open(const std::string& path, bool createMissing) {
  // A file replaced between the open and the lock is an old one, which the
  // other run has put a new one in the place of: that one is taken.
  for (int tries = 0;; ++tries) {
    if (!openOnce(path, createMissing)) return false;
    struct stat info {};
    if (tries == 2 || (::stat(path.c_str(), &info) == 0 &&
                       identity_ == FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                 static_cast<std::uint64_t>(info.st_ino)})) {
      return true;
    }
  }
}

namespace {

// The descriptor of the file at `path`, made empty where none is; -1 where
// none is and none is to be made. A file another run made meanwhile is
// opened as it is found; a link that leads nowhere is never followed to make
// one, and ends the tries as what is there.
int openOrCreate(const std::string& path, bool createMissing) {
  for (int tries = 0;; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENOENT) throw systemFailure(errno, FileOperation::kOpenInput);
    if (!createMissing) return -1;
    const int made =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (made >= 0) return made;
    if (errno != EEXIST || tries == 2) throw systemFailure(errno, FileOperation::kOpenOutput);
  }
}

}  // namespace

bool HeldFile::openOnce(const std::string& path, bool createMissing) {
  release();
  const int fd = openOrCreate(path, createMissing);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) failClosing(fd, FileOperation::kOpenInput);
    ::close(fd);
    throw std::move(RunError(runErrorNumberFor(EWOULDBLOCK, FileOperation::kOpenOutput))
                        .because("another TORVA holds it"));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) failClosing(fd, FileOperation::kRead);
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw systemFailure(EISDIR, FileOperation::kOpenInput);
  }
  handle_ = fd;
  identity_ = identityIn(info);
  return true;
}

std::uint64_t HeldFile::size() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    throw systemFailure(errno, FileOperation::kRead);
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::string HeldFile::readFirst(std::size_t most) const {
  std::string bytes;
  // Room for the whole of a file read whole, made at once, and for a little
  // more, as the text is most often written again a little longer; the
  // reads below tell any failure.
  if (struct stat info{}; ::fstat(static_cast<int>(handle_), &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    bytes.reserve(std::min(most, size + size / 16 + 4096));
  }
  char buffer[16 * 1024];
  while (bytes.size() < most) {
    const std::size_t wanted = std::min(sizeof buffer, most - bytes.size());
    const ssize_t n =
        ::pread(static_cast<int>(handle_), buffer, wanted, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw systemFailure(errno, FileOperation::kRead);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void HeldFile::release() noexcept {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::optional<FileIdentity> createDurably(const std::string& path, std::string_view bytes) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return std::nullopt;
    throw systemFailure(errno, FileOperation::kOpenOutput);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) failClosing(fd, FileOperation::kWrite);
  const NewFile made{path, identityIn(info)};
  // The file is this run's own from here on: a failure takes it away again.
  const auto failRemoving = [&](FileOperation operation) {
    const int err = errno;
    ::close(fd);
    removeNewFile(made);
    throw systemFailure(err, operation);
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failRemoving(FileOperation::kWrite);
    if (n == 0) {
      ::close(fd);
      removeNewFile(made);
      throw RunError(error::kOtherFailure).because("the system wrote nothing");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) failRemoving(FileOperation::kWrite);
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    removeNewFile(made);
    throw systemFailure(err, FileOperation::kClose);
  }
  return made.identity;
}

bool namesFile(const std::string& path, const FileIdentity& made) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && identityIn(info) == made;
}

void replaceFile(const NewFile& from, const std::string& to, HeldFile& held) {
  (void)held;
  if (!namesFile(from.path, from.identity)) {
    refuseSwapped(from);
  }
  if (::rename(from.path.c_str(), to.c_str()) != 0) {
    throw systemFailure(errno, FileOperation::kWrite);
  }
  syncDirectoryOf(to);
}

void renameNewFile(const NewFile& from, const std::string& to) {
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) throw systemFailure(EEXIST, FileOperation::kWrite);
  if (!namesFile(from.path, from.identity)) {
    refuseSwapped(from);
  }
  if (::rename(from.path.c_str(), to.c_str()) != 0) {
    throw systemFailure(errno, FileOperation::kWrite);
  }
}

void removeNewFile(const NewFile& file) noexcept {
  if (namesFile(file.path, file.identity)) ::unlink(file.path.c_str());
}

}  // namespace torva
