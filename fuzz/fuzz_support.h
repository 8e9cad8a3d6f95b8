#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace torva::fuzz {

// A scratch directory made once per fuzzing process, the current directory
// from then on, removed at its exit.
inline const std::string& scratchDirectory() {
  static const test::TempDir dir;
  static const std::string path = dir.path().string();
  return path;
}

// Stops the fuzzer with a message when an invariant fails.
#define TORVA_FUZZ_CHECK(condition)                                                      \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

}  // namespace torva::fuzz
