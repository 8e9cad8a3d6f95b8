#include "base/run_error.h"

#include <gtest/gtest.h>

namespace torva {
namespace {

TEST(RunErrorMessage, IsCrLfTextAndThreeDigits) {
  EXPECT_EQ(runErrorMessage(error::kFileNotFound), "\r\nRun time error number: 013");
  EXPECT_EQ(runErrorMessage(error::kSubscriptRange), "\r\nRun time error number: 153");
  EXPECT_EQ(runErrorMessage(error::kDiskFull), "\r\nRun time error number: 007");
}

}  // namespace
}  // namespace torva
