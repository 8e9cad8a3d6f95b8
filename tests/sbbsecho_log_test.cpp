/*
 * Feeds hand-written SBBSecho log lines to the readers that makeSbbsEchoReader makes and checks
 * what they count. A time format passes through stampOf into a reader, which then takes the log
 * either line by line or through sbbsEchoTraffic. The first tests pin down which lines count,
 * under which area and with which stamp. Two further tests run a pair of readers over one log, the
 * second told by wantKinds(false) that the kinds of lines are not wanted, and require the same
 * counts from both. The last test compares the finished bulletins with those of a fixed-column
 * log.
 */
#include "formats/sbbsecho_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "bulletin_twins.h"
#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// A format that does not parse fails the running test with the parser's reason, yet the default
// format is returned in its place, so the test goes on instead of dereferencing an empty result.
LogTimeFormat stampOf(std::string_view format) {
  std::string why;
  const auto parsed = LogTimeFormat::parse(format, why);
  EXPECT_TRUE(parsed) << why;
  return parsed ? *parsed : *LogTimeFormat::parse(LogTimeFormat::kSbbsEchoDefault, why);
}

// Every call makes a new reader, so nothing learnt from one log reaches the next. The result has
// one text for each line that counts; the others leave no entry.
Lines sbbsEchoTraffic(const Lines& log, std::string_view format = LogTimeFormat::kSbbsEchoDefault) {
  return test::describeAll(test::readTraffic(*makeSbbsEchoReader(stampOf(format)), log));
}

// One toss and scan with the lines SBBSecho writes around its figures.
const Lines kRun = {
    "2026-01-15 20:15:30 SBBSecho 3.20-Linux r1.2 (PID 4242) invoked with options: -ni",
    "2026-01-15 20:15:30 Importing in/5386f301.pkt (Type 2+, 1.2KB) from 2:201/200 to 2:201/100",
    "2026-01-15 20:15:31 Bad packet detected (reason: pkt-passwd): in/5386f302.bad",
    "2026-01-15 20:15:31 Bad bundle (unpack failure) renamed to: in/5386f303.su_",
    "2026-01-15 20:15:32 John Doe (2:201/200) To: Sysop (2:201/100) Imported",
    "2026-01-15 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV",
    "2026-01-15 20:15:33 Imported:     3 msgs                         BADECHO <- *",
    "2026-01-15 20:15:33 Imported: 12345 msgs                  FIDO_LONGTAG <- "
    "A.VERY.LONG.AREA.TAG",
    "2026-01-15 20:15:33 Circular:     1 detected in NET.DEV",
    "2026-01-15 20:15:33 Duplicate:    2 detected in NET.DEV",
    "2026-01-15 20:15:33 Imported: 12360 msgs total",
    "2026-01-15 20:16:01 Exported:     4 msgs                      FIDO_NETDEV -> NET.DEV",
    "2026-01-15 20:16:01 Exported:     4 msgs total",
    "2026-01-15 20:16:02 SBBSecho (PID 4242) exiting with error level 0, EchoMail(12360 "
    "imported, 4 exported)",
};

// Of the fourteen lines of kRun eight count, and the three figures are imported, exported and
// duplicate messages. The area "*" is counted as BAD, and the long tag is cut to 15 characters.
// The total lines must stay out: 12360 is just 12 + 3 + 12345 again, so counting it would double
// the day.
TEST(SbbsEchoLog, EachFigureLineCountsAsSoonAsRead) {
  EXPECT_EQ(sbbsEchoTraffic(kRun), (Lines{
                                       "15 Jan 2026 20:15:31 bad",
                                       "15 Jan 2026 20:15:31 bad",
                                       "15 Jan 2026 20:15:32 NETMAIL 1/0/0",
                                       "15 Jan 2026 20:15:33 NET.DEV 12/0/0",
                                       "15 Jan 2026 20:15:33 BAD 3/0/0",
                                       "15 Jan 2026 20:15:33 A.VERY.LONG.ARE 12345/0/0",
                                       "15 Jan 2026 20:15:33 NET.DEV 0/0/2",
                                       "15 Jan 2026 20:16:01 NET.DEV 0/4/0",
                                   }));
}

