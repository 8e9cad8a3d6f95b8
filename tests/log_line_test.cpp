/*
 * Checks how one log line changes the tally: which lines count for today or for this month, which
 * slot their figures go to, and which counts qualify. The fixture loads a two-area list into its
 * table, then feeds a log record by record to analyseLogLine, so figures build up in one shared
 * tally that the tests read afterwards. Most logs are lists of strings handed over as records; one
 * is written to disk, because splitting overlong lines takes the real reader. The last tests call
 * the count rules and analyseLogLine directly, without the fixture.
 */
#include "formats/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "record/record_reader.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

// A traffic line laid out in the tosser's columns.
std::string trafficLine(std::string_view day, std::string_view month, std::string_view time,
                        std::string_view tag, std::string_view toss, std::string_view sent,
                        std::string_view dupe) {
  // The fields are read by column, so each argument must come in its full width: a day of " 4"
  // keeps its space, a count its four characters. Mark, day, month and time fill 17 columns and
  // nine spaces follow, so the tag starts at offset 26. AreaTag pads the tag, a blank one too,
  // which keeps the three counts at offsets 47, 58 and 69. A shorter argument would shift every
  // label after it.
  std::string line = ": " + std::string(day) + " " + std::string(month) + " " + std::string(time);
  line += std::string(9, ' ') + std::string(AreaTag(tag).view()) + " Toss=" + std::string(toss) +
          "  Sent=" + std::string(sent) + "  Dupe=" + std::string(dupe);
  return line;
}

// The order matters: NET.DEV takes slot 2 and LOCAL.CHAT slot 3, the numbers the tests below ask
// for. Slot 1 takes blank tags and slot 50 the tags that are not listed here.
const std::vector<std::string> kTwoAreas = {"NET.DEV        Network development",
                                            "LOCAL.CHAT     Local chatter"};

// Tallies the records of a tosser log against the echo-area list of two
// areas, each record analysed as the run analyses it.
class LogAnalysisTest : public ::testing::Test {
 protected:
  // The default date is the 4 January that the sample lines are written around: "04 Jan" is today,
  // "03 Jan" this month, and "04 Dec" neither.
  void analyse(RecordSource& log, CalendarDate today = {2026, 1, 4}) {
    test::LineSource list(kTwoAreas);
    Warnings warnings;
    loadEchoAreaList(list, table_, warnings);
    const ReportDate date = makeReportDate(today);
    // The end shows itself only after a read that finds no record, so each pass reads first and
    // tests atEnd before analysing. An empty log therefore never reaches the body.
    for (std::string_view record = log.readNext(); !log.atEnd(); record = log.readNext()) {
      analyseLogLine(record, date, table_, tally_);
    }
  }
  // The log as a table of lines, a record each.
  void analyse(std::vector<std::string> lines) {
    test::LineSource log(std::move(lines));
    analyse(log);
  }
  const AreaCounts& slot(std::size_t n) const { return tally_.area(n); }

  // Both outlive a single analyse call, so a test that analyses several logs separately has to
  // reset them in between.
  EchoAreaTable table_;
  ActivityTally tally_;
};

// The figures are given as received today and this month, then sent today and this month. Today's
// lines count in the month as well, so a month figure is at least as large as its day figure.
void expectCounts(const AreaCounts& c, std::uint64_t rt, std::uint64_t rm, std::uint64_t st,
                  std::uint64_t sm) {
  EXPECT_EQ(c.receivedToday, rt);
  EXPECT_EQ(c.receivedMonth, rm);
  EXPECT_EQ(c.sentToday, st);
  EXPECT_EQ(c.sentMonth, sm);
}

