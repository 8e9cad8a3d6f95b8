/*
 * Wraps a POSIX file descriptor for reading and writing under a non-blocking advisory lock.
 * openInput() and openOutput() check and lock a descriptor, then hand it to adopt(), which takes
 * ownership and sets the offset and limit that read() works with. openPart() borrows the
 * descriptor of another SystemFile instead, so that one must stay open for as long as the part is
 * read. System call failures are thrown as RunError, numbered by runErrorNumberFor() from errno
 * and the operation under way.
 */
#include "run/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "run/run_error.h"

namespace torva {
namespace {

// A name without a slash lies in the current directory, which counts as existing. "/x" is looked
// up in "/", and "a/b" in "a".
bool directoryOfPathExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void failOpen(int err, FileOperation operation, const std::string& path) {
  // ENOENT alone can mean either a missing file or a missing directory, so the directory is looked
  // up for that error and taken as present for others.
  const bool directoryExists = err != ENOENT || directoryOfPathExists(path);
  throw RunError(runErrorNumberFor(err, operation, directoryExists));
}

// A step after the open itself failed: the descriptor goes, the failure stays.
[[noreturn]] void failOpened(int fd, FileOperation operation, const std::string& path) {
  // Saved first, because close() may overwrite errno.
  const int err = errno;
  ::close(fd);
  failOpen(err, operation, path);
}

// Calls `read` again while a signal interrupts it.
template <typename Read>
std::size_t readRetrying(Read read) {
  for (;;) {
    const ssize_t n = read();
    // Zero is end of file and is returned as a count, not treated as a failure.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw RunError(runErrorNumberFor(errno, FileOperation::kRead));
  }
}

}  // namespace

SystemFile::~SystemFile() { abandon(); }

// Owns `fd` from the call on: when fstat() fails it is closed here, so the caller must not close
// it again.
void SystemFile::adopt(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    throw RunError(runErrorNumberFor(err, FileOperation::kRead));
  }
  fd_ = fd;
  sharesDescriptor_ = false;
  identity_ = {info.st_dev, info.st_ino};
  regularSize_ = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  offset_ = 0;
  // All bits set means no limit; only openPart() sets a real end.
  limit_ = ~std::uint64_t{0};
}

// The part covers the bytes from `begin` up to but not including `end`. With 100 and 150, a first
// read of 80 bytes is cut to 50 and the next one after those 50 returns 0.
void SystemFile::openPart(const SystemFile& whole, std::uint64_t begin, std::uint64_t end) {
  fd_ = whole.fd_;
  sharesDescriptor_ = true;
  identity_ = whole.identity_;
  regularSize_ = whole.regularSize_;
  offset_ = begin;
  limit_ = end;
}

void SystemFile::openInput(const std::string& path) {
  if (path.empty()) throw RunError(error::kIllegalName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failOpen(errno, FileOperation::kOpenInput, path);
  struct stat info {};
  // open() with O_RDONLY succeeds on a directory, so it has to be turned away here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw RunError(error::kAccessDenied);
  }
  // A shared lock lets several readers in at once; LOCK_NB makes a conflicting lock fail at once
  // instead of waiting.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) failOpened(fd, FileOperation::kOpenInput, path);
  adopt(fd);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

void SystemFile::openOutput(const std::string& path) {
  if (path.empty()) throw RunError(error::kIllegalName);
  // O_TRUNC is left out on purpose: the file is emptied below, once the exclusive lock is held, so
  // a file that another program has locked keeps its contents.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) failOpen(errno, FileOperation::kOpenOutput, path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failOpened(fd, FileOperation::kOpenOutput, path);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    failOpened(fd, FileOperation::kOpenOutput, path);
  }
  adopt(fd);
}

std::size_t SystemFile::read(char* buffer, std::size_t size) {
  if (offset_ >= limit_) return 0;
  if (limit_ - offset_ < size) size = static_cast<std::size_t>(limit_ - offset_);
  // pread() leaves the descriptor's own position alone, so parts that share one descriptor do not
  // disturb each other.
  const std::size_t n = sharesDescriptor_ ? readAt(offset_, buffer, size)
                                          : readRetrying([&] { return ::read(fd_, buffer, size); });
  offset_ += n;
  return n;
}

std::size_t SystemFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  return readRetrying([&] { return ::pread(fd_, buffer, size, static_cast<off_t>(offset)); });
}

void SystemFile::writeAll(const char* bytes, std::size_t size) {
  // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RunError(runErrorNumberFor(errno, FileOperation::kWrite));
    if (n == 0) throw RunError(error::kOtherFailure);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void SystemFile::close() {
  const int fd = fd_;
  // Cleared before the descriptor is closed, so that abandon() in the destructor does not close it
  // a second time, even when this method throws.
  fd_ = -1;
  if (sharesDescriptor_) {
    sharesDescriptor_ = false;
    return;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    throw RunError(runErrorNumberFor(errno, FileOperation::kClose));
  }
}

// Ignores the result of close() and throws nothing, as the destructor needs; a borrowed descriptor
// is left to its owner.
void SystemFile::abandon() {
  if (fd_ >= 0 && !sharesDescriptor_) ::close(fd_);
  fd_ = -1;
  sharesDescriptor_ = false;
}

// stat() follows symbolic links, so a link and its target give the same identity.
bool SystemFile::identityOf(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

}  // namespace torva