TEST(SbbsEchoLog, AChangedLogTimeFormatIsReadByLine8sFormat) {
  // Each format changes what the stamp can tell. Without a year the year comes out as dashes, and
  // without seconds their place stays blank while 08:15 PM still becomes 20:15. In the last case
  // 20:15:33 +0100 stays 20:15:33, so the offset is read over but not applied.
  const struct {
    const char* format;
    const char* line;
    const char* traffic;
  } cases[] = {
      {"%b %d %H:%M:%S", "Jan 15 20:15:33 Imported:     2 msgs   X <- NET.DEV",
       "15 Jan ---- 20:15:33 NET.DEV 2/0/0"},
      {"%m/%d/%y %I:%M %p", "01/15/26 08:15 PM Exported:     2 msgs   X -> NET.DEV",
       "15 Jan 2026 20:15    NET.DEV 0/2/0"},
      {"%a %b %e %T %Y", "Thu Jan  5 00:01:02 2026 Duplicate:    1 detected in NET.DEV",
       "05 Jan 2026 00:01:02 NET.DEV 0/0/1"},
      {"[%F %T %z]", "[2026-01-15 20:15:33 +0100] Bad packet detected: in/x.pkt",
       "15 Jan 2026 20:15:33 bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(sbbsEchoTraffic({c.line}, c.format), Lines{c.traffic});
    // The default stamp does not read them.
    EXPECT_EQ(sbbsEchoTraffic({c.line}), Lines{});
  }
}

TEST(SbbsEchoLog, TimeFormatsTorvaCannotReadBackAreRefused) {
  // In turn: a complete date and time followed by a %s, a time without a date, a date without a
  // time, a day without its month, and a percent sign with no conversion after it.
  for (const char* format : {"%Y-%m-%d %H:%M:%S %s", "%H:%M:%S", "%Y-%m-%d", "%d %H:%M", "%"}) {
    std::string why;
    EXPECT_FALSE(LogTimeFormat::parse(format, why)) << format;
    // The reason must be filled in on refusal, as it is all that stampOf has to show for a failed
    // parse.
    EXPECT_FALSE(why.empty()) << format;
  }
}

TEST(SbbsEchoLog, NearMissesCountNothing) {
  // Each line falls short in its own way: no tag after the arrow, letters for the number, a total,
  // a kind that is not counted, a day that does not exist, no blank after the stamp, "Imported" at
  // the end without a sender and receiver before it, and a line of a fixed-column log.
  for (const char* line : {
           "2026-01-15 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <-",
           "2026-01-15 20:15:33 Imported:    xx msgs                      FIDO_NETDEV <- NET.DEV",
           "2026-01-15 20:15:33 Imported:    12 msgs total",
           "2026-01-15 20:15:33 Circular:     1 detected in NET.DEV",
           "2026-02-30 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV",
           "2026-01-15 20:15:33Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV",
           "2026-01-15 20:15:33 Exporting message 5 of 12 to 2:201/200 Imported",
           ": 15 Jan 20:15:33 SQSH    NET.DEV        (Toss=0012  Sent=0003  Dupe=0001)",
       }) {
    EXPECT_EQ(sbbsEchoTraffic({line}), Lines{}) << line;
  }
}

// A reader not asked for the kinds of lines turns lines of other months
// away on their stamp: what counts in each month stays the same, with the
// default stamp of fixed width and with one of its own width.
TEST(SbbsEchoLog, LinesOfOtherMonthsTurnedAwayCountAsWhenReadWhole) {
  // These additions lie on the edges of months or are no proper entries. With the eight counting
  // lines of kRun, the duplicate of 31 January makes nine for that month; 30 February and the bare
  // stamp add to none.
  Lines fixedLog = kRun;
  for (const char* line : {
           "2025-12-31 23:59:59 Imported:     5 msgs                      FIDO_NETDEV <- NET.DEV",
           "2026-02-01 00:00:00 Bad packet detected (reason: pkt-passwd): in/x.bad",
           "2026-02-30 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV",
           "2026-01-31 23:59:59 Duplicate:    7 detected in NET.DEV",
           "2026-01-31 23:59:59",
       }) {
    fixedLog.push_back(line);
  }
  // The last line lacks the year that its format asks for, so it counts in no month, while the
  // three before it each belong to a different one.
  const Lines ownLog = {
      "Jan  5 00:01:02 2026 Duplicate:    1 detected in NET.DEV",
      "Feb  5 00:01:02 2026 Duplicate:    2 detected in NET.DEV",
      "Jan 15 20:15:33 2025 Imported:     3 msgs   X <- NET.DEV",
      "Jan 15 20:15:33 Imported:     3 msgs   X <- NET.DEV",
  };
  struct Case {
    std::string_view format;
    const Lines* log;
    int year;
    int month;
    std::size_t lines;  // that count in that month
  };
  const Case cases[] = {
      {LogTimeFormat::kSbbsEchoDefault, &fixedLog, 2026, 1, 9},
      {LogTimeFormat::kSbbsEchoDefault, &fixedLog, 2026, 2, 1},
      {LogTimeFormat::kSbbsEchoDefault, &fixedLog, 2025, 12, 1},
      {"%b %e %T %Y", &ownLog, 2026, 1, 1},
      {"%b %e %T %Y", &ownLog, 2026, 2, 1},
      {"%b %e %T %Y", &ownLog, 2025, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.year) + "-" +
                 std::to_string(c.month));
    // Both sinks take the same month, and each reader keeps to its own sink, so the two results
    // can differ only through the readers.
    test::MonthSink whole(c.year, c.month), quick(c.year, c.month);
    const auto wholeReader = makeSbbsEchoReader(stampOf(c.format));
    const auto quickReader = makeSbbsEchoReader(stampOf(c.format));
    // Only this reader is told so; the other one is left as it was made and serves as the
    // reference.
    quickReader->wantKinds(false);
    for (const std::string& line : *c.log) {
      wholeReader->readLine(line, whole);
      quickReader->readLine(line, quick);
    }
    EXPECT_EQ(quick.lines, whole.lines);
    // Two empty lists would be equal as well, so the number of lines is checked against the table
    // too.
    EXPECT_EQ(whole.lines.size(), c.lines);
  }
}

