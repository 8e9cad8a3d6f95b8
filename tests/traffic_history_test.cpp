/*
 * Checks that a history of past traffic, kept by day and area, gives the same bulletins as
 * counting every log line afresh. Lines go into a history without a report date. A date is applied
 * later by tallyFor, and the resulting tally is turned into bulletin bytes and compared with those
 * of a direct count. The same comparison is repeated after the history has been written as text
 * and parsed back, and after two partial histories have been joined. The remaining tests cover how
 * many days are kept, sums that reach the count ceiling, and the refusal of altered text.
 */
#include "traffic/traffic_history.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/count_sum.h"
#include "base/fingerprint.h"
#include "base/run_error.h"
#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"
#include "bulletin_test_support.h"
#include "formats/log_line.h"
#include "traffic/history_text.h"

namespace torva {
namespace {

// Both bulletins of a tally, as bytes: what the history must reproduce.
std::string bulletinsOf(const ReportDate& date, const EchoAreaTable& table,
                        const ActivityTally& tally) {
  // The daily bytes come first and the monthly ones follow. The daily writer takes no area table
  // and the monthly one no date, so a difference in either part shows up in the one string
  // compared.
  return test::bulletinBytes([&](LineSink& out) {
           writeDailyBulletin(out, date, tally, ViewerCodes::kCodesAndPageBreaks);
         }) +
         test::bulletinBytes([&](LineSink& out) {
           writeMonthlyBulletin(out, table, tally, ViewerCodes::kCodesAndPageBreaks);
         });
}

// Tags fill the first 15 columns of a list line and the title follows, so the third line, which
// starts with 15 spaces, gives an area with a blank tag. Warnings from loading are not checked.
EchoAreaTable exampleTable() {
  EchoAreaTable table;
  Warnings warnings;
  test::LineSource list({"NET.DEV        Network development", "LOCAL.CHAT     Local chat",
                         "               Blank tag"});
  loadEchoAreaList(list, table, warnings);
  return table;
}

// Log records of every kind the rules tell apart: marks, days that are and are
// not days, months in and out of case, blank and odd times, the duplicates
// area, a blank tag, tags in no slot, counts that do and do not qualify.
std::vector<std::string> randomRecords(unsigned seed, std::size_t count) {
  // Repeated entries weight the choice: ":" is drawn three times in six, and "05" twice in seven,
  // so that many records share a day and their counts have to be added up.
  static const char* const kMarks[] = {":", ":", ":", "!", " ", ";"};
  static const char* const kDays[] = {"05", "05", "04", " 5", "xx", "31", "06"};
  static const char* const kMonths[] = {"Jan", "Jan", "Dec", "Feb", "jan", "JAN"};
  static const char* const kTimes[] = {"10:00:00", "23:59:59", "        ", "-", "1%:0 :00"};
  static const char* const kTags[] = {"NET.DEV", "LOCAL.CHAT", "DUPES",      "OTHER.AREA",
                                      "",        "dupes",      "NET.DEV%20", "A B\x1b\xB3"};
  static const char* const kCounts[] = {"0000", "0012", "  12", "9999", "0003", "00:1"};
  std::mt19937 random(seed);
  const auto pick = [&](const auto& items) {
    return std::string(items[random() % std::size(items)]);
  };
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) {
    std::string record = pick(kMarks) + " " + pick(kDays) + " " + pick(kMonths) + " ";
    // The time is padded to 8 columns, so "-" becomes a dash and seven spaces and the fields after
    // it stay in their columns.
    record += (pick(kTimes) + "        ").substr(0, 8);
    // The tag is padded to 15 columns, the width the area list uses. With 9 columns before the
    // time, the tag starts after 26 characters and the counts after 42.
    record += std::string(9, ' ') + (pick(kTags) + std::string(15, ' ')).substr(0, 15) + " ";
    record += (random() % 8 == 0 ? "Tuss=" : "Toss=") + pick(kCounts) + "  Sent=" + pick(kCounts) +
              "  Dupe=" + pick(kCounts);
    // About one record in five is cut short. A full record has 73 characters, so the new length is
    // 0 to 72: the cut may fall inside any field or leave an empty record.
    if (random() % 5 == 0) record.resize(random() % record.size());
    records.push_back(record);
  }
  return records;
}

// For any log, the tally from the history equals that of reading every line,
// on the day the lines were read and on later days, and after the history
// has been written out as text and read back.
TEST(TrafficHistoryTest, GivesTheTallyOfReadingEveryLine) {
  const EchoAreaTable table = exampleTable();
  // The records carry no year, so January 1996 matches the same "Jan" lines as January 1995. The
  // day and month of each date occur among the random ones, which lets lines count for the day as
  // well as for the month.
  const ReportDate dates[] = {makeReportDate({1995, 1, 5}), makeReportDate({1995, 1, 31}),
                              makeReportDate({1995, 2, 6}), makeReportDate({1996, 1, 4})};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> records = randomRecords(seed, seed * 10);
    HistoryState state;
    // The records are taken once, with no date, and this one state then has to answer for all four
    // dates.
    for (const std::string& record : records) takeFixedColumnRecord(record, state.traffic);
    const HistoryState reread = parseHistory(historyText(state));
    EXPECT_EQ(historyText(reread), historyText(state));
    for (const ReportDate& date : dates) {
      ActivityTally whole;
      // A direct count is tied to its date, so each date needs a fresh tally and another pass over
      // all the records.
      for (const std::string& record : records) analyseLogLine(record, date, table, whole);
      const std::string expected = bulletinsOf(date, table, whole);
      EXPECT_EQ(bulletinsOf(date, table, state.traffic.tallyFor(date, table)), expected);
      EXPECT_EQ(bulletinsOf(date, table, reread.traffic.tallyFor(date, table)), expected);
    }
  }
}

