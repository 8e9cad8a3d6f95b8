#include "log/enigma_log.h"

#include <gtest/gtest.h>

#include "foreign_log_support.h"
#include "log/log_fields.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// A board one hour east of UTC, whatever zone the tests run in.
LocalMoment oneHourEast(std::int64_t seconds) {
  const std::int64_t local = seconds + 3600;
  const std::int64_t days = (local >= 0 ? local : local - 86'399) / 86'400;
  const auto ofDay = static_cast<int>(local - days * 86'400);
  const LogDate date = dateOfDays(days);
  return {{date.year, date.month, date.day}, ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
}

// One line of ENiGMA's log: bunyan's fields around `fields`.
std::string logLine(int level, const std::string& fields, const std::string& msg,
                    const std::string& time) {
  return "{\"name\":\"ENiGMA\xC2\xBD\",\"hostname\":\"bbs\",\"pid\":4242,\"level\":" +
         std::to_string(level) + "," + fields + (fields.empty() ? "" : ",") + "\"msg\":\"" + msg +
         "\",\"time\":\"" + time + "\",\"v\":0}";
}

const Lines kLog = {
    logLine(30, "\"module\":\"ftn_bso\"", "Scanning inbound", "2025-12-30T22:10:05.120Z"),
    logLine(30,
            "\"packetPath\":\"/enigma/in/5386f301.pkt\",\"areaSuccess\":{\"fsx_net\":12,"
            "\"local_chat\":5},\"areaFail\":{},\"areaDuplicates\":{\"fsx_net\":1,\"fsx_bot\":2},"
            "\"otherFail\":0",
            "Packet /enigma/in/5386f301.pkt imported with 17 new message(s)",
            "2025-12-30T22:59:59.500Z"),
    // A day later in local time than in UTC.
    logLine(30, "\"areaSuccess\":{\"fsx_net\":12345},\"areaFail\":{},\"areaDuplicates\":{}",
            "Packet x.pkt imported with 12345 new message(s)", "2025-12-30T23:00:00.000Z"),
    logLine(30, "\"areaTag\":\"fsx_net\",\"messagesExported\":3", "Export complete",
            "2025-12-31T19:15:33.000Z"),
    logLine(30, "\"areaTag\":\"fsx_gen\",\"messagesExported\":0", "Export complete",
            "2025-12-31T19:15:34.000Z"),
    logLine(40, "\"reason\":\"password mismatch\"", "Packet rejected: password mismatch",
            "2025-12-31T19:20:00.000Z"),
    logLine(30, "", "Packet rejected by a debug trace", "2025-12-31T19:20:01.000Z"),
    "{\"name\":\"ENiGMA\xC2\xBD\",\"level\":30,\"areaSuccess\":{\"fsx_net\":12",
    logLine(30, "\"areaSuccess\":{\"fsx_net\":1}", "Packet imported", "yesterday"),
    logLine(30, "", "Something else", "2025-12-31T19:20:02.000Z"),
};

TEST(EnigmaLog, ImportsExportsAndRejectsGiveTheirTrafficInLocalTime) {
  EXPECT_EQ(test::describeAll(test::readTraffic(*makeEnigmaReader(oneHourEast), kLog)),
            (Lines{
                "30 Dec 2025 23:59:59 fsx_net 12/0/1",
                "30 Dec 2025 23:59:59 local_chat 5/0/0",
                "30 Dec 2025 23:59:59 fsx_bot 0/0/2",
                "31 Dec 2025 00:00:00 fsx_net 12345/0/0",
                "31 Dec 2025 20:15:33 fsx_net 0/3/0",
                "31 Dec 2025 20:20:00 bad",
            }));
}

TEST(EnigmaLog, UtcTimesInEveryWrittenForm) {
  struct Case {
    const char* time;
    const char* local;  // one hour east, or "" for a line that counts nothing
  };
  const Case cases[] = {
      {"2025-12-31T23:30:00.000Z", "01 Jan 2026 00:30:00"},
      {"2024-02-28T23:00:00Z", "29 Feb 2024 00:00:00"},
      {"2025-06-01T12:00:00.5+02:00", "01 Jun 2025 11:00:00"},
      {"2025-06-01T12:00:00-01:30", "01 Jun 2025 14:30:00"},
      {"2025-06-01 12:00:00Z", ""},
      {"2025-06-01T12:00:00.Z", ""},
      {"2025-06-31T12:00:00Z", ""},
      {"2025-06-01T12:00:00", ""},
  };
  for (const Case& c : cases) {
    const Lines log = {logLine(40, "", "Packet rejected: password mismatch", c.time)};
    const auto traffic = test::readTraffic(*makeEnigmaReader(oneHourEast), log);
    EXPECT_EQ(test::describeAll(traffic), *c.local ? Lines{std::string(c.local) + " bad"} : Lines{})
        << c.time;
  }
}

TEST(EnigmaLog, KindsOfLinesAreCounted) {
  const auto reader = makeEnigmaReader(oneHourEast);
  test::readTraffic(*reader, kLog);
  const LineKinds& kinds = reader->kinds();
  EXPECT_EQ(kinds.used.at("packet import line"), 2u);
  EXPECT_EQ(kinds.used.at("export line"), 2u);
  EXPECT_EQ(kinds.used.at("rejected packet line"), 1u);
  EXPECT_EQ(kinds.ignored.at("damaged JSON"), 1u);
  EXPECT_EQ(kinds.ignored.at("line without a UTC time"), 1u);
  EXPECT_EQ(kinds.ignored.at("other line"), 2u);
}

// A reader not asked for the kinds of lines may turn lines of other months
// away on their time alone: what counts stays the same, for lines whose
// local month is not their UTC month, repeated or escaped time keys and
// inner objects with a time of their own.
TEST(EnigmaLog, LinesOfOtherMonthsTurnedAwayCountAsWhenReadWhole) {
  const std::string import = "\"areaSuccess\":{\"fsx_net\":2}";
  Lines log = kLog;
  for (const std::string& extra : {
           logLine(30, import, "Packet imported", "2025-11-30T23:30:00Z"),
           logLine(30, import, "Packet imported", "2025-12-31T23:30:00Z"),
           logLine(30, import + ",\"time\":\"2025-12-01T00:00:00Z\"", "Packet imported",
                   "2025-11-01T00:00:00Z"),
           logLine(30, import + ",\"\\u0074ime\":\"2025-12-02T00:00:00Z\"", "Packet imported",
                   "2025-11-01T00:00:00Z"),
           logLine(30, import + ",\"inner\":{\"time\":\"2025-11-01T00:00:00Z\"}", "Packet imported",
                   "2025-12-03T00:00:00Z"),
           logLine(30, import + ",\"inner\":{\"time\":\"2025-12-01T00:00:00Z\"}", "Packet imported",
                   "2025-11-03T00:00:00Z"),
           logLine(30, import, "Packet \\\\ imported", "2025-12-04T00:00:00Z"),
           logLine(30, import + ",\"time\" : \"2025-12-05T00:00:00Z\"", "Packet imported",
                   "2025-11-05T00:00:00Z"),
       }) {
    log.push_back(extra);
  }
  struct Month {
    int year;
    int month;
    std::size_t lines;  // that count in it
  };
  for (const Month& m : {Month{2025, 12, 9}, {2025, 11, 4}, {2026, 1, 1}, {2024, 12, 0}}) {
    const int year = m.year, month = m.month;
    test::MonthSink whole(year, month), quick(year, month);
    const auto wholeReader = makeEnigmaReader(oneHourEast);
    const auto quickReader = makeEnigmaReader(oneHourEast);
    quickReader->wantKinds(false);
    for (const std::string& line : log) {
      wholeReader->readLine(line, whole);
      quickReader->readLine(line, quick);
    }
    EXPECT_EQ(quick.lines, whole.lines) << year << "-" << month;
    EXPECT_EQ(whole.lines.size(), m.lines) << year << "-" << month;
  }
}

TEST(EnigmaLog, RecognisesItsOwnLinesOnly) {
  EXPECT_TRUE(looksLikeEnigmaLine(kLog[0]));
  EXPECT_TRUE(looksLikeEnigmaLine(kLog[3]));
  for (const std::string& line :
       {kLog[7],
        std::string("{\"name\":\"other\",\"level\":30,\"msg\":\"x\",\"time\":"
                    "\"2025-12-31T19:20:02.000Z\"}"),
        logLine(30, "", "x", "2025-12-31"), std::string("+ Dec 30 2025 23:58 => Startup")}) {
    EXPECT_FALSE(looksLikeEnigmaLine(line)) << line;
  }
}

TEST(EnigmaLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeEnigmaReader(oneHourEast), kLog),
      {
          test::squishLine("30", "Dec", "23:59:59", "fsx_net", "0012", "0000", "0001"),
          test::squishLine("30", "Dec", "23:59:59", "local_chat", "0005", "0000", "0000"),
          test::squishLine("30", "Dec", "23:59:59", "fsx_bot", "0000", "0000", "0002"),
          test::squishLine("31", "Dec", "00:00:00", "fsx_net", "9999", "0000", "0000"),
          test::squishLine("31", "Dec", "00:00:00", "fsx_net", "2346", "0000", "0000"),
          test::squishLine("31", "Dec", "20:15:33", "fsx_net", "0000", "0003", "0000"),
          test::squishBadLine("31", "Dec", "20:20:00"),
      },
      {2025, 12, 31}, {"fsx_net        fsxNet general", "local_chat     Local chatter"});
}

}  // namespace
}  // namespace torva