// `moment` in UTC written by `format`. The C library of Windows knows only
// the plain conversions, so the others are spelt out first: %T, %R and %F,
// and %e, the day padded with a space.
std::string stampText(std::string_view format, std::time_t moment) {
  // The result points into storage of the C library that the next gmtime call may overwrite; it is
  // used up by the strftime below before any such call.
  const std::tm* time = std::gmtime(&moment);
  std::string plain;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no conversion to go with it and is copied as it stands,
    // which keeps the ++i below within the format.
    if (format[i] != '%' || i + 1 == format.size()) {
      plain += format[i];
      continue;
    }
    const char conversion = format[++i];
    if (conversion == 'T') {
      plain += "%H:%M:%S";
    } else if (conversion == 'R') {
      plain += "%H:%M";
    } else if (conversion == 'F') {
      plain += "%Y-%m-%d";
    } else if (conversion == 'e') {
      // The day goes in as finished text, " 5" or "15", which strftime then copies unchanged.
      plain += (time->tm_mday < 10 ? " " : "") + std::to_string(time->tm_mday);
    } else {
      plain.append({'%', conversion});
    }
  }
  char stamp[64];
  // strftime returns 0 when the text and its closing null do not fit into the 64 bytes, and the
  // buffer's contents are then undefined, so the length is checked before use.
  const std::size_t length = std::strftime(stamp, sizeof stamp, plain.c_str(), time);
  if (length == 0) throw std::runtime_error("no stamp for " + plain);
  return std::string(stamp, length);
}

