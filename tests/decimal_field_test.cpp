/*
 * Pins down how numbers become fixed-width digit text and how edit lays them into a mask,
 * including values with more digits than the mask holds.
 */
#include "base/decimal_field.h"

#include <gtest/gtest.h>

namespace torva {
namespace {

TEST(DecimalField, HoldsItsDigitsAsText) {
  EXPECT_EQ(DecimalField<2>(std::uint64_t{5}).text(), "05");
  EXPECT_EQ(DecimalField<4>(std::uint64_t{1995}).text(), "1995");
  EXPECT_EQ(DecimalField<4>("  12").value(), 12u);  // a space reads as 0
  EXPECT_EQ(DecimalField<6>().value(), 0u);
}

TEST(EditMask, EditsAsTheMaskTables) {
  struct Case {
    std::uint64_t value;
    const char* total;
    const char* area;
  };
  // edit keeps only the low digits that the mask has room for, unlike formatFigure: 12345 in the
  // four-digit area mask gives "2,345", and 10000 leaves 0000, shown as a single 0.
  const Case cases[] = {
      {0, "      0", "    0"},      {7, "      7", "    7"},     {999, "    999", "  999"},
      {1000, "  1,000", "1,000"},   {1234, "  1,234", "1,234"},  {12345, " 12,345", "2,345"},
      {999999, "999,999", "9,999"}, {10000, " 10,000", "    0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit(c.value, kTotalMask), c.total) << c.value;
    EXPECT_EQ(edit(c.value, kAreaMask), c.area) << c.value;
  }
  EXPECT_EQ(edit(5, kDayMask), " 5");
  EXPECT_EQ(edit(15, kDayMask), "15");
  EXPECT_EQ(edit(1000000, kTotalMask), "      0");
}

}  // namespace
}  // namespace torva
