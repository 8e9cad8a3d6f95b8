/*
 * Counts the set bits of this process's affinity mask: a mask of binary 1011 gives 3 cores.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "port/cores.h"

namespace torva {

unsigned usableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  // Reached when the call fails or the mask is 0; hardware_concurrency() may itself give 0.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace torva
