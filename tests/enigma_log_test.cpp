/*
 * Feeds hand-made JSON log lines to the reader from makeEnigmaReader and compares the traffic it
 * hands to a sink, written out as text, with what the lines should give. The reader is passed a
 * time zone function, so the expected local times do not depend on the machine. Several tests read
 * the same lines again with wantKinds(false) into a sink for one month, since that way of reading
 * may pass over lines yet must give the same traffic. The last tests carry the traffic on into the
 * tally and the check's output. kLog is shared, by position and by count, so changing it moves
 * expectations in other tests.
 */
#include "formats/enigma_log.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "bulletin_twins.h"
#include "driver_rig.h"
#include "foreign_log_support.h"
#include "formats/log_fields.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// A board one hour east of UTC, whatever zone the tests run in.
LocalMoment oneHourEast(std::int64_t seconds) {
  const std::int64_t local = seconds + 3600;
  // Division truncates toward zero, so a negative count is first moved down by 86,399 to land on
  // the earlier day. For local = -1 this gives day -1 and second -1 + 86,400 = 86,399 of it,
  // 23:59:59; plain division would give day 0 and a negative time.
  const std::int64_t days = (local >= 0 ? local : local - 86'399) / 86'400;
  const auto ofDay = static_cast<int>(local - days * 86'400);
  const LogDate date = dateOfDays(days);
  return {{date.year, date.month, date.day}, ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
}

// One line of ENiGMA's log: bunyan's fields around `fields`.
std::string logLine(int level, const std::string& fields, const std::string& msg,
                    const std::string& time) {
  // `fields` and `msg` go in unescaped, so a caller can write escapes, repeated keys or damage on
  // purpose. `fields` takes no comma at either end. As the time is written after it, this time is
  // the last one where `fields` holds a time key too.
  return "{\"name\":\"ENiGMA\xC2\xBD\",\"hostname\":\"bbs\",\"pid\":4242,\"level\":" +
         std::to_string(level) + "," + fields + (fields.empty() ? "" : ",") + "\"msg\":\"" + msg +
         "\",\"time\":\"" + time + "\",\"v\":0}";
}

// Tests pick lines from here by position: 0 and 3 as well formed, 7 as one cut off in the middle.
// The log gives six lines of traffic, all in December 2025 local time, and the test of other
// months builds its count on that.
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
  // Fractions of a second are dropped, not rounded: 22:59:59.500 UTC stays 23:59:59 on the 30th.
  // An import gives one line per area, with fsx_net's 12 received and 1 duplicate joined, and
  // fsx_bot, named among the duplicates alone, after the others. The export of 0 messages gives no
  // line, nor does the "Packet rejected" text at level 30; at level 40 it is a bad packet.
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
  // A written offset is taken off to reach UTC before the zone's hour is added: 12:00 at +02:00 is
  // 10:00 UTC and 11:00 local, 12:00 at -01:30 is 13:30 UTC and 14:30 local. The forms that count
  // nothing have a space for the T, a point without digits, a 31st of June and no zone at all.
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
    // A rejected packet gives a single line with no area or counts, which leaves the time as the
    // one thing that differs between cases.
    const Lines log = {logLine(40, "", "Packet rejected: password mismatch", c.time)};
    const auto traffic = test::readTraffic(*makeEnigmaReader(oneHourEast), log);
    EXPECT_EQ(test::describeAll(traffic), *c.local ? Lines{std::string(c.local) + " bad"} : Lines{})
        << c.time;
  }
}

TEST(EnigmaLog, KindsOfLinesAreCounted) {
  // The counts build up inside the reader, so it is kept in a variable and asked after the whole
  // log has gone through.
  const auto reader = makeEnigmaReader(oneHourEast);
  test::readTraffic(*reader, kLog);
  const LineKinds& kinds = reader->kinds();
  EXPECT_EQ(kinds.used.at("packet import line"), 2u);
  // Kinds count lines of the log, not of traffic: the export of 0 messages is one of these two,
  // and the import naming three areas counted once above.
  EXPECT_EQ(kinds.used.at("export line"), 2u);
  EXPECT_EQ(kinds.used.at("rejected packet line"), 1u);
  EXPECT_EQ(kinds.ignored.at("damaged JSON"), 1u);
  EXPECT_EQ(kinds.ignored.at("line without a UTC time"), 1u);
  // These are the first and the last line of kLog. The level 30 line that says "Packet rejected"
  // gives no traffic either but is not among them, as lines that name such events without counting
  // have a kind of their own.
  EXPECT_EQ(kinds.ignored.at("other line"), 2u);
}

// A reader not asked for the kinds of lines may turn lines of other months
// away on their time alone: what counts stays the same, for lines whose
// local month is not their UTC month, repeated or escaped time keys and
// inner objects with a time of their own.
TEST(EnigmaLog, LinesOfOtherMonthsTurnedAwayCountAsWhenReadWhole) {
  // One area with one count, so an added line gives exactly one line of traffic and the numbers
  // per month can be added up by hand.
  const std::string import = "\"areaSuccess\":{\"fsx_net\":2}";
  Lines log = kLog;
  // logLine writes its own time last, so the third, fourth and eighth lines belong to November in
  // spite of the December time before it. A time in an inner object has no say: the fifth line
  // stays in December and the sixth in November.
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
  // December has kLog's six lines and the first, fifth and seventh added here; the first is 23:30
  // UTC on 30 November, so 00:30 on 1 December. November has the third, fourth, sixth and eighth,
  // January the second. December 2024 shows that the year is compared as well as the month.
  for (const Month& m : {Month{2025, 12, 9}, {2025, 11, 4}, {2026, 1, 1}, {2024, 12, 0}}) {
    // The helper calls this once for each way of reading, so it must make a new reader at each
    // call; a shared one would mix the two readings.
    const auto make = [] { return makeEnigmaReader(oneHourEast); };
    EXPECT_EQ(
        test::expectSameWhenNotAskedForKinds(&kEnigmaFormat, make, log, m.year, m.month).size(),
        m.lines)
        << m.year << "-" << m.month;
  }
}

// The plain lines ENiGMA writes are read without a JSON tree; every other
// line by the tree. What each line gives must be the tree's in both ways of
// reading: the last of a repeated key, area tags in sorted order, escapes
// decoded, only unsigned integers counted, damaged JSON and bytes that are
// not UTF-8 turned away.
TEST(EnigmaLog, EveryLineGivesWhatItsJsonTreeGives) {
  const std::string t = "2025-12-10T10:00:00.000Z";  // 10 Dec 2025 11:00:00 one hour east
  const std::string at = "10 Dec 2025 11:00:00 ";
  // Ends in a comma and already holds a level of 30, so a case built on it can add a second level
  // or leave out the usual fields.
  const std::string head = "{\"name\":\"ENiGMA\xC2\xBD\",\"level\":30,";
  const auto importing = [&](const std::string& success, const std::string& dupes) {
    return logLine(30, "\"areaSuccess\":{" + success + "},\"areaDuplicates\":{" + dupes + "}",
                   "Packet imported", t);
  };
  // A repeated key replaces the earlier value whole: "a":1,"a":5 counts 5, not 6, and a second
  // areaSuccess drops the tags of the first, or the import itself if it is the number 3. The same
  // goes for the level: 30 followed by 40 or 41 is a rejected packet, while the string "40" is
  // not.
  struct Case {
    // An escaped areaSuccess key is decoded and counted when areaDuplicates stands beside it in
    // plain letters; alone it leaves the line an "other line" without traffic.
    std::string line;
    // In the order the reader must hand it over; empty for a line that counts nothing.
    Lines traffic;
    std::string kind;
  };
  // A value that is not an unsigned integer loses its own tag's count and leaves the others alone.
  // 18446744073709551615 is the largest 64-bit value; two more would wrap to 1, so that tag is
  // dropped. A leading zero, a raw tab in a string or bad UTF-8, such as the overlong C0 80,
  // damages the whole line. Tags sort by unsigned byte, which puts one starting with E6 after
  // fsx_net, and tags found among the duplicates alone follow in an order of their own.
  const Case cases[] = {
      {importing("\"zeta\":1,\"alpha\":2", "\"mid\":1,\"alpha\":3"),
       {at + "alpha 2/0/3", at + "zeta 1/0/0", at + "mid 0/0/1"},
       "packet import line"},
      {importing("\"a\":1,\"a\":5", ""), {at + "a 5/0/0"}, "packet import line"},
      {logLine(30, "\"areaSuccess\":{\"a\":1},\"areaSuccess\":{\"b\":2}", "Packet imported", t),
       {at + "b 2/0/0"},
       "packet import line"},
      {logLine(30, "\"areaSuccess\":{\"a\":1},\"areaSuccess\":3", "Packet imported", t),
       {},
       "other line naming imports, exports or rejects"},
      {logLine(30, "\"time\":\"2025-11-10T10:00:00.000Z\",\"areaSuccess\":{\"a\":1}", "imported",
               t),
       {at + "a 1/0/0"},
       "packet import line"},
      {logLine(30, "\"areaSuccess\":{\"a\":1}", "imported", t) +
           ",\"time\":\"2025-11-10T10:00:00Z\"",
       {},
       "damaged JSON"},
      {logLine(30, "\"areaSuccess\":{\"a\":1},\"time\":\"" + t + "\"", "imported",
               "2025-11-10T10:00:00.000Z"),
       {"10 Nov 2025 11:00:00 a 1/0/0"},
       "packet import line"},
      {logLine(30, "\"inner\":{\"time\":\"2025-11-01T00:00:00Z\"},\"areaSuccess\":{\"a\":1}",
               "imported", t),
       {at + "a 1/0/0"},
       "packet import line"},
      {logLine(30, "\"area\\u0053uccess\":{\"a\":4},\"areaDuplicates\":{}", "imported", t),
       {at + "a 4/0/0"},
       "packet import line"},
      {logLine(30, "\"area\\u0053uccess\":{\"a\":4}", "imported", t), {}, "other line"},
      {importing("\"fsx\\u005fnet\":3,\"caf\xC3\xA9\":1,\"\xE6\x97\xA5\":2", "\"\\\"q\\\"\":1"),
       {at + "caf\xC3\xA9 1/0/0", at + "fsx_net 3/0/0", at + "\xE6\x97\xA5 2/0/0",
        at + "\"q\" 0/0/1"},
       "packet import line"},
      {importing("\"a\":1.5,\"b\":-2,\"c\":\"3\",\"d\":true,\"e\":null,\"f\":1e2,\"g\":7,\"h\":{}",
                 "\"a\":2,\"i\":0.0,\"j\":[1]"),
       {at + "a 0/0/2", at + "g 7/0/0"},
       "packet import line"},
      {importing("\"a\":18446744073709551615,\"b\":18446744073709551617,\"c\":0", ""),
       {at + "a 18446744073709551615/0/0"},
       "packet import line"},
      {importing("\"a\":01", ""), {}, "damaged JSON"},
      {importing("\"a\":1", "") + " ", {at + "a 1/0/0"}, "packet import line"},
      {importing("\"a\":1", "") + "x", {}, "damaged JSON"},
      {importing("\"a\xC3(\":1", ""), {}, "damaged JSON"},
      {importing("\"a\xC0\x80\":1", ""), {}, "damaged JSON"},
      {importing("\"a\tb\":1", ""), {}, "damaged JSON"},
      {"{ \"areaSuccess\" : { \"a\" : 1 }, \"time\" : \"" + t + "\" }",
       {at + "a 1/0/0"},
       "packet import line"},
      {head +
           "\"areaSuccess\":5,\"areaTag\":\"fsx\\u005fgen\",\"messagesExported\":2,"
           "\"msg\":\"Export complete\",\"time\":\"" +
           t + "\",\"v\":0}",
       {at + "fsx_gen 0/2/0"},
       "export line"},
      {logLine(30, "\"areaTag\":\"a\",\"messagesExported\":2.0", "Export complete", t),
       {},
       "other line naming imports, exports or rejects"},
      {logLine(30, "\"areaTag\":\"a\",\"messagesExported\":1,\"messagesExported\":4",
               "Export complete", t),
       {at + "a 0/4/0"},
       "export line"},
      {head + "\"level\":40,\"msg\":\"Packet rejected\",\"time\":\"" + t + "\",\"v\":0}",
       {at + "bad"},
       "rejected packet line"},
      {head + "\"level\":\"40\",\"msg\":\"Packet rejected\",\"time\":\"" + t + "\",\"v\":0}",
       {},
       "other line naming imports, exports or rejects"},
      {head + "\"msg\":\"Packet rejected\",\"time\":\"" + t + "\",\"v\":0,\"level\":41}",
       {at + "bad"},
       "rejected packet line"},
      {logLine(40, "", "Packet rejected", "2025-12-10T10:00:00.000+01:00"),
       {"10 Dec 2025 10:00:00 bad"},
       "rejected packet line"},
      {logLine(40, "", "Packet rejected", "2025-12-10T10:00:61.000Z"),
       {},
       "line without a UTC time"},
  };
  for (const Case& c : cases) {
    const auto whole = makeEnigmaReader(oneHourEast);
    EXPECT_EQ(test::describeAll(test::readTraffic(*whole, {c.line})), c.traffic) << c.line;
    const LineKinds& kinds = whole->kinds();
    // A line should land in one of the two maps under one kind. Anything but a single entry
    // becomes "?", which fails the comparison with a message and keeps begin() from being read on
    // an empty map.
    const auto& map = kinds.used.empty() ? kinds.ignored : kinds.used;
    EXPECT_EQ(map.size() == 1 ? map.begin()->first : "?", c.kind) << c.line;

    const auto quick = makeEnigmaReader(oneHourEast);
    quick->wantKinds(false);
    test::MonthSink december(2025, 12);
    // No finish() follows, so the traffic has to be handed over by readLine itself.
    quick->readLine(c.line, december);
    Lines ofDecember;
    for (const std::string& line : c.traffic) {
      // One case falls in November, which the sink does not keep, so the expected lines are cut
      // down in the same way.
      if (line.find(" Dec 2025 ") != std::string::npos) ofDecember.push_back(line);
    }
    EXPECT_EQ(december.lines, ofDecember) << c.line;
  }
}

// A line of many tags, written in reverse order, then a line of a few: the
// tags in sorted order each time, as the tree holds them.
TEST(EnigmaLog, ManyTagsOfOneLineComeInSortedOrder) {
  const std::string t = "2025-12-10T10:00:00.000Z";
  std::string success;
  Lines expected;
  // The count is n + 1 because a count of 0 would give no line for t000. Three padded digits make
  // the order by bytes the same as the order by number.
  for (int n = 999; n >= 0; --n) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "t%03d", n);
    success += std::string(n == 999 ? "" : ",") + "\"" + tag + "\":" + std::to_string(n + 1);
  }
  for (int n = 0; n < 1000; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "10 Dec 2025 11:00:00 t%03d %d/0/0", n, n + 1);
    expected.push_back(line);
  }
  // The same reader has just held a thousand tags, so any left over from that line would show up
  // here as extra traffic.
  expected.push_back("10 Dec 2025 11:00:00 a 1/0/2");
  expected.push_back("10 Dec 2025 11:00:00 b 0/0/3");
  const Lines log = {logLine(30, "\"areaSuccess\":{" + success + "}", "Packet imported", t),
                     logLine(30, "\"areaSuccess\":{\"a\":1},\"areaDuplicates\":{\"b\":3,\"a\":2}",
                             "Packet imported", t)};
  // The second turn reads with the kinds switched off, where the order of the tags must be the
  // same.
  for (const bool kinds : {true, false}) {
    const auto reader = makeEnigmaReader(oneHourEast);
    reader->wantKinds(kinds);
    test::MonthSink december(2025, 12);
    for (const std::string& line : log) reader->readLine(line, december);
    EXPECT_EQ(december.lines, expected) << kinds;
  }
}

