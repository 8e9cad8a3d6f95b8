#include "base/run_error.h"

#include <gtest/gtest.h>

namespace torva {
namespace {

TEST(RunErrorMessage, IsCrLfTextAndThreeDigits) {
  EXPECT_EQ(runErrorMessage(13), "\r\nRun time error number: 013");
  EXPECT_EQ(runErrorMessage(153), "\r\nRun time error number: 153");
  EXPECT_EQ(runErrorMessage(7), "\r\nRun time error number: 007");
}

}  // namespace
}  // namespace torva
