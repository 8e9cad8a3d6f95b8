/*
 * Checks the daily bulletin as bytes and the fixed-width formatting of its figures. Each bulletin
 * is written through a LineSink that bulletinBytes supplies; the collected bytes are compared
 * whole with a golden file, or split by linesOf where only the line count and the end lines
 * matter. formatFigure is called directly, with values on both sides of its width limits.
 */
#include "bulletin/daily_bulletin.h"

#include <gtest/gtest.h>

#include "base/count_sum.h"
#include "bulletin/bulletin_lines.h"
#include "bulletin_test_support.h"

namespace torva {
namespace {

using test::bulletinBytes;
using test::linesOf;

// daily_example.ans holds the bulletin for exactly these values, so changing one here means
// changing that file too.
ActivityTally exampleTally() {
  ActivityTally tally;
  tally.receivedToday = 123;
  tally.sentToday = 45;
  tally.dupesToday = 2;
  tally.badPacketsToday = 0;
  tally.receivedMonth = 1234;
  tally.sentMonth = 567;
  tally.dupesMonth = 12;
  tally.badPacketsMonth = 1;
  tally.lastReceivedTime.assign("23:15:02");
  tally.lastSentTime.assign("23:14:40");
  return tally;
}

// Whole bulletins, byte for byte, against the golden files.
TEST(DailyBulletin, MatchesTheGoldenFiles) {
  const struct {
    const char* golden;
    CalendarDate date;
    ActivityTally tally;
    char codes;
  } cases[] = {
      {"daily_example.ans", {1995, 1, 5}, exampleTally(), 'Y'},
      {"daily_empty.ans", {2026, 12, 22}, ActivityTally(), 'N'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string bytes = bulletinBytes([&](LineSink& f) {
      writeDailyBulletin(f, makeReportDate(c.date), c.tally, viewerCodesOf(c.codes));
    });
    EXPECT_EQ(bytes, test::golden(c.golden));
  }
}

TEST(DailyBulletin, ViewerCodesOnlyWithUpperOrLowerY) {
  for (char codes : {'Y', 'y', 'N', ' ', 'j'}) {
    const auto lines = linesOf(bulletinBytes([&](LineSink& f) {
      writeDailyBulletin(f, makeReportDate({1995, 1, 5}), exampleTally(), viewerCodesOf(codes));
    }));
    const bool on = codes == 'Y' || codes == 'y';
    // Viewer codes add one line at each end, so 13 lines become 15. A wrong count stops the test
    // before front() and back() can touch an empty list.
    ASSERT_EQ(lines.size(), on ? 15u : 13u) << codes;
    if (on) {
      EXPECT_EQ(lines.front(), "@!");
      EXPECT_EQ(lines.back(), "@9");
    } else {
      EXPECT_EQ(lines.front(), kFrameClearLine.view());
    }
  }
}

TEST(FormatFigure, NeverShowsAWrongNumber) {
  struct Case {
    std::uint64_t value;
    const char* total;
    const char* area;
  };
  // A figure that doesn't fit with its comma drops it, and one whose digits alone don't fit
  // becomes asterisks. In the five-column area mask 9999 gives "9,999", 10000 gives "10000" and
  // 100000 gives "*****"; the seven-column total mask reaches those steps at 1000000 and 10000000.
  const Case cases[] = {
      {0, "      0", "    0"},
      {1000, "  1,000", "1,000"},
      {9999, "  9,999", "9,999"},
      {10000, " 10,000", "10000"},
      {12345, " 12,345", "12345"},
      {99999, " 99,999", "99999"},
      {100000, "100,000", "*****"},
      {999999, "999,999", "*****"},
      {1000000, "1000000", "*****"},
      {1234567, "1234567", "*****"},
      {9999999, "9999999", "*****"},
      {10000000, "*******", "*****"},
      {kCountCeiling, "*******", "*****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatFigure(c.value, kTotalMask), c.total) << c.value;
    EXPECT_EQ(formatFigure(c.value, kAreaMask), c.area) << c.value;
  }
}

}  // namespace
}  // namespace torva
