// The least any pass over a log can cost: the file read in as many parts as
// threads, each with reads at its offsets into a 128 KiB buffer and memchr
// for every line end. Prints the count of line ends, so that the work is not
// optimised away. The line end looked for is the CR where the file's first
// line ends in one (CR LF or CR lines), else the LF: one hit per line either
// way, as a pass over the lines of a log makes.
//
//   torva_plain_read FILE [THREADS]
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "port/system_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: torva_plain_read FILE [THREADS]\n");
    return 2;
  }
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  torva::SystemFile file;
  file.openInput(argv[1]);
  const std::uint64_t size = file.regularSize();
  std::atomic<std::uint64_t> lines{0};
  const char lineEnd = [&] {
    char head[4096];
    const std::size_t got = file.readAt(0, std::span(head, sizeof head));
    const void* lf = std::memchr(head, '\n', got);
    const void* cr = std::memchr(head, '\r', got);
    return cr != nullptr && (lf == nullptr || cr < lf) ? '\r' : '\n';
  }();
  const auto pass = [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<char> buffer(128 * 1024);
    std::uint64_t count = 0;
    for (std::uint64_t at = begin; at < end;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
      const std::size_t got = file.readAt(at, std::span(buffer.data(), want));
      if (got == 0) break;
      const char* const last = buffer.data() + got;
      for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(
                                               p, lineEnd, static_cast<std::size_t>(last - p))));
           ++p) {
        ++count;
      }
      at += got;
    }
    lines += count;
  };
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < threads; ++k) {
    workers.emplace_back(pass, size / threads * k,
                         k + 1 == threads ? size : size / threads * (k + 1));
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("%llu\n", static_cast<unsigned long long>(lines.load()));
  return 0;
}
