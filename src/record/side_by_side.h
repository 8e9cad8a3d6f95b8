#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace torva {

// Reads `parts` of a file side by side on up to `threads` threads of their
// own. Each part is taken once, the last first (a log grows at its end, and
// this month's lines, which cost the most, are there: started first, they
// finish in time with the rest), and read by read(part, worker), `worker`
// numbering the thread that reads it from 0. The calling thread runs first()
// while workers 1 on read, then starts worker 0 and waits for them all (on
// four cores, a few percent sooner done than when it took parts itself). A
// part's failure is kept in its `failure`, for the caller to raise when the
// part's turn comes in file order; a failure of first() is raised once the
// threads are done, worker 0 not started. Where the system gives no more
// threads, those running take the parts left, or the calling thread reads
// them itself.
template <class Part, class First, class Read>
void readSideBySide(std::span<Part> parts, unsigned threads, First&& first, Read&& read) {
  std::atomic<std::size_t> next{0};
  const auto takeParts = [&](unsigned worker) {
    for (std::size_t taken; (taken = next.fetch_add(1)) < parts.size();) {
      Part& part = parts[parts.size() - 1 - taken];
      try {
        read(part, worker);
      } catch (...) {
        part.failure = std::current_exception();
      }
    }
  };
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  const auto start = [&](unsigned worker) {
    try {
      workers.emplace_back(takeParts, worker);
      return true;
    } catch (const std::system_error&) {
      return false;  // no more threads to be had: the parts are read by the others
    }
  };
  for (unsigned worker = 1; worker < threads && start(worker);) ++worker;
  first();
  if (!start(0)) takeParts(0);
}  // the threads are joined here, also when first() failed

}  // namespace torva
