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
    RunDriver driver(clock, screen, out_, ErrorChannel{errors_, "\n", false});
    const int status = driver.run();
    tally_ = driver.tally();
    return status;
  }

  std::string file(std::string_view name) const { return test::readFile(dir_.file(name)); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir_.file(name)); }

  test::TempDir dir_;
  test::FakeConsole console_;
  std::ostringstream out_;
  std::ostringstream errors_;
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
  ASSERT_GT(daily.size(), 6u);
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
  // The standard-error line without the system's reason, which each system
  // words its own way: what failed and the path, then the end.
  std::string explained;
  std::string ending;
};

TEST(RunDriverFailureTest, EachFailureEndsWith32AndItsMessage) {
  const test::FullDeviceTurn turn;
  std::vector<FailureCase> cases = {
      {"echo.lst missing", [](DriverScene& s) { s.remove("echo.lst"); }, 13, false,
       "torva: cannot open echo.lst: ", "(run time error 013)\n"},
      {"torva.cfg missing", [](DriverScene& s) { s.remove("torva.cfg"); }, 13, false,
       "torva: cannot open torva.cfg: ", "(run time error 013)\n"},
      {"torva.cfg of three lines",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log"}));
       },
       146, false,
       "torva: torva.cfg ends before line 4: it needs lines for the viewer codes, a remark, the "
       "tosser log, the daily and the monthly bulletin (run time error 146)\n",
       ""},
      {"tosser log missing", [](DriverScene& s) { s.remove("tosser.log"); }, 13, true,
       "torva: cannot open the tosser log tosser.log: ", "(run time error 013)\n"},
      {"daily bulletin in a missing directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "no/daily.ans", "m"); }, 9, true,
       "torva: cannot create the daily bulletin no/daily.ans: ", "(run time error 009)\n"},
      {"daily bulletin is the log by text",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "tosser.log", "m"); }, 141, true,
       "torva: cannot create the daily bulletin tosser.log: it is the tosser log, open "
       "meanwhile (run time error 141)\n",
       ""},
      {"daily bulletin on a directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", ".", "m"); }, 65, true,
       "torva: cannot create the daily bulletin .: ", "(run time error 065)\n"},
      {"no monthly path",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log", "daily.ans"}));
       },
       4, true,
       "torva: cannot create the monthly bulletin: line 5 of torva.cfg gives no path (run time "
       "error 004)\n",
       ""},
      {"a log path past column 35",
       [](DriverScene& s) { s.writeConfig("Y", std::string(36, 'l'), "daily.ans", "monthly.ans"); },
       4, true,
       "torva: cannot open the tosser log " + std::string(35, 'l') +
           ": the path runs past column 35 of line 3 of torva.cfg; a path is at most 35 "
           "characters; a shorter name (a link, or a directory nearer the root) reaches the "
           "file (run time error 004)\n",
       ""},
  };
  if (!test::fullDevice().empty()) {
    cases.push_back(
        {"daily bulletin on a full disk",
         [](DriverScene& s) { s.writeConfig("Y", "tosser.log", test::fullDevice(), "m"); }, 7, true,
         "torva: the disk is full writing the daily bulletin " + test::fullDevice() + ": ",
         "(run time error 007)\n"});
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
    // The explanation is the last line on standard error, after any warning.
    const std::string errors = s.errors_.str();
    const std::size_t last = errors.rfind("torva: ", errors.size() > 1 ? errors.size() - 2 : 0);
    ASSERT_NE(last, std::string::npos) << errors;
    const std::string line = errors.substr(last);
    EXPECT_EQ(line.substr(0, c.explained.size()), c.explained) << line;
    EXPECT_TRUE(line.ends_with(c.ending)) << line;
    EXPECT_EQ(line.find("torva: warning"), std::string::npos) << line;
  }
}

