#pragma once

#include <cstdint>

namespace torva {

// How a long stretch of a file is read side by side: on how many threads,
// and in how many parts, which the threads take in turn as they finish one
// (a part that costs more holds up no other). The passes over a log share
// it; each says how many bytes a part needs at least, and how many parts a
// thread takes.
struct PartPlan {
  unsigned threads = 1;
  std::uint64_t parts = 1;

  // Threads beyond four gain a log pass nothing: the disk, the memory and
  // the adding up of the parts' tallies take the rest.
  static constexpr unsigned kMostThreads = 4;
};

// The plan for `size` bytes: a thread for each `bytesPerThread` of them (at
// most the cores the process may use, and kMostThreads), `partsPerThread`
// parts for each, none smaller than `smallestPart`. One thread and one part
// where the stretch is too small to cut.
PartPlan planParts(std::uint64_t size, std::uint64_t bytesPerThread, std::uint64_t partsPerThread,
                   std::uint64_t smallestPart);

}  // namespace torva
