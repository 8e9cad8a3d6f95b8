/*
 * Checks that FixedText fills or cuts text to its width and compares the padded result.
 */
#include "base/fixed_text.h"

#include <gtest/gtest.h>

namespace torva {
namespace {

TEST(FixedText, PadsShortTextAndCutsLongText) {
  EXPECT_EQ(FixedText<5>("ab").view(), "ab   ");
  EXPECT_EQ(FixedText<5>("abcdefg").view(), "abcde");
  EXPECT_TRUE(FixedText<3>().isBlank());
  EXPECT_FALSE(FixedText<3>("  x").isBlank());
}

TEST(FixedText, ComparesWholeWidthExactly) {
  // Trailing spaces equal the padding, whereas leading spaces and letter case make a difference.
  EXPECT_EQ(FixedText<4>("ab"), FixedText<4>("ab  "));
  EXPECT_NE(FixedText<4>("ab"), FixedText<4>("AB"));
  EXPECT_NE(FixedText<4>("ab"), FixedText<4>(" ab"));
}

}  // namespace
}  // namespace torva
