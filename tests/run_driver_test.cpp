#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "base/run_error.h"
#include "bulletin_test_support.h"
#include "fake_console.h"

namespace torva {
namespace {

using test::crlf;

const std::string kExampleLog = crlf({
    ": 03 Jan 10:00:00         NET.DEV         Toss=1111  Sent=0522  Dupe=0010",
    "! 02 Jan 11:00:00 bad packet",
    ": 05 Jan 23:14:40         NET.DEV         Toss=0000  Sent=0045  Dupe=0002",
    ": 05 Jan 23:15:02         LOCAL.CHAT      Toss=0123  Sent=0000  Dupe=0000",
    ": 05 Dec 23:59:59         LOCAL.CHAT      Toss=0999  Sent=0999  Dupe=0999",
});

// One run of the driver in a directory of its own, on a fixed date.
struct DriverScene {
  DriverScene() {
    dir_.write("echo.lst",
               crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chat"}));
    writeConfig("Y", "tosser.log", "daily.ans", "monthly.ans");
    dir_.write("tosser.log", kExampleLog);
  }

  void remove(std::string_view name) { std::filesystem::remove(dir_.file(name)); }

  void writeConfig(std::string_view codes, std::string_view log, std::string_view daily,
                   std::string_view monthly) {
    dir_.write("torva.cfg", crlf({codes, "TORVA settings", log, daily, monthly}));
  }

  int run(CalendarDate today = {1995, 1, 5}) {
    test::CurrentDirectory here(dir_.path());
    FixedClock clock(today);
    ConsoleScreen screen(console_, "FidoNet 1:234/567 - ThornNet 9:1/1");
    RunDriver driver(clock, screen, out_);
    const int status = driver.run();
    tally_ = driver.tally();
    return status;
  }

  std::string file(std::string_view name) const { return test::readFile(dir_.file(name)); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir_.file(name)); }

  test::TempDir dir_;
  test::FakeConsole console_;
  std::ostringstream out_;
  ActivityTally tally_;
};

class RunDriverTest : public ::testing::Test, public DriverScene {};

TEST_F(RunDriverTest, NormalRunWritesBothBulletins) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(tally_.receivedMonth, 1234u);
  const auto daily = test::linesOf(file("daily.ans"));
  ASSERT_EQ(daily.size(), 15u);
  EXPECT_NE(daily[6].find("    123"), std::string::npos);
  const auto monthly = test::linesOf(file("monthly.ans"));
  ASSERT_EQ(monthly.size(), 12u);
  EXPECT_NE(monthly[6].find("NET.DEV"), std::string::npos);
  EXPECT_EQ(console_.calls.front(), "clear");
  EXPECT_EQ(console_.calls.back(), "cursor 10,1");
}

TEST_F(RunDriverTest, InputFilesAreNeverChanged) {
  const std::string before = file("echo.lst") + file("torva.cfg") + file("tosser.log");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file("echo.lst") + file("torva.cfg") + file("tosser.log"), before);
}

TEST_F(RunDriverTest, EmptyLogGivesZeroFigures) {
  dir_.write("tosser.log", "");
  EXPECT_EQ(run(), 0);
  const auto daily = test::linesOf(file("daily.ans"));
  EXPECT_NE(daily[6].find("Messages Recieved : \x1b[1;36m      0"), std::string::npos);
  EXPECT_NE(daily[6].find("Messages Sent     : \x1b[1;36m      0"), std::string::npos);
  // The panel is drawn all the same, before the log is even opened.
  ASSERT_FALSE(console_.calls.empty());
  EXPECT_EQ(console_.calls.front(), "clear");
  EXPECT_EQ(console_.calls.back(), "cursor 10,1");
}

TEST_F(RunDriverTest, SamePathForBothBulletinsKeepsTheMonthly) {
  writeConfig("N", "tosser.log", "both.ans", "both.ans");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(file("both.ans").find("Echo Tag"), std::string::npos);
  EXPECT_EQ(file("both.ans").find("Daily"), std::string::npos);
}

struct FailureCase {
  const char* name;
  std::function<void(DriverScene&)> arrange;
  int number;
  bool panelShown;
};

TEST(RunDriverFailureTest, EachFailureEndsWith32AndItsMessage) {
  std::vector<FailureCase> cases = {
      {"echo.lst missing", [](DriverScene& s) { s.remove("echo.lst"); }, 13, false},
      {"torva.cfg missing", [](DriverScene& s) { s.remove("torva.cfg"); }, 13, false},
      {"torva.cfg of three lines",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log"}));
       },
       146, false},
      {"tosser log missing", [](DriverScene& s) { s.remove("tosser.log"); }, 13, true},
      {"daily bulletin in a missing directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "no/daily.ans", "m"); }, 9, true},
      {"daily bulletin is the log by text",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "tosser.log", "m"); }, 141, true},
      {"daily bulletin is the log by alias",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "./tosser.log", "m"); }, 141, true},
      {"daily bulletin is a hard link to the log",
       [](DriverScene& s) {
         std::filesystem::create_hard_link(s.dir_.file("tosser.log"), s.dir_.file("link.ans"));
         s.writeConfig("Y", "tosser.log", "link.ans", "m");
       },
       141, true},
      {"daily bulletin on a directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", ".", "m"); }, 65, true},
      {"no monthly path",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log", "daily.ans"}));
       },
       4, true},
  };
  if (!test::fullDevice().empty()) {
    cases.push_back(
        {"daily bulletin on a full disk",
         [](DriverScene& s) { s.writeConfig("Y", "tosser.log", test::fullDevice(), "m"); }, 7,
         true});
  }
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    c.arrange(s);
    const std::string log = s.exists("tosser.log") ? s.file("tosser.log") : "";
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out_.str(), runErrorMessage(c.number));
    EXPECT_EQ(!s.console_.calls.empty(), c.panelShown);
    if (s.exists("tosser.log")) {
      EXPECT_EQ(s.file("tosser.log"), log);
    }
  }
}

TEST_F(RunDriverTest, MissingLogLeavesTheDailyBulletinUntouched) {
  std::filesystem::remove(dir_.file("tosser.log"));
  dir_.write("daily.ans", "yesterday's bulletin");
  EXPECT_EQ(run(), 32);
  EXPECT_EQ(file("daily.ans"), "yesterday's bulletin");
}

TEST_F(RunDriverTest, FailedMonthlyLeavesTheDailyComplete) {
  writeConfig("Y", "tosser.log", "daily.ans", "no/monthly.ans");
  EXPECT_EQ(run(), 32);
  EXPECT_EQ(out_.str(), runErrorMessage(9));
  EXPECT_EQ(test::linesOf(file("daily.ans")).size(), 15u);
}

TEST_F(RunDriverTest, LockedBulletinIsRefusedAndLeftIntact) {
  dir_.write("daily.ans", "being shown to a caller");
  {
    const test::FileHolder holder(dir_.file("daily.ans"));
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(run(), 32);
  }
  EXPECT_EQ(out_.str(), runErrorMessage(65));
  EXPECT_EQ(file("daily.ans"), "being shown to a caller");
}

TEST_F(RunDriverTest, ExampleDayMatchesTheGoldenBulletin) {
  dir_.write("echo.lst", crlf({"NET.DEV        Network development"}));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file("daily.ans"), test::golden("daily_example.ans"));
}

}  // namespace
}  // namespace torva
