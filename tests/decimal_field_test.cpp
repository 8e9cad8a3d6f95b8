#include "base/decimal_field.h"

#include <gtest/gtest.h>

#include "base/run_error.h"

namespace torva {
namespace {

TEST(DecimalField, AddWrapsSilentlyAtItsWidth) {
  DecimalField<6> counter("999999");
  counter.add(DecimalField<4>("0001"));
  EXPECT_EQ(counter.text(), "000000");
  DecimalField<6> other("999999");
  other.increment();
  EXPECT_EQ(other.text(), "000000");
  DecimalField<2> slot("99");
  slot.increment();
  EXPECT_EQ(slot.text(), "00");
}

TEST(DecimalField, BlankFieldReadsAsZeroAndKeepsUnreachedBlanks) {
  DecimalField<6> counter;
  EXPECT_EQ(counter.value(), 0u);
  counter.add(DecimalField<4>("0012"));
  EXPECT_EQ(counter.text(), "  0012");
  EXPECT_EQ(counter.value(), 12u);
  EXPECT_EQ(edit(counter.value(), kAreaMask), "   12");
  counter.add(DecimalField<4>("9990"));
  EXPECT_EQ(counter.text(), " 10002");
}

TEST(DecimalField, CarryRunsOnThroughHigherDigits) {
  DecimalField<4> year("0095");
  year.add(DecimalField<4>("1900"));
  EXPECT_EQ(year.text(), "1995");
  DecimalField<6> counter("009999");
  counter.add(DecimalField<4>("0001"));
  EXPECT_EQ(counter.text(), "010000");
}

TEST(DecimalField, CompareTextIsPlainTextOrder) {
  EXPECT_EQ(DecimalField<4>("0000").compareText("0000"), 0);
  EXPECT_GT(DecimalField<4>("0001").compareText("0000"), 0);
  EXPECT_LT(DecimalField<4>("  12").compareText("0000"), 0);
  EXPECT_GT(DecimalField<4>("12  ").compareText("0000"), 0);
  EXPECT_EQ(DecimalField<2>("50").compareText("50"), 0);
}

TEST(SlotIndex, AcceptsOneToFiftyOnly) {
  EXPECT_EQ(slotIndex(SlotNumber("01"), "test"), 1u);
  EXPECT_EQ(slotIndex(SlotNumber("50"), "test"), 50u);
  for (const char* bad : {"51", "00", "99"}) {
    try {
      slotIndex(SlotNumber(bad), "test");
      ADD_FAILURE() << bad << " was accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 153) << bad;
      EXPECT_NE(e.where().find(bad), std::string::npos);
    }
  }
}

TEST(EditMask, EditsAsTheMaskTables) {
  struct Case {
    std::uint64_t value;
    const char* total;
    const char* area;
  };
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
