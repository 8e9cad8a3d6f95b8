#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace torva::fuzz {

// A scratch directory made once per fuzzing process and removed at its exit.
inline const std::filesystem::path& scratchDirectory() {
  static const std::filesystem::path start = std::filesystem::current_path();
  static const test::TempDir dir;  // current while it is made
  static const bool returned = (std::filesystem::current_path(start), true);
  (void)returned;
  return dir.path();
}

// The scratch directory as the current one for one input: the files of a run
// are reached by short names there, while the fuzzer's own paths (the
// corpus, its findings, its job logs) stay relative to where it was started.
class InScratch {
 public:
  InScratch() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(scratchDirectory());
  }
  ~InScratch() { std::filesystem::current_path(previous_); }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  std::filesystem::path previous_;
};

// Stops the fuzzer with a message when an invariant fails.
#define TORVA_FUZZ_CHECK(condition)                                                      \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

}  // namespace torva::fuzz