// Stamps of formats of fixed width, of days in three months and of seconds
// that repeat and jump, some with a byte changed at random (an hour out of
// range, a month that is none, another day): a reader not asked for the kinds
// turns lines away by the bytes of their stamp that write the date, and
// counts in each month what the reader that reads every line whole counts.
TEST(SbbsEchoLog, StampsOfChangedBytesTurnedAwayAsWhenReadWhole) {
  // With a fixed seed the same lines come up in every run, so a failure can be repeated.
  std::mt19937 random(36);
  // A plain remainder gives the same picks with every standard library, which
  // std::uniform_int_distribution does not promise.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Five of these texts count; the "Importing" line and the total do not.
  const char* const texts[] = {
      "Imported:    12 msgs   X <- NET.DEV",
      "Exported:     4 msgs   X -> NET.DEV",
      "Duplicate:    2 detected in NET.DEV",
      "Bad packet detected (reason: pkt-len): in/x.pkt",
      "John Doe (2:201/200) To: Sysop (2:201/100) Imported",
      "Importing in/x.pkt (Type 2+, 1.2KB) from 2:201/200 to 2:201/100",
      "Imported:    64 msgs total",
  };
  for (const char* format :
       {"%Y-%m-%d %H:%M:%S", "%b %e %T %Y", "%d.%m.%y %I:%M %p", "%a %d %b %Y %R", "%H:%M:%S %F"}) {
    SCOPED_TRACE(format);
    Lines log;
    constexpr std::time_t kFirst = 1'764'547'200;  // 2025-12-01 00:00:00 UTC
    std::time_t moment = 1'767'139'140;            // 2025-12-30 23:59:00 UTC
    for (int i = 0; i < 4000; ++i) {
      // One line in twenty jumps to any second of the 90 days from 1 December, which are 31 + 31 +
      // 28 and so end with February. The others move on by 0, 1 or 2 seconds, so that neighbouring
      // lines often share a stamp or differ only in its last digits.
      moment = pick(20) == 0 ? kFirst + static_cast<std::time_t>(pick(90 * 86'400))
                             : moment + static_cast<std::time_t>(pick(3));
      std::string line = stampText(format, moment);
      // About one stamp in ten has a byte replaced before the text is added, so the text itself is
      // never damaged. The string holds 20 characters, and pick(20) therefore never reaches its
      // closing null. The new byte may happen to equal the old one.
      if (pick(10) == 0) line[pick(line.size())] = "0123456789 :-.AJanbF"[pick(20)];
      log.push_back(line + " " + texts[pick(std::size(texts))]);
    }
    for (const auto& [year, month] : {std::pair{2025, 12}, {2026, 1}, {2026, 2}}) {
      test::MonthSink whole(year, month), quick(year, month);
      const auto wholeReader = makeSbbsEchoReader(stampOf(format));
      const auto quickReader = makeSbbsEchoReader(stampOf(format));
      quickReader->wantKinds(false);
      for (const std::string& line : log) {
        wholeReader->readLine(line, whole);
        quickReader->readLine(line, quick);
      }
      EXPECT_EQ(quick.lines, whole.lines) << year << "-" << month;
      // Keeps the comparison from passing on nearly empty lists: some 4000 * 5 / 7 lines spread
      // over three months leave far more than 100 for each.
      EXPECT_GT(whole.lines.size(), 100u) << year << "-" << month;
    }
  }
}

// Two days of SBBSecho against the fixed-column log of the same traffic.
TEST(SbbsEchoLog, GivesTheBulletinsOfItsFixedColumnTwin) {
  // OTHER.AREA is left out here although the last line of both logs names it, so traffic of an
  // unlisted area is compared as well.
  const std::string echoList = test::crlf(
      {"NET.DEV        Network development", "BAD            Bad echo", "NETMAIL        Netmail"});
  // The first line is from the same day a year earlier. It has no counterpart in the twin, whose
  // stamps carry no year, so the bulletins agree only if the year is taken into account.
  const std::string log =
      "2025-01-15 09:00:00 Imported:     7 msgs   FIDO_NETDEV <- NET.DEV\n"
      "2026-01-14 20:00:00 Imported:     5 msgs   FIDO_NETDEV <- NET.DEV\n"
      "2026-01-15 20:15:31 Bad packet detected (reason: pkt-passwd): in/5386f302.bad\n"
      "2026-01-15 20:15:32 John Doe (2:201/200) To: Sysop (2:201/100) Imported\n"
      "2026-01-15 20:15:33 Imported: 12000 msgs   FIDO_NETDEV <- NET.DEV\n"
      "2026-01-15 20:15:33 Imported:     3 msgs       BADECHO <- *\n"
      "2026-01-15 20:15:33 Duplicate:    2 detected in NET.DEV\n"
      "2026-01-15 20:16:01 Exported:     4 msgs   FIDO_NETDEV -> NET.DEV\n"
      "2026-01-15 20:16:01 Exported:     1 msgs    FIDO_OTHER -> OTHER.AREA\n";
  // 12000 in the fixed columns' four digits: three lines of 4000.
  const std::string twin = test::crlf({
      ": 14 Jan 20:00:00 SQSH    NET.DEV         Toss=0005  Sent=0000  Dupe=0000",
      "! 15 Jan 20:15:31 SQSH Bad packet",
      ": 15 Jan 20:15:32 SQSH    NETMAIL         Toss=0001  Sent=0000  Dupe=0000",
      ": 15 Jan 20:15:33 SQSH    NET.DEV         Toss=4000  Sent=0000  Dupe=0000",
      ": 15 Jan 20:15:33 SQSH    NET.DEV         Toss=4000  Sent=0000  Dupe=0000",
      ": 15 Jan 20:15:33 SQSH    NET.DEV         Toss=4000  Sent=0000  Dupe=0000",
      ": 15 Jan 20:15:33 SQSH    BAD             Toss=0003  Sent=0000  Dupe=0000",
      ": 15 Jan 20:15:33 SQSH    NET.DEV         Toss=0000  Sent=0000  Dupe=0002",
      ": 15 Jan 20:16:01 SQSH    NET.DEV         Toss=0000  Sent=0004  Dupe=0000",
      ": 15 Jan 20:16:01 SQSH    OTHER.AREA      Toss=0000  Sent=0001  Dupe=0000",
  });
  for (const char* line8 : {"sbbsecho", ""}) {
    SCOPED_TRACE(*line8 ? "named" : "detected");
    test::expectSameBulletins(echoList, log, line8, twin, {2026, 1, 15});
  }
  const std::string changed =
      "Jan 15 2026 20:15:33 | Imported:     3 msgs   FIDO_NETDEV <- NET.DEV\n";
  // What follows the first colon of the setting is the time format, with colons of its own. Its
  // closing bar is plain text that stands in the log line after the stamp.
  test::expectSameBulletins(
      echoList, changed, "sbbsecho:%b %d %Y %H:%M:%S |",
      test::crlf({": 15 Jan 20:15:33 SQSH    NET.DEV         Toss=0003  Sent=0000  Dupe=0000"}),
      {2026, 1, 15});
}

}  // namespace
}  // namespace torva