// A bulletin path that names an input, by any spelling or link, is refused
// with 141 before anything is written over: the inputs and the old bulletins
// stay as they were. A path past column 35 is refused with 004.
TEST(RunDriverPathTest, BulletinPathsNeverReachAnInput) {
  struct PathCase {
    std::string name;
    std::string daily;
    std::string monthly;
    int number;
    std::function<bool(DriverScene&)> arrange = [](DriverScene&) { return true; };
  };
  std::vector<PathCase> cases;
  for (const char* input : {"echo.lst", "torva.cfg", "tosser.log"}) {
    const std::string name(input);
    const auto hardLink = [name](DriverScene& s) {
      std::error_code failed;
      std::filesystem::create_hard_link(s.dir_.file(name), s.dir_.file("hard.ans"), failed);
      return !failed;
    };
    const auto symlink = [name](DriverScene& s) {
      std::error_code failed;
      std::filesystem::create_symlink(name, s.dir_.file("soft.ans"), failed);
      return !failed;
    };
    for (const bool daily : {true, false}) {
      const auto add = [&](std::string spelling, std::string path,
                           std::function<bool(DriverScene&)> arrange) {
        const std::string which = daily ? "daily" : "monthly";
        cases.push_back({which + " bulletin is " + name + " " + spelling,
                         daily ? path : "daily.ans", daily ? "monthly.ans" : path,
                         error::kAlreadyOpen, std::move(arrange)});
      };
      add("by its name", name, [](DriverScene&) { return true; });
      add("with ./", "./" + name, [](DriverScene&) { return true; });
      add("by a hard link", "hard.ans", hardLink);
      add("by a symbolic link", "soft.ans", symlink);
    }
  }
  cases.push_back({"daily path of 35 characters and a remark", std::string(35, 'd') + " remark",
                   "monthly.ans", 0});
  cases.push_back({"daily path past column 35", std::string(35, 'd') + "-cut", "monthly.ans",
                   error::kIllegalName});
  cases.push_back({"monthly path past column 35", "daily.ans", std::string(35, 'm') + "-cut",
                   error::kIllegalName});

  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    if (!c.arrange(s)) continue;  // no such link on this system
    s.writeConfig("Y", "tosser.log", c.daily, c.monthly);
    s.dir_.write("daily.ans", "old daily");
    s.dir_.write("monthly.ans", "old monthly");
    const std::string before = s.file("echo.lst") + s.file("torva.cfg") + s.file("tosser.log");
    EXPECT_EQ(s.run(), c.number == 0 ? 0 : 32);
    EXPECT_EQ(s.out_.str(), c.number == 0 ? "" : runErrorMessage(c.number));
    EXPECT_EQ(s.file("echo.lst") + s.file("torva.cfg") + s.file("tosser.log"), before);
    if (c.number == 0) continue;
    EXPECT_FALSE(s.exists(std::string(35, 'd')));
    EXPECT_FALSE(s.exists(std::string(35, 'm')));
    EXPECT_EQ(s.file("monthly.ans"), "old monthly");
    if (c.monthly == "monthly.ans") {
      EXPECT_EQ(s.file("daily.ans"), "old daily");
    }
  }
}

// A log that opens and then fails to be read leaves both bulletins as they
// were: the daily one is replaced only after the whole log has been read.
TEST_F(RunDriverTest, FailedLogPassKeepsBothBulletins) {
  // On Linux this file opens and then fails to be read.
  const std::string unreadable = "/proc/self/mem";
#ifdef _WIN32
  GTEST_SKIP() << "no such file on this system";
#endif
  if (!std::filesystem::exists(unreadable)) GTEST_SKIP() << "no such file on this system";
  writeConfig("Y", unreadable, "daily.ans", "monthly.ans");
  dir_.write("daily.ans", "last good daily");
  dir_.write("monthly.ans", "last good monthly");
  EXPECT_EQ(run(), 32);
  EXPECT_EQ(out_.str(), runErrorMessage(error::kOtherFailure));
  EXPECT_EQ(file("daily.ans"), "last good daily");
  EXPECT_EQ(file("monthly.ans"), "last good monthly");
  EXPECT_TRUE(errors_.str().starts_with("torva: cannot read the tosser log /proc/self/mem: "))
      << errors_.str();
}

