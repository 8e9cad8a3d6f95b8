/*
 * Counts the cores in this process's affinity mask where CPU_COUNT is defined, and otherwise asks
 * the standard library.
 */
#include <sched.h>

#include <algorithm>
#include <thread>

#include "port/cores.h"

namespace torva {

unsigned usableCores() {
#ifdef CPU_COUNT
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
  }
#endif
  // hardware_concurrency() may give 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace torva
