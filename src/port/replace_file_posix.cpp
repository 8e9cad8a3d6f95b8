/*
 * Keeps a file between runs on POSIX: HeldFile opens it under an exclusive flock, writeDurably()
 * puts bytes on the disk and replaceFile() renames one file over another. The lock belongs to the
 * open file and not to its path, so after a rename the holder still has the old file locked, and
 * HeldFile::open() has to check that the path still leads to what it locked.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

bool HeldFile::open(const std::string& path) {
  // A file replaced between the open and the lock is an old one, which the
  // other run has put a new one in the place of: that one is taken.
  for (int tries = 0;; ++tries) {
    if (!openOnce(path)) return false;
    struct stat info {};
    // A failed stat() counts as a mismatch, and the next openOnce() then returns false if the file
    // is gone. The third try is taken without comparing, so the loop ends even if the file keeps
    // being replaced.
    if (tries == 2 || (::stat(path.c_str(), &info) == 0 &&
                       identity_ == FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                 static_cast<std::uint64_t>(info.st_ino)})) {
      return true;
    }
  }
}

bool HeldFile::openOnce(const std::string& path) {
  // On a retry this drops the lock taken on the replaced file.
  release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw systemFailure(errno, FileOperation::kOpenInput);
  }
  // LOCK_NB makes a file that is already locked fail at once with EWOULDBLOCK instead of waiting
  // for its holder.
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
  // Set only after the last check, so a throw above leaves the object closed.
  handle_ = fd;
  identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

std::string HeldFile::readAll() {
  std::string bytes;
  char buffer[16 * 1024];
  for (off_t at = 0;;) {
    // pread() takes its own offset and leaves the file position alone, so each call starts again
    // at byte 0.
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw systemFailure(errno, FileOperation::kRead);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

void HeldFile::release() noexcept {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

void writeDurably(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw systemFailure(errno, FileOperation::kOpenOutput);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failClosing(fd, FileOperation::kWrite);
    // write() may take fewer bytes than asked; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The bytes must be on the disk before a rename gives them the final name, or a crash could
  // leave that name on an incomplete file.
  if (::fsync(fd) != 0) failClosing(fd, FileOperation::kWrite);
  if (::close(fd) != 0 && errno != EINTR) throw systemFailure(errno, FileOperation::kClose);
}

void replaceFile(const std::string& from, const std::string& to, HeldFile& held) {
  (void)held;
  if (::rename(from.c_str(), to.c_str()) != 0) throw systemFailure(errno, FileOperation::kWrite);
  // The rename itself is kept once the directory is on the disk.
  const int dir = ::open(directoryOf(to).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace torva