// Warnings go to standard error at the end of the run, one line each, and
// change neither standard output nor the exit status; a clean setup gives
// none.
TEST(RunDriverWarningTest, LikelyMistakesAreWarnedAbout) {
  const std::string areas48 = [] {
    std::string lines;
    for (int i = 1; i <= 48; ++i) lines += "AREA." + std::to_string(i) + "\r\n";
    return lines;
  }();
  const std::string fiveLines = crlf({"Y", "", "tosser.log", "daily.ans", "monthly.ans"});
  const struct {
    const char* name;
    std::function<void(DriverScene&)> arrange;
    std::vector<std::string> warnings;
    int status = 0;
  } cases[] = {
      {"a clean setup", [](DriverScene&) {}, {}},
      {"torva.cfg with lines 6 and 7",
       [&](DriverScene& s) {
         s.dir_.write("torva.cfg", fiveLines + crlf({"Board", "Net"}));
       },
       {}},
      {"48 areas and a blank 49th line",
       [&](DriverScene& s) { s.dir_.write("echo.lst", areas48 + "\r\n"); },
       {}},
      {"49 areas",
       [&](DriverScene& s) { s.dir_.write("echo.lst", areas48 + "AREA.49\r\n"); },
       {"echo.lst: line 49: the bulletin lists at most 48 areas; this line and those after it "
        "are not used"}},
      {"a tag listed twice",
       [](DriverScene& s) {
         s.dir_.write("echo.lst", crlf({"NET.DEV        one", "", "NET.DEV        two"}));
       },
       {"echo.lst: line 3: the tag NET.DEV is listed on line 1 already; only that row counts "
        "its traffic"}},
      {"a description started before column 16",
       [](DriverScene& s) { s.dir_.write("echo.lst", crlf({"NET.DEV Network development"})); },
       {"echo.lst: line 1: the tag \"NET.DEV Network\" has a space in it, so no log line can "
        "match it: the tag is columns 1 to 15 and the description starts in column 16"}},
      {"Unix line ends in every input",
       [](DriverScene& s) {
         s.dir_.write("echo.lst", "NET.DEV        Network\nLOCAL.CHAT     Chat\n");
         s.dir_.write("torva.cfg", "Y\n\ntosser.log\ndaily.ans\nmonthly.ans\n");
         std::string log = kExampleLog;
         for (std::size_t at; (at = log.find('\r')) != std::string::npos;) log.erase(at, 1);
         s.dir_.write("tosser.log", log);
       },
       {}},
      {"a torva.cfg line past 80 columns",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", "Y\n\ntosser.log" + std::string(75, ' ') +
                                       "remark\ndaily.ans\nmonthly.ans\nBoard\n");
       },
       {"torva.cfg: line 3: the line is longer than 80 columns; what it holds past them is "
        "ignored"}},
      {"a long remark on line 2 of torva.cfg",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", "Y\r\n" + std::string(120, 'r') +
                                       "\r\ntosser.log\r\ndaily.ans\r\nmonthly.ans\r\n");
       },
       {}},
      {"counts that are not four digits",
       [](DriverScene& s) {
         s.dir_.write(
             "tosser.log",
             kExampleLog + crlf({": 05 Jan 23:20:00         NET.DEV         Toss=12    Sent=0000",
                                 ": 05 Nov 23:20:00         NET.DEV         Toss=0001  Sent=  12",
                                 ": 05 Jan 23:20:00         NET.DEV         Toss=0001  Sent=",
                                 ": 05 Jan 23:20:00         NET.DEV         Toss=0012)"}));
       },
       {"tosser.log: line 6: a count is not four digits (\"Toss=12    Sent=0000\"): each "
        "column is read as a digit, so \"12  \" counts 1200 and \"  12\" counts nothing; 2 "
        "traffic lines of this month are like it"}},
      {"echo.lst with a byte-order mark",
       [](DriverScene& s) { s.dir_.write("echo.lst", "\xEF\xBB\xBFNET.DEV        Network\r\n"); },
       {"echo.lst: starts with a UTF-8 byte-order mark; save it as plain text"}},
      {"torva.cfg with a byte-order mark",
       [&](DriverScene& s) { s.dir_.write("torva.cfg", "\xEF\xBB\xBF" + fiveLines); },
       {"torva.cfg: starts with a UTF-8 byte-order mark; save it as plain text"}},
      {"a board line past 34 characters",
       [&](DriverScene& s) {
         s.dir_.write("torva.cfg", fiveLines + crlf({"The Board With A Rather Long Name Too"}));
       },
       {"torva.cfg: line 6: the board line is longer than 34 characters; the panel shows \"The "
        "Board With A Rather Long Name\""}},
      {"a path with a space in it",
       [](DriverScene& s) {
         s.writeConfig("Y", "tosser.log", "daily.ans text\\DAILY.ANS", "monthly.ans");
       },
       {"torva.cfg: line 4: the path ends at the space after \"daily.ans\"; \"text\\DAILY.ANS\" "
        "after it looks like more of the path: a path holds no space (on Windows, name a "
        "directory by its 8.3 short name, as dir /x shows it)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    c.arrange(s);
    EXPECT_EQ(s.run(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(s.out_.str(), "");
    }
    std::vector<std::string> warned;
    std::istringstream errors(s.errors_.str());
    for (std::string line; std::getline(errors, line);) {
      if (line.starts_with("torva: warning: ")) warned.push_back(line.substr(16));
    }
    EXPECT_EQ(warned, c.warnings);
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