// Received this month is 5 from 03 Jan plus 12 from NET.DEV, 17 in all; sent is 3 + 7 = 10, and
// duplicates are 1 + 4 = 5, the DUPES line giving its duplicates alone. The December line, the one
// with a blank mark and the count "  12" add nothing. The last received time stays 20:15:33, since
// the 21:00:10 line received nothing and the DUPES line does not set it.
TEST_F(LogAnalysisTest, WorkedExampleGivesEveryFigure) {
  analyse({
      ": 03 Jan 23:10:05         LOCAL.CHAT      Toss=0005  Sent=0000  Dupe=0000",
      ": 04 Jan 20:15:33         NET.DEV         Toss=0012  Sent=0003  Dupe=0001",
      ": 04 Jan 21:00:10         OTHER.AREA      Toss=0000  Sent=0007  Dupe=0000",
      "! 04 Jan 21:05:00 (any text)",
      ": 04 Jan 21:10:00         DUPES           Toss=0004  Sent=0000  Dupe=0004",
      ": 04 Dec 10:00:00         NET.DEV         Toss=0100  Sent=0000  Dupe=0000",
      ": 04 Jan 21:20:00         LOCAL.CHAT      Toss=  12  Sent=0000  Dupe=0000",
      "  04 Jan 21:30:00         NET.DEV         Toss=0009  Sent=0000  Dupe=0000",
  });
  EXPECT_EQ(tally_.receivedToday, 12u);
  EXPECT_EQ(tally_.receivedMonth, 17u);
  EXPECT_EQ(tally_.sentToday, 10u);
  EXPECT_EQ(tally_.sentMonth, 10u);
  EXPECT_EQ(tally_.dupesToday, 5u);
  EXPECT_EQ(tally_.dupesMonth, 5u);
  EXPECT_EQ(tally_.badPacketsToday, 1u);
  EXPECT_EQ(tally_.badPacketsMonth, 1u);
  EXPECT_EQ(tally_.lastReceivedTime.view(), "20:15:33");
  EXPECT_EQ(tally_.lastSentTime.view(), "21:00:10");
  expectCounts(slot(2), 12, 12, 3, 3);
  expectCounts(slot(3), 0, 5, 0, 0);
  expectCounts(slot(50), 0, 0, 7, 7);
  // Slots beside the used ones stay at zero, which would catch a slot number that is off by one.
  for (std::size_t n : {1u, 4u, 49u}) expectCounts(slot(n), 0, 0, 0, 0);
}

// One log line with the figures it must leave in a fresh tally. All eight totals are compared, so
// a line that also adds to a counter it should leave alone fails too.
struct LineCase {
  const char* name;
  std::string line;
  // received today/month, sent today/month, dupes today/month, bad today/month
  std::array<std::uint64_t, 8> totals;
  std::size_t slot;  // the slot whose counters take the received figures, 0 for none
};