// A zone of odd changes: an hour and a second east, two hours and a second
// from 10:07:13 UTC on 10 Dec 2025, an hour and a second again from 10:37:29,
// and a leap second at 11:14:59, the last of its quarter of an hour (read
// 12:14:60), after which the zone is an hour east.
constexpr std::int64_t kSummer = 1'765'361'233;   // 2025-12-10T10:07:13Z
constexpr std::int64_t kWinter = kSummer + 1816;  // 10:37:29
constexpr std::int64_t kLeap = 1'765'365'299;     // 11:14:59
LocalMoment oddZone(std::int64_t seconds) {
  const std::int64_t offset =
      (seconds >= kSummer && seconds < kWinter ? 7200 : 3600) + (seconds <= kLeap ? 1 : 0);
  // oneHourEast adds 3600 itself, so that much is taken off the offset first. The leap second
  // gives up one more and then has its second set to 60: 11:14:58 UTC reads 12:14:59, 11:14:59
  // reads 12:14:60 and 11:15:00 reads 12:15:00.
  LocalMoment moment = oneHourEast(seconds + offset - 3600 - (seconds == kLeap ? 1 : 0));
  if (seconds == kLeap) moment.second = 60;
  return moment;
}

TEST(EnigmaLog, LocalTimesFollowEveryChangeOfTheZone) {
  Lines log, expected;
  // The seconds on both sides of each change come first; the sweep below then starts again at
  // 09:47:13, so the reader also has to follow a log that goes back in time.
  std::vector<std::int64_t> moments = {kSummer - 1, kSummer, kWinter - 1, kWinter,
                                       kLeap - 1,   kLeap,   kLeap + 1};
  // Steps of 7 seconds fall on both sides of the changes at 10:07:13 and 10:37:29. Neither is on a
  // quarter of an hour, so an offset reused for a whole quarter would give wrong times here.
  for (std::int64_t s = kSummer - 1200; s < kLeap + 1200; s += 7) moments.push_back(s);
  for (const std::int64_t s : moments) {
    const LogDate day = dateOfDays(s / 86'400);
    const auto ofDay = static_cast<int>(s % 86'400);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.250Z", day.year, day.month,
                  day.day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    // logLine copies the stamp into its own string, so the buffer is free to take the expected
    // text next. That text is 28 characters long and fits the 32 with its ending null.
    log.push_back(
        logLine(30, "\"areaTag\":\"a\",\"messagesExported\":1", "Export complete", stamp));
    const LocalMoment local = oddZone(s);
    std::snprintf(stamp, sizeof stamp, "%02d Dec %04d %02d:%02d:%02d a 0/1/0", local.date.day,
                  local.date.year, local.hour, local.minute, local.second);
    expected.push_back(stamp);
  }
  EXPECT_EQ(test::describeAll(test::readTraffic(*makeEnigmaReader(oddZone), log)), expected);
  const auto quick = makeEnigmaReader(oddZone);
  quick->wantKinds(false);
  test::MonthSink december(2025, 12);
  for (const std::string& line : log) quick->readLine(line, december);
  EXPECT_EQ(december.lines, expected);
}

TEST(EnigmaLog, RecognisesItsOwnLinesOnly) {
  EXPECT_TRUE(looksLikeEnigmaLine(kLog[0]));
  EXPECT_TRUE(looksLikeEnigmaLine(kLog[3]));
  // Turned away are a line cut off in spite of the right name, another program's name, a time that
  // is a date alone, and a line that is not JSON.
  for (const std::string& line :
       {kLog[7],
        std::string("{\"name\":\"other\",\"level\":30,\"msg\":\"x\",\"time\":"
                    "\"2025-12-31T19:20:02.000Z\"}"),
        logLine(30, "", "x", "2025-12-31"), std::string("+ Dec 30 2025 23:58 => Startup")}) {
    EXPECT_FALSE(looksLikeEnigmaLine(line)) << line;
  }
}

// With the @immediate export schedule each post is exported as it is made
// and logged only as ftn_bso.js's record() writes it: "Message exported"
// with its uuid, subject and type, no area. Each is one message sent, in
// the day's and the month's totals and the row of areas not listed, never
// in a row of echo.lst, not even a blank line's.
TEST(EnigmaLog, MessagesExportedAtOnceCountAsSentUnderNoArea) {
  const auto exported = [](const char* type, const char* time, int level = 30,
                           const char* msg = "Message exported") {
    return logLine(level,
                   std::string("\"uuid\":\"0f8e2d1c-4b3a-4c5d-9e8f-7a6b5c4d3e2f\",\"subject\":") +
                       "\"Re: hello\",\"type\":\"" + type + "\"",
                   msg, time);
  };
  const Lines log = {
      exported("EchoMail", "2025-12-31T19:30:00.000Z"),
      exported("NetMail", "2025-12-31T19:31:00.000Z"),
      exported("EchoMail", "2025-12-31T19:32:00.000Z", 40, "Failed exporting message"),
      exported("EchoMail", "2025-11-30T10:00:00.000Z"),
  };
  const auto traffic = test::readTraffic(*makeEnigmaReader(oneHourEast), log);
  // The two spaces before the counts are the empty tag. NetMail counts as EchoMail does, and the
  // failed export gives nothing, not even a bad packet, though its level is 40.
  EXPECT_EQ(test::describeAll(traffic),
            (Lines{"31 Dec 2025 20:30:00  0/1/0", "31 Dec 2025 20:31:00  0/1/0",
                   "30 Nov 2025 11:00:00  0/1/0"}));

  EchoAreaTable table;
  // The blank first entry is there on purpose: traffic with an empty tag could be matched to it by
  // mistake.
  test::LineSource list({"", "fsx_net        fsxNet general"});
  Warnings warnings;
  table.load(list, warnings);
  ActivityTally tally;
  const ReportDate date = makeReportDate({2025, 12, 31});
  for (const TrafficLine& line : traffic) countTraffic(line, date, table, tally);
  EXPECT_EQ(tally.sentToday, 2u);
  EXPECT_EQ(tally.sentMonth, 2u);
  // The November line comes last in the traffic but belongs to neither this day nor this month, so
  // the time of the NetMail message stays.
  EXPECT_EQ(tally.lastSentTime, LogTime("20:31:00"));
  EXPECT_EQ(tally.area(kUnlistedSlot).sentMonth, 2u);
  for (std::size_t slot = 1; slot < kUnlistedSlot; ++slot) {
    EXPECT_EQ(tally.area(slot).sentMonth, 0u) << slot;
  }
}

// The tosser's name is the program's own text: shown in UTF-8 as it is, not
// taken for CP437 bytes of a file ("ENiGMA┬╜"), and as plain ASCII where the
// terminal is not UTF-8.
TEST(EnigmaLog, CheckShowsTheTossersNameAsItIs) {
  for (const auto& [encoding, shown] :
       {std::pair{TextEncoding::kUtf8,
                  "  format            enigma (ENiGMA\xC2\xBD), set on line 8"},
        std::pair{TextEncoding::kUnknown, "  format            enigma (ENiGMA), set on line 8"}}) {
    test::TempDir dir;
    dir.write("echo.lst", test::crlf({"fsx_gen        fsxNet general"}));
    // The format is the eighth entry, which is the line number the shown text must name.
    dir.write("torva.cfg",
              test::crlf({"Y", "", "tosser.log", "daily.ans", "monthly.ans", "", "", "enigma"}));
    dir.write("tosser.log", kLog[0] + "\n");
    test::DriverRig rig;
    rig.encoding = encoding;
    EXPECT_EQ(rig.check({2025, 12, 30}), 0);
    EXPECT_NE(rig.out.str().find(shown), std::string::npos) << rig.out.str();
  }
}

TEST(EnigmaLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  // The fixed columns hold four digits, so 12345 is split into 9999 + 2346. The import of three
  // areas needs three lines there, one for each tag, and the export of 0 messages has no twin.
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
