// The memory cap of the test program, set in the program itself: only there
// is it known how much memory the program uses by the time main starts.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace torva::test {

void limitMemoryAsAsked() {
  const char* headroom = std::getenv(kMemoryHeadroomVariable);
  if (headroom == nullptr) return;
  // The first field of statm is the whole address space in use, in pages;
  // read without taking memory, so that the reading itself leaves no room
  // behind in the allocator.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  char text[64] = {};
  const ssize_t got = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
  if (fd >= 0) ::close(fd);
  if (got <= 0) std::abort();
  const auto pages = std::strtoull(text, nullptr, 10);
  const auto pageSize = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(pages * pageSize + std::strtoull(headroom, nullptr, 10));
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

}  // namespace torva::test