TEST_F(LogAnalysisTest, EachRuleTestsItsOwnFields) {
  // Day, month, mark and tag are compared as text, hence " 4" is not today and "JAN" not this
  // month. In a count a character is worth its low four bits: "12  " gives 1200, while "9:99"
  // gives 9000 + 10 * 100 + 99 = 10099 and is refused for reaching 10000.
  const std::vector<LineCase> cases = {
      {"today, every count",
       trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0012", "0003", "0001"),
       {12, 12, 3, 3, 1, 1, 0, 0},
       2},
      {"day without leading zero is only this month",
       trafficLine(" 4", "Jan", "10:00:00", "NET.DEV", "0012", "0003", "0001"),
       {0, 12, 0, 3, 0, 1, 0, 0},
       2},
      {"month in capitals is neither class",
       trafficLine("04", "JAN", "10:00:00", "NET.DEV", "0012", "0003", "0001"),
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"month differing in its first letter is another month",
       trafficLine("04", "Ian", "10:00:00", "NET.DEV", "0012", "0003", "0001"),
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"month differing in its second letter is another month",
       "! 04 Jun 10:00:00 bad packet renamed",
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"month differing in its last letter is another month",
       trafficLine("04", "Jal", "10:00:00", "NET.DEV", "0012", "0003", "0001"),
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"blank tag goes to slot 1",
       trafficLine("04", "Jan", "10:00:00", "", "0002", "0000", "0000"),
       {2, 2, 0, 0, 0, 0, 0, 0},
       1},
      {"tag differing in case goes to slot 50",
       trafficLine("04", "Jan", "10:00:00", "net.dev", "0002", "0000", "0000"),
       {2, 2, 0, 0, 0, 0, 0, 0},
       50},
      {"DUPES adds only duplicates",
       trafficLine("04", "Jan", "10:00:00", "DUPES", "0004", "0002", "0004"),
       {0, 0, 0, 0, 4, 4, 0, 0},
       0},
      {"dupes in small letters is an ordinary area",
       trafficLine("04", "Jan", "10:00:00", "dupes", "0004", "0000", "0004"),
       {4, 4, 0, 0, 4, 4, 0, 0},
       50},
      {"DUPES followed by more is an ordinary area",
       trafficLine("04", "Jan", "10:00:00", "DUPES.X", "0004", "0000", "0000"),
       {4, 4, 0, 0, 0, 0, 0, 0},
       50},
      {"bad packet today", "! 04 Jan 10:00:00 bad packet renamed", {0, 0, 0, 0, 0, 0, 1, 1}, 0},
      {"bad packet of another month", "! 04 Feb 10:00:00 bad", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"bad packet earlier this month", "! 01 Jan", {0, 0, 0, 0, 0, 0, 0, 1}, 0},
      {"all four zeros add nothing",
       trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0000", "0000", "0000"),
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"count with trailing spaces qualifies, spaces reading as zeros",
       trafficLine("04", "Jan", "10:00:00", "NET.DEV", "12  ", "0000", "0000"),
       {1200, 1200, 0, 0, 0, 0, 0, 0},
       2},
      {"count whose value reaches 10000 does not qualify",
       trafficLine("04", "Jan", "10:00:00", "NET.DEV", "9:99", "0000", "0000"),
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"missing Sent= label still counts Toss=",
       ": 04 Jan 10:00:00         NET.DEV         Toss=0007  Sent:0003  Dupe=0000",
       {7, 7, 0, 0, 0, 0, 0, 0},
       2},
      {"other mark counts nothing",
       "# 04 Jan 10:00:00         NET.DEV         Toss=0007  Sent=0003  Dupe=0001",
       {0, 0, 0, 0, 0, 0, 0, 0},
       0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table and tally for each case keep the figures of one line out of the next; analyse
    // loads the area list again.
    table_ = EchoAreaTable();
    tally_ = ActivityTally();
    analyse({c.line});
    const std::array<std::uint64_t, 8> totals = {
        tally_.receivedToday, tally_.receivedMonth, tally_.sentToday,       tally_.sentMonth,
        tally_.dupesToday,    tally_.dupesMonth,    tally_.badPacketsToday, tally_.badPacketsMonth};
    EXPECT_EQ(totals, c.totals);
    // Only the received figures are checked per slot; cases that receive nothing give 0 and skip
    // this.
    if (c.slot != 0) {
      EXPECT_EQ(slot(c.slot).receivedMonth, c.totals[1]);
      EXPECT_EQ(slot(c.slot).receivedToday, c.totals[0]);
    }
  }
}

// A record shorter than a log line reads as if spaces followed it: one that
// ends with its month is of that month, one that ends before is of none.
TEST_F(LogAnalysisTest, ShortRecordsReadAsIfSpacesFollowed) {
  const ReportDate date = makeReportDate({2026, 1, 4});
  for (std::string_view record : {"! 04 Jan", "! 04 Ja", "!", "", ": 04 Jan 10:00:00"}) {
    // Bytes of the next line after the record's end are not the record's.
    const std::string bytes = std::string(record) + "n 04 Jan";
    // The view ends at the record while the buffer goes on with "n 04 Jan". Reading past the end
    // of "! 04 Ja" would complete "Jan" and count a second bad packet.
    analyseLogLine(std::string_view(bytes).substr(0, record.size()), date, table_, tally_);
  }
  // The one bad packet is "! 04 Jan". The ":" record stops after its time, before any count, and
  // so adds nothing.
  EXPECT_EQ(tally_.badPacketsMonth, 1u);
  EXPECT_EQ(tally_.badPacketsToday, 1u);
  EXPECT_EQ(tally_.receivedMonth, 0u);
}

TEST_F(LogAnalysisTest, EarlierYearOfTheSameMonthCounts) {
  // Log lines carry no year: last January's lines count as this January's.
  analyse({trafficLine("04", "Jan", "09:00:00", "NET.DEV", "0003", "0000", "0000"),
           trafficLine("04", "Feb", "09:00:00", "NET.DEV", "0005", "0000", "0000"),
           trafficLine("04", "Jan", "09:30:00", "NET.DEV", "0004", "0000", "0000")});
  // The two January lines give 3 + 4 = 7. The February line between them is skipped without ending
  // the count, although a real log would have crossed into another year there.
  EXPECT_EQ(tally_.receivedToday, 7u);
}

TEST_F(LogAnalysisTest, LastLineInFileOrderSetsTheTimes) {
  analyse({trafficLine("04", "Jan", "22:00:00", "NET.DEV", "0001", "0001", "0000"),
           trafficLine("04", "Jan", "08:00:00", "NET.DEV", "0001", "0000", "0000"),
           trafficLine("03", "Jan", "23:00:00", "NET.DEV", "0001", "0001", "0000")});
  // 08:00:00 replaces the later 22:00:00 because it comes further down the log. That line sent
  // nothing, so the sent time stays, and the line of 03 Jan sets neither time as it is not
  // today's.
  EXPECT_EQ(tally_.lastReceivedTime.view(), "08:00:00");
  EXPECT_EQ(tally_.lastSentTime.view(), "22:00:00");
}

TEST_F(LogAnalysisTest, EmptyLogLeavesEverythingAtStart) {
  // The vector is spelled out to choose the overload that takes lines.
  analyse(std::vector<std::string>{});
  EXPECT_EQ(tally_.receivedMonth + tally_.sentMonth + tally_.dupesMonth, 0u);
  EXPECT_TRUE(tally_.lastReceivedTime.isBlank());
  EXPECT_TRUE(tally_.lastSentTime.isBlank());
}

TEST_F(LogAnalysisTest, OverlongLineIsTwoRecords) {
  // The second record begins with the 81st character and counts on its own.
  const std::string second =
      trafficLine("04", "Jan", "11:00:00", "LOCAL.CHAT", "0002", "0000", "0000");
  // This line is 73 characters long, so seven dashes below fill it to 80 and the second line
  // starts exactly at the record boundary.
  const std::string first = trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0001", "0000", "0000");
  // Read from a file, as the run reads the log.
  const test::TempDir dir;
  // LineSource would hand over the whole string as one record; the split at kInputRecordLength
  // happens in RecordReader.
  RecordReader log(FileSystem::system(), kInputRecordLength);
  log.openInput(FilePath(
      dir.write("tosser.log", crlf({first + std::string(80 - first.size(), '-') + second}))));
  analyse(log);
  log.close();
  EXPECT_EQ(slot(2).receivedToday, 1u);
  EXPECT_EQ(slot(3).receivedToday, 2u);
}

TEST_F(LogAnalysisTest, CountersStayExactPastSixDigits) {
  // A hundred lines of 9999 give 999900, which still fits six digits; the 101st takes the sum to
  // 1009899.
  analyse(std::vector<std::string>(
      101, trafficLine("04", "Jan", "10:00:00", "NET.DEV", "9999", "0000", "0000")));
  EXPECT_EQ(tally_.receivedToday, 1009899u);
  EXPECT_EQ(slot(2).receivedMonth, 1009899u);
}

TEST(CountQualifies, IsTextualAndBelowTenThousand) {
  // Counts are compared as text, and a space sorts before "0": "  12" falls below "0000" and
  // fails, while "12  " lies above it and passes. "9:99" passes as text but is worth 10099.
  EXPECT_FALSE(countQualifies("0000"));
  EXPECT_TRUE(countQualifies("0001"));
  EXPECT_FALSE(countQualifies("  12"));
  EXPECT_TRUE(countQualifies("12  "));
  EXPECT_TRUE(countQualifies("9999"));
  EXPECT_FALSE(countQualifies("9:99"));
  EXPECT_EQ(countValue("0012"), 12u);
}

// A count that is not four digits is read all the same and reported: the
// figures stay as the rules give them, and the analysis says which lines of
// this month hold one under a label in its columns.
TEST(OddCounts, AreTheCountsOfThisMonthThatAreNotFourDigits) {
  const ReportDate date = makeReportDate({2026, 1, 4});
  // The table stays empty because these cases check the tally's totals and the returned flag, not
  // the slots.
  const EchoAreaTable table;
  // Being odd and being counted are separate: "  12" is reported yet adds 0, and "1   " under
  // Dupe= is reported while the 12 received stand. "0O12" gives 1512, since the low four bits of
  // the letter O are 15. Lines cut off after Toss= or Sent= are not odd, as a missing label has no
  // count to judge, nor is a "!" line, whatever text it holds.
  const struct {
    std::string line;
    bool odd;
    std::uint64_t received;
  } cases[] = {
      {trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0012", "0003", "0001"), false, 12},
      {trafficLine("04", "Jan", "10:00:00", "NET.DEV", "12  ", "0003", "0001"), true, 1200},
      {trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0O12", "0003", "0001"), true, 1512},
      {trafficLine("04", "Jan", "10:00:00", "NET.DEV", "  12", "0003", "0001"), true, 0},
      {trafficLine("04", "Jan", "10:00:00", "NET.DEV", "0012", "0003", "1   "), true, 12},
      {trafficLine("04", "Dec", "10:00:00", "NET.DEV", "  12", "0003", "0001"), false, 0},
      {": 04 Jan 10:00:00 SQSH    NET.DEV         Toss=0012)", false, 12},
      {": 04 Jan 10:00:00 SQSH    NET.DEV         Toss=0012  Sent=0003)", false, 12},
      {"! 04 Jan 10:00:00 SQSH    NET.DEV         Toss=12", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ActivityTally tally;
    EXPECT_EQ(analyseLogLine(c.line, date, table, tally), c.odd);
    EXPECT_EQ(tally.receivedToday, c.received);
  }
}

}  // namespace
}  // namespace torva