TEST(TrafficHistoryTest, KeepsAtMostThirtyTwoDaysAMonthWithoutAYear) {
  HistoryState state;
  for (int day = 0; day < 100; ++day) {
    // The braces build a string of two characters, so day 7 gives "07" and the loop covers "00" to
    // "99", most of which are no day of a month.
    const std::string text = {static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
    takeFixedColumnRecord(": " + text + " Jan 10:00:00", state.traffic);
    takeFixedColumnRecord("! " + text + " Mar 10:00:00", state.traffic);
    takeFixedColumnRecord("! " + text + " mar 10:00:00", state.traffic);
  }
  // The loop takes 300 lines, 100 for each spelling of a month. The 64 entries are two sets of 32,
  // so "mar" adds no third set.
  EXPECT_EQ(state.traffic.days().size(), 64u);
}

TEST(TrafficHistoryTest, DropsDaysOfAYearOnceThirteenMonthsBehind) {
  TrafficHistory history;
  for (int year : {1993, 1994, 1995}) {
    for (const char* month : {"Jan", "Dec"}) {
      TrafficLine line;
      line.day.assign("05");
      line.month.assign(month);
      line.year = year;
      // The bad packet mark is all these lines have to count, and it is enough for the history to
      // keep an entry for the day.
      line.badPacket = true;
      history.take(line);
    }
  }
  // Of the six months only January 1993, 24 months back, is dropped. December 1995 lies after the
  // report date and stays.
  history.prune(makeReportDate({1995, 1, 5}));
  // December 1993 is thirteen months before January 1995; January 1993 more.
  std::vector<std::string> kept;
  for (const auto& entry : history.days()) {
    // The year in a key is optional. Reading it unchecked is sound here because every line taken
    // above has one.
    kept.push_back(std::to_string(*entry.first.year) + std::string(entry.first.month.view()));
  }
  // The comparison includes the order: days() has to give the older months first, which is also
  // the order in which they were taken.
  EXPECT_EQ(kept,
            (std::vector<std::string>{"1993Dec", "1994Jan", "1994Dec", "1995Jan", "1995Dec"}));
}

// Counts too large to add up stop at the ceiling, in the history and in the
// tally made from it, whether the lines came in one run or in two, so the
// bulletins show what a read of every line shows: the field's asterisks,
// never a sum wrapped round to a small number.
TEST(TrafficHistoryTest, SumsTooLargeToHoldShowAsAnOverflow) {
  // Two of these make 2^64, which in 64 bits would wrap round to 0, the plainest sign of a sum
  // that was not stopped.
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kMost = 9'999'999'999'999'999'999u;  // the largest count a line gives
  const ReportDate date = makeReportDate({1995, 1, 5});
  const EchoAreaTable table = exampleTable();
  const auto line = [](const char* day, const char* tag, std::uint64_t received, std::uint64_t sent,
                       std::uint64_t dupes) {
    TrafficLine l;
    l.day.assign(day);
    l.month.assign("Jan");
    l.time.assign("10:00:00");
    l.tag.assign(tag);
    l.received = received;
    l.sent = sent;
    l.dupes = dupes;
    return l;
  };
  struct Case {
    const char* name;
    std::vector<TrafficLine> lines;
    std::uint64_t receivedMonth, sentMonth, dupesMonth;
  };
  // The cases pass the ceiling at different steps: within one area of one day, across areas, or
  // across days, where each stored figure still fits and only the month's sum is too large. In the
  // last case 2^63 + (2^63 - 1) is exactly 2^64 - 1, so the ceiling is reached with no overflow.
  const Case cases[] = {
      {"two received of 2^63 in one area",
       {line("05", "NET.DEV", kHalf, 0, 0), line("05", "NET.DEV", kHalf, 0, 0)},
       kCountCeiling,
       0,
       0},
      {"2^63 sent in each of two areas",
       {line("05", "NET.DEV", 0, kHalf, 0), line("05", "LOCAL.CHAT", 0, kHalf, 0)},
       0,
       kCountCeiling,
       0},
      {"2^63 received on two days",
       {line("04", "NET.DEV", kHalf, 0, 0), line("05", "NET.DEV", kHalf, 0, 0)},
       kCountCeiling,
       0,
       0},
      {"two duplicates of 2^63",
       {line("05", "DUPES", 0, 0, kHalf), line("05", "DUPES", 0, 0, kHalf)},
       0,
       0,
       kCountCeiling},
      {"a ceiling, then more",
       {line("05", "NET.DEV", kMost, kMost, kMost), line("05", "NET.DEV", kMost, kMost, kMost),
        line("05", "NET.DEV", 1, 1, 1)},
       kCountCeiling,
       kCountCeiling,
       kCountCeiling},
      {"just under the ceiling",
       {line("05", "NET.DEV", kHalf, 0, 0), line("05", "NET.DEV", kHalf - 1, 0, 0)},
       kCountCeiling,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivityTally whole;
    for (const TrafficLine& l : c.lines) countTraffic(l, date, table, whole);
    // The direct count is checked against fixed figures first, since its bulletins then serve as
    // the standard for all the other ways.
    EXPECT_EQ(whole.receivedMonth, c.receivedMonth);
    EXPECT_EQ(whole.sentMonth, c.sentMonth);
    EXPECT_EQ(whole.dupesMonth, c.dupesMonth);
    const std::string expected = bulletinsOf(date, table, whole);

    HistoryState state;
    for (const TrafficLine& l : c.lines) state.traffic.take(l);
    EXPECT_EQ(bulletinsOf(date, table, state.traffic.tallyFor(date, table)), expected);
    const HistoryState reread = parseHistory(historyText(state));
    EXPECT_EQ(bulletinsOf(date, table, reread.traffic.tallyFor(date, table)), expected);
    // The first line in one run, the rest in the next.
    TrafficHistory first;
    TrafficHistory later;
    first.take(c.lines.front());
    for (std::size_t i = 1; i < c.lines.size(); ++i) later.take(c.lines[i]);
    // With two lines of 2^63 each history holds a sum that fits, so the joining itself has to stop
    // at the ceiling.
    first.addFollowing(later);
    EXPECT_EQ(bulletinsOf(date, table, first.tallyFor(date, table)), expected);
    ActivityTally split;
    countTraffic(c.lines.front(), date, table, split);
    ActivityTally rest;
    for (std::size_t i = 1; i < c.lines.size(); ++i) countTraffic(c.lines[i], date, table, rest);
    // The same split is made with two tallies and no history, since they are joined by an
    // addFollowing of their own.
    split.addFollowing(rest);
    EXPECT_EQ(bulletinsOf(date, table, split), expected);
  }
}

// A history whose sums all stand at the ceiling reads back as it was written,
// and more lines leave them there.
TEST(HistoryTextTest, TheCeilingReadsBack) {
  HistoryState state;
  // The entry is filled in directly, under a key of day, month and no year, so that every sum
  // stands at the ceiling without lines to bring it there.
  TrafficHistory::Day& day =
      state.traffic.days()[{FixedText<2>("05"), FixedText<3>("Jan"), std::nullopt}];
  day.dupes = kCountCeiling;
  day.badPackets = kCountCeiling;
  day.lastReceived = day.lastSent = LogTime("10:00:00");
  day.areas[AreaTag("NET.DEV")] = {kCountCeiling, kCountCeiling};
  const std::string text = historyText(state);
  EXPECT_NE(text.find(" dupes 18446744073709551615 bad 18446744073709551615 "), std::string::npos);
  EXPECT_NE(text.find("\narea NET.DEV 18446744073709551615 18446744073709551615\n"),
            std::string::npos);
  HistoryState reread = parseHistory(text);
  EXPECT_EQ(historyText(reread), text);
  takeFixedColumnRecord(": 05 Jan 10:00:00         NET.DEV         Toss=0012  Sent=0003  Dupe=0001",
                        reread.traffic);
  // This line is a second later than the stored times, yet the text must not change: the bad
  // packet count is already at its ceiling.
  takeFixedColumnRecord("! 05 Jan 10:00:01", reread.traffic);
  EXPECT_EQ(historyText(reread), text);
}

TEST(HistoryTextTest, DamagedOrForeignTextIsRefusedWith024) {
  HistoryState state;
  state.logPath = "tosser.log";
  state.format = "squish";
  takeFixedColumnRecord(": 05 Jan 10:00:00         NET.DEV         Toss=0012  Sent=0003  Dupe=0001",
                        state.traffic);
  const std::string good = historyText(state);
  std::string changed = good;
  // "12 3" becomes "22 3", still a well-formed pair of counts, so nothing but the end line can
  // give the change away.
  changed[changed.find("12 3")] = '2';
  // With its end line made to match, so that only the number is wrong.
  std::string pastTheCeiling = good.substr(0, good.rfind("end "));
  // The two characters "12" give way to 2^64, one more than the largest count that can be held.
  pastTheCeiling.replace(pastTheCeiling.find("12 3"), 2, "18446744073709551616");
  pastTheCeiling += "end " + [&] {
    std::string hash;
    // Sixteen hexadecimal digits, the highest four bits first. The hash is taken over the text
    // before its end line, because the whole right-hand side is worked out before anything is
    // appended.
    for (int shift = 60; shift >= 0; shift -= 4)
      hash += "0123456789ABCDEF"[(fnv1a64(pastTheCeiling) >> shift) & 0x0F];
    return hash;
  }() + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another program's file", "hello\n"},
      {"another version", "torva-history 2\n" + good.substr(good.find('\n') + 1)},
      {"cut short", good.substr(0, good.size() / 2)},
      {"end line lost", good.substr(0, good.rfind("end "))},
      {"a figure changed", changed},
      {"a count past the ceiling", pastTheCeiling},
      {"CR LF line ends",
       [&] {
         std::string crlf;
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RunError> failure = test::runErrorOf([&] { parseHistory(c.text); });
    ASSERT_TRUE(failure) << "read as a history";
    EXPECT_EQ(failure->number(), error::kOtherFailure);
    EXPECT_NE(failure->explanation().find(": "), std::string::npos) << failure->explanation();
  }
  // The unaltered text is accepted, so the refusals above come from the changes made to it.
  EXPECT_NO_THROW(parseHistory(good));
  // The number of the error is the same for every case, so the message is needed to show that the
  // count was refused and not the end line.
  const std::optional<RunError> tooLarge = test::runErrorOf([&] { parseHistory(pastTheCeiling); });
  ASSERT_TRUE(tooLarge);
  EXPECT_NE(tooLarge->explanation().find("\"18446744073709551616\" is too large a number"),
            std::string::npos)
      << tooLarge->explanation();
}

}  // namespace
}  // namespace torva
