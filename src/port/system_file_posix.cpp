/*
 * Opens, locks, reads, writes and closes files through POSIX descriptors, and answers questions
 * about paths with stat. Both opens run in a fixed order: open, adopt() to record what the
 * descriptor holds, the caller's admission check, then a non-blocking flock; output is cut only
 * after the lock is held. The handle and its sharing flag decide who closes the descriptor: a part
 * borrows the whole's and never closes it. System errors are turned into exceptions from errno, so
 * each errno is used or saved before another call can change it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_error.h"
#include "port/system_errors.h"
#include "port/system_file.h"

namespace torva {
namespace {

// The descriptor a handle holds.
int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

// The directory a file of `path` lies in.
std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/bbs/log.txt" gives "/bbs" and "log.txt" gives "."; "/log.txt" needs its own case, since
  // cutting at slash 0 would leave an empty name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool directoryOfPathExists(const std::string& path) {
  struct stat info {};
  return ::stat(directoryOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void requirePath(const std::string& path) {
  // Without this an empty path would look like a missing file in an existing directory, because
  // directoryOf("") is ".".
  if (path.empty()) throw RunError(error::kIllegalName).because("no path is given");
}

FileKind kindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  if (S_ISFIFO(info.st_mode)) return FileKind::kFifo;
  if (S_ISSOCK(info.st_mode)) return FileKind::kSocket;
  // The null device is told by its device number, not its name, so another node with the same
  // number counts too. If /dev/null cannot be looked at, a character device is plain kDevice.
  struct stat null {};
  if (S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
      null.st_rdev == info.st_rdev) {
    return FileKind::kNullDevice;
  }
  return FileKind::kDevice;
}

FileIdentity identityIn(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

[[noreturn]] void failOpen(int err, FileOperation operation, const std::string& path) {
  // ENOENT can mean that the file or its directory is missing, so only then is the directory
  // looked up; for other errors it is passed on as existing.
  const bool directoryExists = err != ENOENT || directoryOfPathExists(path);
  throw systemFailure(err, operation, directoryExists);
}

// A step after the open itself failed: the descriptor goes, the failure stays.
[[noreturn]] void failOpened(int fd, FileOperation operation, const std::string& path) {
  // Closing may overwrite errno, so the failure is saved first.
  const int err = errno;
  ::close(fd);
  failOpen(err, operation, path);
}

// A lock refused: another program holds the file, which is left as it was.
[[noreturn]] void failLocked(int fd, FileOperation operation, const std::string& path) {
  // Relies on errno still being the one flock set: callers must make no system call in between.
  if (errno != EWOULDBLOCK) failOpened(fd, operation, path);
  ::close(fd);
  RunError failure(runErrorNumberFor(EWOULDBLOCK, operation));
  if (operation == FileOperation::kOpenInput) {
    failure.because("another program holds a lock on it")
        .hinting("it is open for writing in another program");
  } else {
    failure.because("another program holds a lock on it")
        .hinting(
            "another program has it open: one showing or editing it (a node showing it to a "
            "caller, an editor), or a second TORVA");
  }
  throw failure;
}

// Calls `read` again while a signal interrupts it.
template <typename Read>
std::size_t readRetrying(Read read) {
  for (;;) {
    const ssize_t n = read();
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw systemFailure(errno, FileOperation::kRead);
  }
}

}  // namespace

SystemFile::~SystemFile() { abandon(); }

void SystemFile::adopt(Handle handle) {
  const int fd = descriptorOf(handle);
  // Asks about the descriptor rather than the path, so the answers hold for the file opened even
  // if its name now leads elsewhere.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    throw systemFailure(err, FileOperation::kRead);
  }
  // Taken over only once fstat has worked; on failure the descriptor is already closed and must
  // not be remembered here.
  handle_ = handle;
  sharesHandle_ = false;
  identity_ = identityIn(info);
  kind_ = kindOf(info);
  regularSize_ = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  offset_ = 0;
  limit_ = kNoLimit;
}

namespace {

// The file just adopted is refused: it goes as it came.
void admitOrRelease(SystemFile& file, const SystemFile::Admission& admit,
                    const std::optional<FileIdentity>& identity) {
  if (!admit) return;
  try {
    admit(identity);
  } catch (...) {
    file.abandon();
    throw;
  }
}

}  // namespace

void SystemFile::openPart(const SystemFile& whole, std::uint64_t begin,
                          std::optional<std::uint64_t> end) {
  handle_ = whole.handle_;
  sharesHandle_ = true;
  identity_ = whole.identity_;
  kind_ = whole.kind_;
  regularSize_ = whole.regularSize_;
  offset_ = begin;
  // The limit is a position in the file, not a length: begin 100 and end 250 give at most 150
  // bytes.
  limit_ = end.value_or(kNoLimit);
}

// A log that is a FIFO waits in its open for the program that writes it, as
// reading from a pipe does.
void SystemFile::openInput(const std::string& path, const Admission& admit) {
  requirePath(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) failOpen(errno, FileOperation::kOpenInput, path);
  adopt(fd);
  // POSIX lets a directory be opened for reading and fails only the later reads, so it is turned
  // down here.
  if (kind_ == FileKind::kDirectory) {
    abandon();
    throw systemFailure(EISDIR, FileOperation::kOpenInput);
  }
  admitOrRelease(*this, admit, identity_);
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    // failLocked closes the descriptor itself; keeping it here would let the destructor close the
    // same number a second time.
    handle_ = kNoHandle;
    failLocked(fd, FileOperation::kOpenInput, path);
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// The file is looked at before it is locked: a second name of a file this run
// holds itself is refused as that, not as held by another program.
void SystemFile::openOutput(const std::string& path, const Admission& admit) {
  requirePath(path);
  // O_TRUNC is left out because it would empty the file before the admission check and the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) failOpen(errno, FileOperation::kOpenOutput, path);
  adopt(fd);
  admitOrRelease(*this, admit, identity_);
  // From here to the end the local fd is the only owner, as the failure helpers close it; the
  // member gets it back once every step has worked.
  handle_ = kNoHandle;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failLocked(fd, FileOperation::kOpenOutput, path);
  // Only a regular file has a length to cut; ftruncate on a FIFO or device would fail.
  if (kind_ == FileKind::kRegular && ::ftruncate(fd, 0) != 0) {
    failOpened(fd, FileOperation::kOpenOutput, path);
  }
  // Writes wait, as they always did, for a FIFO's reader or a slow device.
  const int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the current ones are written back without
  // O_NONBLOCK.
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failOpened(fd, FileOperation::kOpenOutput, path);
  }
  handle_ = fd;
}

// A file of its own is read where its descriptor stands, which is offset_.
std::size_t SystemFile::readFromOffset(char* buffer, std::size_t size) {
  // A shared descriptor's own position says nothing about this part's offset_, so the offset is
  // named in each read.
  if (sharesHandle_) return readAt(offset_, buffer, size);
  return readRetrying([&] { return ::read(descriptorOf(handle_), buffer, size); });
}

std::size_t SystemFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  // pread does not move the descriptor's position, which readFromOffset depends on for files of
  // their own.
  return readRetrying(
      [&] { return ::pread(descriptorOf(handle_), buffer, size, static_cast<off_t>(offset)); });
}

void SystemFile::writeAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(descriptorOf(handle_), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw systemFailure(errno, FileOperation::kWrite);
    // Going on after a count of 0 could loop forever.
    if (n == 0) throw RunError(error::kOtherFailure).because("the system wrote nothing");
    // One write may take only some of the bytes: if 4096 of 10000 go out, the next round offers
    // the remaining 5904.
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void SystemFile::close() {
  const int fd = descriptorOf(handle_);
  // Forgotten before closing, so that a failure raised below does not lead the destructor to close
  // it again.
  handle_ = kNoHandle;
  if (sharesHandle_) {
    sharesHandle_ = false;
    return;
  }
  // An interrupted close is not repeated: on Linux the descriptor is already gone, and its number
  // may belong to another file by then.
  if (::close(fd) != 0 && errno != EINTR) {
    throw systemFailure(errno, FileOperation::kClose);
  }
}

void SystemFile::abandon() {
  // Does nothing when no handle is held, so the destructor may follow close() or an earlier
  // abandon().
  if (handle_ != kNoHandle && !sharesHandle_) ::close(descriptorOf(handle_));
  handle_ = kNoHandle;
  sharesHandle_ = false;
}

void SystemFile::probeOutput(const std::string& path) {
  requirePath(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw systemFailure(EISDIR, FileOperation::kOpenOutput);
    // Opening a socket as a file fails so.
    if (S_ISSOCK(info.st_mode)) throw systemFailure(ENXIO, FileOperation::kOpenOutput);
    if (::access(path.c_str(), W_OK) != 0) throw systemFailure(errno, FileOperation::kOpenOutput);
    return;
  }
  // Only ENOENT leaves the possibility that the file could be created; the directory decides that
  // below.
  if (errno != ENOENT) throw systemFailure(errno, FileOperation::kOpenOutput);
  const std::string directory = directoryOf(path);
  if (::stat(directory.c_str(), &info) != 0) {
    throw systemFailure(errno, FileOperation::kOpenOutput);
  }
  if (!S_ISDIR(info.st_mode)) throw systemFailure(ENOTDIR, FileOperation::kOpenOutput);
  // Creating an entry takes both write and search permission on the directory.
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    throw systemFailure(errno, FileOperation::kOpenOutput);
  }
}

std::optional<FileIdentity> SystemFile::identityOf(const std::string& path) {
  struct stat info {};
  // Any failure of stat gives nothing, including a directory that may not be searched, not just a
  // missing file.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityIn(info);
}

FileKind SystemFile::kindAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  return kindOf(info);
}

std::optional<FileStamp> SystemFile::stampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // The time is in nanoseconds: 2 s and 5 ns become 2000000005. Widening the seconds before
  // multiplying keeps the product in 64 bits.
  return FileStamp{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string SystemFile::deviceNameIn(const std::string&) { return {}; }

}  // namespace torva
