// The memory cap of the test program: the Windows build sets none.
#include "test_support.h"

namespace torva::test {

void limitMemoryAsAsked() {}

}  // namespace torva::test
