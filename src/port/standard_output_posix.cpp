#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "port/standard_output.h"

namespace torva {
namespace {

void openClosedDescriptorsOnNull() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one that is closed.
    ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

std::optional<FileIdentity> regularFileOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

const std::string_view StandardOutput::kLineEnd = "\n";
const bool StandardOutput::kTakesCp437 = false;

StandardOutput::StandardOutput() {
  openClosedDescriptorsOnNull();
  std::signal(SIGPIPE, SIG_IGN);
  // A file grown past the size limit (ulimit -f) fails the write as a full
  // disk does, instead of ending the process with a bulletin half written.
  std::signal(SIGXFSZ, SIG_IGN);
  isTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  errorSharesLine_ = ::isatty(STDERR_FILENO) == 1 || sameFile(STDOUT_FILENO, STDERR_FILENO);
}

StandardOutput::~StandardOutput() = default;

std::optional<FileIdentity> StandardOutput::outputFile() const {
  return regularFileOf(STDOUT_FILENO);
}

std::optional<FileIdentity> StandardOutput::errorFile() const {
  return regularFileOf(STDERR_FILENO);
}

}  // namespace torva
