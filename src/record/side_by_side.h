#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace torva {

// Reads `parts` of a file side by side on up to `threads` threads. The
// calling thread, worker 0, first runs first(), then takes parts as the
// others do; each part is taken once, the last first (a log grows at its
// end, and this month's lines, which cost the most, are there: started
// first, they finish in time with the rest), and read by read(part, worker),
// `worker` numbering the thread that reads it from 0. A part's failure is
// kept in its `failure`, for the caller to raise when the part's turn comes
// in file order; a failure of first() is raised once every thread is done.
// Where the system gives no more threads, those running take the parts left.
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
  std::vector<std::jthread> helpers;
  try {
    for (unsigned worker = 1; worker < threads; ++worker) helpers.emplace_back(takeParts, worker);
  } catch (const std::system_error&) {
    // No more threads to be had: the parts are read by the others.
  }
  first();
  takeParts(0);
}  // the threads are joined here, also when first() failed

}  // namespace torva
