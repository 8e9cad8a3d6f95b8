/*
 * Settles the thread count first, since the limit on parts is a multiple of it.
 */
#include "record/part_plan.h"

#include <algorithm>

#include "port/cores.h"

namespace torva {

PartPlan planParts(std::uint64_t size, std::uint64_t bytesPerThread, std::uint64_t partsPerThread,
                   std::uint64_t smallestPart) {
  PartPlan plan;
  const unsigned most = std::min(usableCores(), PartPlan::kMostThreads);
  plan.threads = static_cast<unsigned>(
      std::clamp<std::uint64_t>(bytesPerThread > 0 ? size / bytesPerThread : 1, 1, most));
  // With 3 threads, partsPerThread 4, size 1000 and smallestPart 200, min(12, 5) gives 5 parts; a
  // zero smallestPart gives one.
  plan.parts = std::clamp<std::uint64_t>(
      std::min(plan.threads * partsPerThread, smallestPart > 0 ? size / smallestPart : 1), 1,
      plan.threads * partsPerThread);
  // A single part cannot be shared, so further threads would idle.
  if (plan.parts < 2) plan.threads = 1;
  return plan;
}

}  // namespace torva
