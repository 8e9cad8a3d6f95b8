#include "log/mystic_log.h"

#include <gtest/gtest.h>

#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

Lines mysticTraffic(const Lines& log) {
  return test::describeAll(test::readTraffic(*makeMysticReader(), log));
}

// Two runs of mutil at log level 3: the first across midnight, the second
// ended by the log's end.
const Lines kTwoRuns = {
    "+ Dec 30 2025 23:58 => Startup using mutil.ini",
    "+ Dec 30 2025 23:58 Process: Importing EchoMail",
    "+ Dec 30 2025 23:58 Importing 5386F301.PKT (2:5020/1 to 2:5020/2)",
    "+ Dec 30 2025 23:58     Added Msg #101 to General Chat",
    "+ Dec 30 2025 23:58     Added Msg #44 to FidoNet NET.DEV Discussion",
    "+ Dec 30 2025 23:59     Added Msg #102 to General Chat",
    "!  Dec 30 2025 23:59    This line is not of mutil's layout",
    "! Dec 30 2025 23:59       Duplicate message found in NET.DEV",
    "+ Dec 31 2025 00:01     Added Msg #45 to FidoNet NET.DEV Discussion",
    "! Dec 31 2025 00:01 0A1B2C3D.PKT is not valid PKT",
    "! Dec 31 2025 00:01 0A1B2C3E.PKT does not match an AKA",
    "+ Dec 31 2025 00:02 Results: Total 3 echo 3 net 0 dupe 1",
    "+ Dec 31 2025 20:15 => Startup using mutil.ini",
    "+ Dec 31 2025 20:15     Added Msg #103 to General Chat",
    "+ Dec 31 2025 20:16 Process: Exporting EchoMail",
    "+ Dec 31 2025 20:16     Export #46 to 2:5020/1",
};

TEST(MysticLog, AddedMessagesAreCountedPerBaseAndHandedOverAtTheRunsEnd) {
  EXPECT_EQ(mysticTraffic(kTwoRuns), (Lines{
                                         "30 Dec 2025 23:59    NET.DEV 0/0/1",
                                         "31 Dec 2025 00:01    bad",
                                         "31 Dec 2025 00:01    bad",
                                         "30 Dec 2025 23:59    General Chat 2/0/0",
                                         "31 Dec 2025 00:01    FidoNet NET.DEV 2/0/0",
                                         "31 Dec 2025 20:15    General Chat 1/0/0",
                                     }));
}

TEST(MysticLog, NearMissesCountNothing) {
  for (const char* line : {
           "+ Dec 31 2025 20:15 Added Msg #x to General Chat",
           "+ Dec 31 2025 20:15 Added Msg #1 to ",
           "+ Dec 31 2025 20:15:00 Added Msg #1 to General Chat",
           "+ DEC 31 2025 20:15 Added Msg #1 to General Chat",
           "+ Dec 32 2025 20:15 Added Msg #1 to General Chat",
           "+ Dec 31 25 20:15 Added Msg #1 to General Chat",
           "! Dec 31 2025 20:15 Duplicate message found in ",
           "! Dec 31 2025 20:15 is not valid PKT",
       }) {
    EXPECT_EQ(mysticTraffic({line}), Lines{}) << line;
  }
}

TEST(MysticLog, KindsOfLinesAreCounted) {
  const auto reader = makeMysticReader();
  test::readTraffic(*reader, kTwoRuns);
  EXPECT_EQ(reader->kinds().used.at("run start"), 2u);
  EXPECT_EQ(reader->kinds().used.at("added message line"), 5u);
  EXPECT_EQ(reader->kinds().used.at("duplicate line"), 1u);
  EXPECT_EQ(reader->kinds().used.at("bad packet line"), 2u);
  EXPECT_EQ(reader->kinds().ignored.at("other line"), 1u);
}

TEST(MysticLog, RecognisesItsOwnLinesOnly) {
  for (const char* line : {"+ Dec 30 2025 23:58 => Startup using mutil.ini",
                           "! Dec 30 2025 23:59       Duplicate message found in NET.DEV",
                           "+ Jan  5 2026 08:00 Results: Total 3 echo 3 net 0 dupe 1"}) {
    EXPECT_TRUE(looksLikeMysticLine(line)) << line;
  }
  for (const char* line : {"- Dec 30 2025 23:58 => Startup using mutil.ini", "+ Dec 30 2025 23:58",
                           "! 04 Jan 21:05:00 SQSH Bad pwd in packet",
                           "+ 30-Dec-25 20:15:33 CrashMail II 1.7 started successfully!"}) {
    EXPECT_FALSE(looksLikeMysticLine(line)) << line;
  }
}

TEST(MysticLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  Lines log = {"+ Nov 30 2025 10:00 => Startup using mutil.ini",
               "+ Nov 30 2025 10:00 Added Msg #9 to General Chat"};
  log.insert(log.end(), kTwoRuns.begin(), kTwoRuns.end());
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeMysticReader(), log),
      {
          test::squishLine("30", "Nov", "10:00", "General Chat", "0001", "0000", "0000"),
          test::squishLine("30", "Dec", "23:59", "NET.DEV", "0000", "0000", "0001"),
          test::squishBadLine("31", "Dec", "00:01"),
          test::squishBadLine("31", "Dec", "00:01"),
          test::squishLine("30", "Dec", "23:59", "General Chat", "0002", "0000", "0000"),
          test::squishLine("31", "Dec", "00:01", "FidoNet NET.DEV Discussion", "0002", "0000",
                           "0000"),
          test::squishLine("31", "Dec", "20:15", "General Chat", "0001", "0000", "0000"),
      },
      {2025, 12, 31}, {"General Chat   General chatter", "FidoNet NET.DEVNetwork development"});
}

}  // namespace
}  // namespace torva
