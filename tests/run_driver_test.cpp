/*
 * Runs the whole driver and its --check report on small sets of input files, then compares exit
 * status, standard output, standard error, console calls and the files left behind. DriverScene
 * keeps the files in a real scratch directory, for paths, links and locks; MemoryScene keeps them
 * in memory, where a fault can be put on a chosen file. Many tests are tables: a case's `arrange`
 * changes a fresh scene, the driver runs, and the outcome is compared. Where inputs must stay
 * unchanged they are copied after the arranging and before the run, so that only the driver's own
 * changes would show.
 */
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <vector>

#include "base/cp437_text.h"
#include "base/quoted_text.h"
#include "base/run_error.h"
#include "bulletin_test_support.h"
#include "driver_rig.h"
#include "fake_console.h"
#include "memory_file_system.h"
#include "traffic/history_text.h"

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
  // Leaves a setup that runs without error or warning, so a case only has to change the one thing
  // it is about.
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

  // Runs on 5 Jan 1995 unless told otherwise, the date that kExampleLog is written for; with
  // another date the expected counts no longer hold.
  int run(CalendarDate today = {1995, 1, 5}) {
    // The driver opens echo.lst, torva.cfg and the paths in it by relative names, so the scene's
    // directory has to be the current one for the length of the run.
    test::CurrentDirectory here(dir_.path());
    const int status = rig_.run(today);
    // Copied after the run so that a test can look at the tally through the scene; check() leaves
    // tally_ as it was.
    tally_ = rig_.tally;
    return status;
  }

  // --check on the same date; the report goes to out_.
  int check(CalendarDate today = {1995, 1, 5}) {
    test::CurrentDirectory here(dir_.path());
    return rig_.check(today);
  }

  std::string file(std::string_view name) const { return test::readFile(dir_.file(name)); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir_.file(name)); }

  test::TempDir dir_;
  // Declared before the references below, which bind to its members: members are initialized in
  // the order of their declaration.
  test::DriverRig rig_;
  test::FakeConsole& console_ = rig_.console;
  std::ostringstream& out_ = rig_.out;
  std::ostringstream& errors_ = rig_.errors;
  TextEncoding& encoding_ = rig_.encoding;
  ActivityTally tally_;
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and the default inputs.
class RunDriverTest : public ::testing::Test, public DriverScene {};

// The 1234 is 1111 + 0 + 123 from the January lines. In the daily bulletin the day's 123 is looked
// for padded to seven columns in the seventh line; in the monthly one the seventh line is the row
// of the first area. The first and last console calls show that the panel was begun and finished.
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

// The three inputs are joined into one string before and after, so a changed byte in any of them
// fails the comparison.
TEST_F(RunDriverTest, InputFilesAreNeverChanged) {
  const std::string before = file("echo.lst") + file("torva.cfg") + file("tosser.log");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file("echo.lst") + file("torva.cfg") + file("tosser.log"), before);
}

// A log of no bytes is a valid input, unlike a missing one: the run succeeds and both daily
// figures are printed as 0 in their seven columns.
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

// The monthly bulletin is written after the daily one, so with one path for both it replaces the
// daily text completely: "Echo Tag" is there and "Daily" is not. Two bulletins on one path are no
// error, unlike a bulletin on an input.
TEST_F(RunDriverTest, SamePathForBothBulletinsKeepsTheMonthly) {
  writeConfig("N", "tosser.log", "both.ans", "both.ans");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(file("both.ans").find("Echo Tag"), std::string::npos);
  EXPECT_EQ(file("both.ans").find("Daily"), std::string::npos);
}

// One way for a run to fail and what it must show. A case whose whole message is TORVA's own
// wording puts the full line in `explained`; one that carries the system's reason splits the line
// around it into `explained` and `ending`.
struct FailureCase {
  const char* name;
  // Called on a scene that already has its default inputs, before they are copied for the
  // comparison.
  std::function<void(DriverScene&)> arrange;
  int number;
  // False for failures in echo.lst or torva.cfg, which are read before the panel is drawn; true
  // for failures in the log or a bulletin, which come later.
  bool panelShown;
  // The standard-error line without the system's reason, which each system
  // words its own way: what failed and the path, then the end.
  std::string explained;
  std::string ending;
};

// Declared here because the two tests below call it ahead of its definition.
void expectFailures(const std::vector<FailureCase>& cases);

// The cases follow the order in which a run meets its files: echo.lst, torva.cfg, the log, then
// the bulletins. Several use "m" as the monthly path, a short name that expectFailures looks for
// afterwards to make sure no monthly bulletin was begun.
TEST(RunDriverFailureTest, EachFailureEndsWith32AndItsMessage) {
  const std::vector<FailureCase> cases = {
      {"echo.lst missing", [](DriverScene& s) { s.remove("echo.lst"); }, error::kFileNotFound,
       false, "torva: cannot open echo.lst: ", "(run time error 013)\n"},
      {"torva.cfg missing", [](DriverScene& s) { s.remove("torva.cfg"); }, error::kFileNotFound,
       false, "torva: cannot open torva.cfg: ", "(run time error 013)\n"},
      {"torva.cfg of three lines",
       [](DriverScene& s) {
         // Three lines stop the run while torva.cfg is being read, so no panel appears. Four
         // lines, as in the "no monthly path" case further down, are enough to read the settings,
         // and the run fails only over the blank monthly path, with the panel already shown.
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log"}));
       },
       error::kReadAfterEnd, false,
       "torva: torva.cfg ends before line 4: it needs lines for the viewer codes, a remark, the "
       "tosser log, the daily and the monthly bulletin (run time error 146)\n",
       ""},
      {"tosser log missing", [](DriverScene& s) { s.remove("tosser.log"); }, error::kFileNotFound,
       true, "torva: cannot open the tosser log tosser.log: ", "(run time error 013)\n"},
      {"daily bulletin in a missing directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "no/daily.ans", "m"); },
       error::kNoDirectory, true,
       "torva: cannot create the daily bulletin no/daily.ans: ", "(run time error 009)\n"},
      {"daily bulletin is the log by text",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", "tosser.log", "m"); },
       error::kAlreadyOpen, true,
       "torva: cannot create the daily bulletin tosser.log: it names the tosser log, which "
       "TORVA reads and never writes (run time error 141)\n",
       ""},
      {"daily bulletin on a directory",
       [](DriverScene& s) { s.writeConfig("Y", "tosser.log", ".", "m"); }, error::kAccessDenied,
       true, "torva: cannot create the daily bulletin .: ", "(run time error 065)\n"},
      {"no monthly path",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log", "daily.ans"}));
       },
       error::kIllegalName, true,
       "torva: cannot create the monthly bulletin: line 5 of torva.cfg gives no path (run time "
       "error 004)\n",
       ""},
      {"a log path past column 35",
       [](DriverScene& s) { s.writeConfig("Y", std::string(36, 'l'), "daily.ans", "monthly.ans"); },
       error::kIllegalName, true,
       "torva: cannot open the tosser log " + std::string(35, 'l') +
           ": the path runs past column 35 of line 3 of torva.cfg; a path is at most 35 "
           "characters; a shorter name (a link, or a directory nearer the root) reaches the "
           "file (run time error 004)\n",
       ""},
  };
  expectFailures(cases);
}

// Kept apart from the table above because it needs a device that is always full, which not every
// system has; the other cases still run where this one is skipped.
TEST(RunDriverFailureTest, FullDiskEndsWith007) {
  if (test::fullDevice().empty()) GTEST_SKIP() << "this system has no device that is always full";
  const test::FullDeviceTurn turn;
  expectFailures(
      {{"daily bulletin on a full disk",
        [](DriverScene& s) { s.writeConfig("Y", "tosser.log", test::fullDevice(), "m"); },
        error::kDiskFull, true,
        "torva: the disk is full writing the daily bulletin " + test::fullDevice() + ": ",
        "(run time error 007)\n"}});
}

// Each case's run ends with its number, leaves the inputs as they were and
// writes no monthly bulletin.
void expectFailures(const std::vector<FailureCase>& cases) {
  // A failed ASSERT returns from this function only, which also drops the remaining cases of the
  // table; a failed EXPECT lets them go on.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene per case, so files that one case removes or writes do not reach the next.
    DriverScene s;
    c.arrange(s);
    // Joins the inputs into one string, with "-" for a missing file and "|" after each. With
    // echo.lst removed the string starts with "-|", so a run that created the missing file would
    // be noticed as well as one that changed a file.
    const auto inputs = [&s] {
      std::string bytes;
      for (const char* name : {"echo.lst", "torva.cfg", "tosser.log"}) {
        bytes += (s.exists(name) ? s.file(name) : "-") + "|";
      }
      return bytes;
    };
    // Taken after `arrange`, so the case's own changes do not count as the driver's.
    const std::string before = inputs();
    EXPECT_EQ(s.run(), kExitRunError);
    EXPECT_EQ(s.out_.str(), runErrorMessage(c.number));
    EXPECT_EQ(!s.console_.calls.empty(), c.panelShown);
    EXPECT_EQ(inputs(), before);
    // Some cases name the monthly bulletin monthly.ans and others m; neither may exist after a
    // failure.
    EXPECT_FALSE(s.exists("monthly.ans") || s.exists("m"));
    // The explanation is the last line on standard error, after any warning.
    const std::string errors = s.errors_.str();
    // Searches backwards for the start of the last line. Warnings begin with "torva: " too, so the
    // last match is wanted, and size - 2 is the last character before the closing line end. The
    // test on the size keeps the unsigned subtraction from wrapping round when the text is empty.
    const std::size_t last = errors.rfind("torva: ", errors.size() > 1 ? errors.size() - 2 : 0);
    // Has to stop here, since substr with npos would throw std::out_of_range.
    ASSERT_NE(last, std::string::npos) << errors;
    const std::string line = errors.substr(last);
    // Compares only as much of the line as the case gives; what follows may be the system's own
    // reason.
    EXPECT_EQ(line.substr(0, c.explained.size()), c.explained) << line;
    EXPECT_TRUE(line.ends_with(c.ending)) << line;
    EXPECT_EQ(line.find("torva: warning"), std::string::npos) << line;
  }
}

// A bulletin path that names an input, by any spelling or link, is refused
// with 141 before anything is written over: the inputs and the old bulletins
// stay as they were. A path past column 35 is refused with 004.
struct PathCase {
  // The two bulletin paths as torva.cfg gives them, and the expected error number, where 0 means
  // that the run must succeed.
  std::string name;
  std::string daily;
  std::string monthly;
  int number;
  // Makes what the paths name besides the scene's files; false when this
  // system cannot.
  std::function<bool(DriverScene&)> arrange = [](DriverScene&) { return true; };
};

// Each bulletin as each input by `spelling`, the path `path(input)`.
std::vector<PathCase> eachBulletinAsEachInput(
    const std::string& spelling, const std::function<std::string(const std::string&)>& path,
    const std::function<std::function<bool(DriverScene&)>(const std::string&)>& arrange) {
  // Gives six cases, three inputs times two bulletins. The bulletin not under test keeps its
  // normal name, so a refusal can only come from the other path.
  std::vector<PathCase> cases;
  for (const std::string input : {"echo.lst", "torva.cfg", "tosser.log"}) {
    for (const bool daily : {true, false}) {
      // `arrange(input)` is called here, while the table is built; what it returns is the function
      // that expectPathsRefused later calls with the scene.
      cases.push_back(
          {std::string(daily ? "daily" : "monthly") + " bulletin is " + input + " " + spelling,
           daily ? path(input) : "daily.ans", daily ? "monthly.ans" : path(input),
           error::kAlreadyOpen, arrange(input)});
    }
  }
  return cases;
}

// Runs each case with old bulletins in place and checks that a refusal leaves the inputs, and the
// old bulletins as far as the case allows, byte for byte as they were.
void expectPathsRefused(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    // A link that could not be made ends the test here; without it the path would name an ordinary
    // new file and the case would prove nothing.
    ASSERT_TRUE(c.arrange(s));
    s.writeConfig("Y", "tosser.log", c.daily, c.monthly);
    // Known old contents, so that a bulletin left alone can be told from one that was emptied or
    // written again.
    s.dir_.write("daily.ans", "old daily");
    s.dir_.write("monthly.ans", "old monthly");
    // Read after writeConfig, which has just rewritten torva.cfg with the case's paths.
    const std::string before = s.file("echo.lst") + s.file("torva.cfg") + s.file("tosser.log");
    EXPECT_EQ(s.run(), c.number == 0 ? 0 : 32);
    EXPECT_EQ(s.out_.str(), c.number == 0 ? "" : runErrorMessage(c.number));
    EXPECT_EQ(s.file("echo.lst") + s.file("torva.cfg") + s.file("tosser.log"), before);
    // The accepted case writes its bulletins, so the checks for untouched files below do not apply
    // to it.
    if (c.number == 0) continue;
    // A path past column 35 is known by its first 35 characters, here 35 times d or m. No file of
    // that cut name may appear, since that would mean the run had written to a file nobody named.
    EXPECT_FALSE(s.exists(std::string(35, 'd')));
    EXPECT_FALSE(s.exists(std::string(35, 'm')));
    EXPECT_EQ(s.file("monthly.ans"), "old monthly");
    // When the monthly path is the one refused, nothing is asserted about daily.ans: the daily
    // bulletin comes first and does not depend on the monthly path.
    if (c.monthly == "monthly.ans") {
      EXPECT_EQ(s.file("daily.ans"), "old daily");
    }
  }
}

// Has the shape that eachBulletinAsEachInput expects of `arrange`, a function of the input that
// returns a function of the scene, for spellings that need no link.
const auto kNothingToMake = [](const std::string&) { return [](DriverScene&) { return true; }; };

// Fifteen cases: six by the plain name, six with "./" before it, and three about the length of the
// path. The "./" spelling differs from the input's name as text, so comparing the strings alone
// would let it through.
TEST(RunDriverPathTest, BulletinPathsNeverReachAnInput) {
  std::vector<PathCase> cases = eachBulletinAsEachInput(
      "by its name", [](const std::string& input) { return input; }, kNothingToMake);
  const std::vector<PathCase> dotted = eachBulletinAsEachInput(
      "with ./", [](const std::string& input) { return "./" + input; }, kNothingToMake);
  cases.insert(cases.end(), dotted.begin(), dotted.end());
  // The 35 characters are followed by a space, so the path is complete and the rest is a remark:
  // this is the one case here that must succeed.
  cases.push_back({"daily path of 35 characters and a remark", std::string(35, 'd') + " remark",
                   "monthly.ans", 0});
  // Here the character after column 35 is "-", not a space, so the path is cut, and it is refused
  // with 004 instead of being opened under its first 35 characters.
  cases.push_back({"daily path past column 35", std::string(35, 'd') + "-cut", "monthly.ans",
                   error::kIllegalName});
  cases.push_back({"monthly path past column 35", "daily.ans", std::string(35, 'm') + "-cut",
                   error::kIllegalName});
  expectPathsRefused(cases);
}

// Whether this system makes a link of the kind `make` makes, tried in a
// directory of its own.
bool makesLinks(const std::function<void(const std::filesystem::path&, std::error_code&)>& make) {
  // Tries the real call, because whether links can be made depends on the file system and on the
  // user's rights as well as on the platform. `make` takes an error_code so that a refusal is
  // reported and not thrown.
  const test::TempDir dir;
  dir.write("target", "x");
  std::error_code failed;
  make(dir.path(), failed);
  return !failed;
}

// A hard link is a second name for the same file and its path has nothing in common with the
// input's, so only comparing the files themselves can find it.
TEST(RunDriverPathTest, BulletinPathsNeverReachAnInputByAHardLink) {
  if (!makesLinks([](const std::filesystem::path& dir, std::error_code& failed) {
        std::filesystem::create_hard_link(dir / "target", dir / "link", failed);
      })) {
    GTEST_SKIP() << "this system makes no hard links in the scratch directory";
  }
  // The bulletin path is hard.ans whatever the input is; the input decides only what hard.ans is
  // linked to.
  expectPathsRefused(eachBulletinAsEachInput(
      "by a hard link", [](const std::string&) { return "hard.ans"; },
      [](const std::string& input) {
        // Captures `input` by value, because the returned function is called long after the
        // parameter it came from has gone.
        return [input](DriverScene& s) {
          std::error_code failed;
          std::filesystem::create_hard_link(s.dir_.file(input), s.dir_.file("hard.ans"), failed);
          return !failed;
        };
      }));
}

// Unlike a hard link, a symbolic link is a file of its own that points at the input, so the driver
// has to follow it to see what it would write over.
TEST(RunDriverPathTest, BulletinPathsNeverReachAnInputByASymbolicLink) {
  if (!makesLinks([](const std::filesystem::path& dir, std::error_code& failed) {
        std::filesystem::create_symlink("target", dir / "link", failed);
      })) {
    GTEST_SKIP() << "this system makes no symbolic links here (on Windows they need a privilege)";
  }
  expectPathsRefused(eachBulletinAsEachInput(
      "by a symbolic link", [](const std::string&) { return "soft.ans"; },
      [](const std::string& input) {
        return [input](DriverScene& s) {
          std::error_code failed;
          // The target is the bare name of the input. A relative target is resolved from the
          // directory that holds the link, so it finds the input beside soft.ans.
          std::filesystem::create_symlink(input, s.dir_.file("soft.ans"), failed);
          return !failed;
        };
      }));
}

// One run of the driver on files in memory, the bulletins of the run before
// among them, with the faults a case puts on them.
struct MemoryScene {
  // The same inputs as DriverScene's, plus two bulletins whose text no run would produce, so a
  // test can tell "left alone" from "written again".
  MemoryScene() {
    files.write("echo.lst",
                crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chat"}));
    files.write("torva.cfg",
                crlf({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans"}));
    files.write("tosser.log", kExampleLog);
    files.write("daily.ans", "last good daily");
    files.write("monthly.ans", "last good monthly");
  }

  int run() { return rig.run(); }
  int check() { return rig.check(); }
  // torva.cfg with `history` on line 9.
  void nameHistory(const std::string& history) {
    files.write("torva.cfg", crlf({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans",
                                   "", "", "", history}));
  }
  // A set, so that two listings compare equal whatever order the file system gives the names in.
  std::set<std::string> names() {
    const std::vector<std::string> all = files.namesIn(".");
    return {all.begin(), all.end()};
  }

  // Has to stay above `rig`, which is built on it: this order creates the file system first and
  // destroys it last.
  test::MemoryFileSystem files;
  test::DriverRig rig{files};
  test::FakeConsole& console = rig.console;
  std::ostringstream& out = rig.out;
  std::ostringstream& errors = rig.errors;
};

// Carries a reason chosen by the tests, not by the system, so the tests that use it can compare
// the whole message.
RunError ioFailure() {
  return std::move(RunError(error::kOtherFailure).because("input/output error"));
}
RunError diskFull() { return std::move(RunError(error::kDiskFull).because("no room left")); }

// A fault of the disk ends the run with its number where it happens: a log
// that fails to be read leaves both bulletins as they were (the daily one is
// replaced only after the whole log has been read), a full disk under the
// monthly leaves the daily complete. The inputs keep every byte.
TEST(RunDriverFaultTest, DiskFaultsEndTheRunWhereTheyHappen) {
  // `kept` is the text that MemoryScene puts in daily.ans. `complete` is only a mark, never a
  // file's contents: the loop takes it to mean that the bulletin must have its 15 lines.
  const std::string kept = "last good daily";
  const std::string complete = "(15 lines)";
  const struct {
    const char* name;
    std::function<void(MemoryScene&)> arrange;
    int number;
    bool panelShown;
    std::string explanation;
    std::string daily;
  } cases[] = {
      {"echo.lst on a drive that is not ready",
       [](MemoryScene& s) {
         // A fault on opening: the file exists, yet the run ends with the number of the error set
         // here.
         s.files.faults("echo.lst").open =
             std::move(RunError(error::kDriveNotReady).because("the drive is not ready"));
       },
       error::kDriveNotReady, false,
       "torva: cannot open echo.lst: the drive is not ready (run time error 033)\n", kept},
      {"the log fails to be read",
       [](MemoryScene& s) { s.files.faults("tosser.log").read = ioFailure(); },
       error::kOtherFailure, true,
       "torva: cannot read the tosser log tosser.log: input/output error (run time error 024)\n",
       kept},
      {"a long log read in parts fails past its first buffers",
       [](MemoryScene& s) {
         // The log is grown to at least 3 MiB, and `goodReads` holds the fault back, so that the
         // reading fails in the middle. By then much traffic has been tallied, and the daily
         // bulletin must still be the old one.
         std::string log;
         while (log.size() < 3 * 1024 * 1024) log += kExampleLog;
         s.files.write("tosser.log", log);
         s.files.faults("tosser.log").read = ioFailure();
         s.files.faults("tosser.log").goodReads = 20;
       },
       error::kOtherFailure, true,
       "torva: cannot read the tosser log tosser.log: input/output error (run time error 024)\n",
       kept},
      {"echo.lst fails to be read",
       [](MemoryScene& s) { s.files.faults("echo.lst").read = ioFailure(); }, error::kOtherFailure,
       false, "torva: cannot read echo.lst: input/output error (run time error 024)\n", kept},
      {"the log fails to close once the daily bulletin is written",
       [](MemoryScene& s) { s.files.faults("tosser.log").close = ioFailure(); },
       error::kOtherFailure, true,
       "torva: cannot close the tosser log tosser.log: input/output error (run time error 024)\n",
       complete},
      {"the daily bulletin on a full disk",
       [](MemoryScene& s) { s.files.faults("daily.ans").write = diskFull(); }, error::kDiskFull,
       true,
       "torva: the disk is full writing the daily bulletin daily.ans: no room left (run time "
       "error 007)\n",
       ""},
      {"the monthly bulletin on a full disk",
       [](MemoryScene& s) {
         // With room for 100 bytes the monthly bulletin is begun and then cut short, which the
         // check on its size below looks for. The daily bulletin was finished before this and
         // stays complete.
         s.files.faults("monthly.ans").write = diskFull();
         s.files.faults("monthly.ans").room = 100;
       },
       error::kDiskFull, true,
       "torva: the disk is full writing the monthly bulletin monthly.ans: no room left (run time "
       "error 007)\n",
       complete},
      {"the daily bulletin fails to close",
       [](MemoryScene& s) { s.files.faults("daily.ans").close = ioFailure(); },
       error::kOtherFailure, true,
       "torva: cannot close the daily bulletin daily.ans: input/output error (run time error "
       "024)\n",
       complete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryScene s;
    c.arrange(s);
    // The inputs are copied after `arrange`, since one case replaces the log with a longer one.
    const std::string inputs =
        s.files.bytes("echo.lst") + s.files.bytes("torva.cfg") + s.files.bytes("tosser.log");
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out.str(), runErrorMessage(c.number));
    EXPECT_EQ(!s.console.calls.empty(), c.panelShown);
    // The whole text is compared, which also shows that no warning came with the error.
    EXPECT_EQ(s.errors.str(), c.explanation);
    if (c.daily == complete) {
      EXPECT_EQ(test::linesOf(s.files.bytes("daily.ans")).size(), 15u);
    } else {
      EXPECT_EQ(s.files.bytes("daily.ans"), c.daily);
    }
    // Of the two disk-full cases only the one on the monthly bulletin has a complete daily one, so
    // these two conditions pick it out. In the others the monthly bulletin was not begun and keeps
    // its old text.
    if (c.number == error::kDiskFull && c.daily == complete) {
      EXPECT_EQ(s.files.bytes("monthly.ans").size(), 100u);  // what fitted
    } else {
      EXPECT_EQ(s.files.bytes("monthly.ans"), "last good monthly");
    }
    EXPECT_EQ(s.files.bytes("echo.lst") + s.files.bytes("torva.cfg") + s.files.bytes("tosser.log"),
              inputs);
    // A run that fails part way must still close what it opened; a count above 0 means that a file
    // was left open.
    for (const char* name : {"echo.lst", "torva.cfg", "tosser.log", "daily.ans", "monthly.ans"}) {
      EXPECT_EQ(s.files.openCount(name), 0) << name;
    }
  }
}

// The history kept between runs meets the disk's faults as the other files
// do, and one run's failure leaves it, and both bulletins, as they were.
TEST(RunDriverFaultTest, HistoryFaultsLeaveTheHistoryAndTheBulletins) {
  // The new history is first written under a name starting with torva.hst.tmp beside the old one.
  // That is why faults are put on new files of that name, and why a failure there must leave
  // torva.hst itself unchanged.
  const struct {
    const char* name;
    std::function<void(MemoryScene&)> arrange;
    int number;
    std::string explanation;
  } cases[] = {
      {"another run holds the history", [](MemoryScene& s) { s.files.holdElsewhere("torva.hst"); },
       error::kAccessDenied,
       "torva: cannot open the history torva.hst: another TORVA holds it (run time error 065)\n"},
      {"the history fails to be read",
       [](MemoryScene& s) { s.files.faults("torva.hst").read = ioFailure(); }, error::kOtherFailure,
       "torva: cannot read the history torva.hst: input/output error; move it aside, and the next "
       "run builds it again from the logs (run time error 024)\n"},
      {"the new history on a full disk",
       [](MemoryScene& s) { s.files.faultsOfNewFiles("torva.hst.tmp").write = diskFull(); },
       error::kDiskFull,
       "torva: cannot write the history torva.hst: no room left (run time error 007)\n"},
      {"the new history fails to close",
       [](MemoryScene& s) { s.files.faultsOfNewFiles("torva.hst.tmp").close = ioFailure(); },
       error::kOtherFailure,
       "torva: cannot write the history torva.hst: input/output error (run time error 024)\n"},
      {"no file may be made beside the history",
       [](MemoryScene& s) { s.files.readOnlyDirectories.insert("."); }, error::kAccessDenied,
       "torva: cannot write the history torva.hst: permission denied (run time error 065)\n"},
      {"the log the history read, rotated since, fails to be read",
       [](MemoryScene& s) {
         // Rotates the log: the old file gets the name tosser.log.1, loses its first name, and a
         // new empty tosser.log takes its place. The fault is set on the old file, so the run
         // meets it only if it goes back to the rotated log for the rest.
         s.files.link("tosser.log", "tosser.log.1");
         s.files.remove("tosser.log");
         s.files.write("tosser.log", "");
         s.files.faults("tosser.log.1").read = ioFailure();
       },
       error::kOtherFailure,
       "torva: cannot read the rotated tosser log tosser.log.1: input/output error (run time "
       "error 024)\n"},
      {"every new name beside the history is taken",
       [](MemoryScene& s) {
         // Takes the names ending in 00000001 to 00000008, which are the ones the run tries, so
         // that it has to give up. These files belong to `before` and must still be there
         // afterwards.
         for (int n = 1; n <= 8; ++n)
           s.files.write("torva.hst.tmp-0000000" + std::to_string(n), "");
       },
       error::kOtherFailure,
       "torva: cannot write the history torva.hst: every name tried was taken (run time error "
       "024)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryScene s;
    s.files.write("torva.cfg", crlf({"Y", "TORVA settings", "tosser.log", "daily.ans",
                                     "monthly.ans", "", "", "", "torva.hst"}));
    {
      // A valid history comes from a successful run in a scene of its own. Running it in `s` would
      // replace the "last good" bulletins that the checks below compare with.
      MemoryScene first;
      first.files.write("torva.cfg", s.files.bytes("torva.cfg"));
      ASSERT_EQ(first.run(), 0) << first.errors.str();
      s.files.write("torva.hst", first.files.bytes("torva.hst"));
    }
    const std::string history = s.files.bytes("torva.hst");
    // Comes after the history is in place, because several faults are set on that file.
    c.arrange(s);
    const std::vector<std::string> names = s.files.namesIn(".");
    const std::set<std::string> before(names.begin(), names.end());
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out.str(), runErrorMessage(c.number));
    EXPECT_EQ(s.errors.str(), c.explanation);
    EXPECT_EQ(s.files.bytes("torva.hst"), history);
    EXPECT_EQ(s.files.bytes("daily.ans"), "last good daily");
    EXPECT_EQ(s.files.bytes("monthly.ans"), "last good monthly");
    // The new file goes with the failure; what others made stays.
    for (const std::string& name : s.files.namesIn(".")) {
      // Only names that were there before the run may remain; a temporary file of the run's own
      // must have been removed when it failed.
      if (name.starts_with("torva.hst.tmp")) {
        EXPECT_TRUE(before.contains(name)) << name;
      }
    }
  }
}

// A first run holds the history it makes from its start: a run that fails
// after that leaves it empty, which the next run takes for no history yet.
TEST(RunDriverFaultTest, ARunAfterAFailedFirstRunBuildsTheHistory) {
  // Two runs on the same files: the first fails while writing the new history, the second has to
  // recover with no help beyond the disk having room again.
  MemoryScene s;
  s.nameHistory("torva.hst");
  s.files.faultsOfNewFiles("torva.hst.tmp").write = diskFull();
  ASSERT_EQ(s.run(), 32);
  EXPECT_EQ(s.files.bytes("torva.hst"), "");
  // An empty set of faults takes the full disk away, so the second run can write.
  s.files.faultsOfNewFiles("torva.hst.tmp") = {};
  // Clears the first run's message, so that a failure of the second run prints its own errors
  // only.
  s.errors.str("");
  ASSERT_EQ(s.run(), 0) << s.errors.str();
  EXPECT_NO_THROW(parseHistory(s.files.bytes("torva.hst")));
  // The exact set of names shows that neither run left a temporary file behind.
  EXPECT_EQ(s.names(), (std::set<std::string>{"daily.ans", "echo.lst", "monthly.ans", "torva.cfg",
                                              "torva.hst", "tosser.log"}));
}

// A check tries what a run writes beside the history, and where the run
// would fail to, ends as the run would, after its report; it leaves no file
// behind either way.
TEST(RunDriverCheckTest, AHistoryThatCannotBeWrittenEndsTheCheckAsTheRun) {
  // Each failing case is run twice on equal scenes, once as a check and once as a real run, and
  // the two outcomes are compared, so the check cannot drift away from what the run does.
  const struct {
    const char* name;
    std::string history;
    std::function<void(MemoryScene&)> arrange;
    int number;  // 0: the check passes
  } cases[] = {
      {"a directory that may be written", "torva.hst", [](MemoryScene&) {}, 0},
      {"an existing history in a read-only directory", "torva.hst",
       [](MemoryScene& s) {
         s.files.write("torva.hst", "");
         s.files.readOnlyDirectories.insert(".");
       },
       error::kAccessDenied},
      {"no history yet, in a read-only directory", "hist/torva.hst",
       [](MemoryScene& s) {
         // The history's own directory is the read-only one here; the directory with the bulletins
         // and inputs stays writable, so the failure can only come from the history.
         s.files.makeDirectory("hist");
         s.files.readOnlyDirectories.insert("hist");
       },
       error::kAccessDenied},
      {"a directory that is not there", "gone/torva.hst", [](MemoryScene&) {}, error::kNoDirectory},
      {"a full disk", "torva.hst",
       [](MemoryScene& s) { s.files.faultsOfNewFiles("torva.hst.tmp").close = ioFailure(); },
       error::kOtherFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryScene checked;
    checked.nameHistory(c.history);
    c.arrange(checked);
    const std::set<std::string> before = checked.names();
    const std::string daily = checked.files.bytes("daily.ans");
    const int status = checked.check();
    // The check tries to create a file beside the history, so the names must be the same as before
    // even when that attempt succeeded.
    EXPECT_EQ(checked.names(), before);
    EXPECT_EQ(checked.files.bytes("daily.ans"), daily);
    if (c.number == 0) {
      EXPECT_EQ(status, 0) << checked.errors.str();
      continue;
    }
    // A fresh scene with the same arrangement, since the checked one has already been through the
    // driver.
    MemoryScene ran;
    ran.nameHistory(c.history);
    c.arrange(ran);
    EXPECT_EQ(ran.run(), 32);
    EXPECT_EQ(ran.out.str(), runErrorMessage(c.number));
    EXPECT_EQ(status, 32);
    // The check prints its report first and then exactly what the run prints, so the run's whole
    // output is the end of the check's.
    EXPECT_TRUE(checked.out.str().ends_with(ran.out.str())) << checked.out.str();
    EXPECT_NE(checked.out.str().find("  the new history   cannot be written: "), std::string::npos)
        << checked.out.str();
    EXPECT_EQ(checked.errors.str(), ran.errors.str());
  }
}

// Warnings go to standard error at the end of the run, one line each, and
// change neither standard output nor the exit status; a clean setup gives
// none.
TEST(RunDriverWarningTest, LikelyMistakesAreWarnedAbout) {
  // Forty-eight areas fill the bulletin. A blank 49th line adds no area and gives no warning,
  // while a 49th tag does.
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
    // Keeps its 0 in each case of the table: a warning does not make the run fail.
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
      {"tabs between the tags and their descriptions",
       [](DriverScene& s) {
         // NET.DEV2 is eight characters, so the tab after it fills columns 9 to 16 and the text
         // starts in column 17. The tabs after LOCAL.CHAT (10 characters) and after FILES with its
         // spaces (15) also end at column 16. The first such line gets the warning and the other
         // two are only counted in it.
         s.dir_.write("echo.lst", crlf({"NET.DEV        Network", "NET.DEV2\tNetwork, tabbed",
                                        "LOCAL.CHAT\tChat", "FILES          \tFiles"}));
       },
       {"echo.lst: line 2: the line has a tab, which TORVA reads as spaces to the next multiple "
        "of eight columns, so the text after it starts in column 17; the tag is columns 1 to 15 "
        "and the description starts in column 16: put spaces between the tag and its "
        "description (2 more lines have a tab there)"}},
      {"Unix line ends in every input",
       [](DriverScene& s) {
         s.dir_.write("echo.lst", "NET.DEV        Network\nLOCAL.CHAT     Chat\n");
         s.dir_.write("torva.cfg", "Y\n\ntosser.log\ndaily.ans\nmonthly.ans\n");
         std::string log = kExampleLog;
         // Removes the carriage returns one at a time until find meets none, which leaves the same
         // log with LF line ends.
         for (std::size_t at; (at = log.find('\r')) != std::string::npos;) log.erase(at, 1);
         s.dir_.write("tosser.log", log);
       },
       {}},
      {"a torva.cfg line past 80 columns",
       [](DriverScene& s) {
         // "tosser.log" and 75 spaces take 85 columns, so the remark starts past column 80 and is
         // dropped. The path itself ends in column 10, and the run goes on normally.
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
      {"echo.lst with a byte-order mark and a tag with a space",
       [](DriverScene& s) {
         s.dir_.write("echo.lst", "\xEF\xBB\xBF" + crlf({"NET.DEV        Network",
                                                         "NET DEV        Network, mistyped"}));
       },
       {"echo.lst: starts with a UTF-8 byte-order mark; save it as plain text",
        "echo.lst: line 2: the tag \"NET DEV\" has a space in it, so no log line can match it: "
        "the tag is columns 1 to 15 and the description starts in column 16"}},
      {"echo.lst with LF line ends, read line by line",
       [](DriverScene& s) {
         std::string list;
         for (const char* area : {"NET.DEV", "LOCAL.CHAT", "SYSOP.TALK", "FILE.ECHO", "ADS"}) {
           // Pads the tag to 15 columns so that the description starts in column 16. A tag longer
           // than 15 characters would make the unsigned subtraction wrap; the longest here has 10.
           list += std::string(area) + std::string(15 - std::strlen(area), ' ') + "Echo area " +
                   area + "\n";
         }
         s.dir_.write("echo.lst", list);
       },
       {}},
      {"torva.cfg with LF line ends and a long line after them",
       [](DriverScene& s) {
         // One line gives two warnings: it passes the 80 columns of a record, and as the board
         // line it also passes the panel's 34 characters.
         s.dir_.write("torva.cfg",
                      "Y\n\ntosser.log\ndaily.ans\nmonthly.ans\n" + std::string(450, 'x') + "\r\n");
       },
       {"torva.cfg: line 6: the line is longer than 80 columns; what it holds past them is "
        "ignored",
        "torva.cfg: line 6: the board line is longer than 34 characters; the panel shows \"" +
            std::string(34, 'x') + "\""}},
      {"torva.cfg with a byte-order mark",
       [&](DriverScene& s) { s.dir_.write("torva.cfg", "\xEF\xBB\xBF" + fiveLines); },
       {"torva.cfg: starts with a UTF-8 byte-order mark; save it as plain text"}},
      {"a board line past 34 characters",
       [&](DriverScene& s) {
         // The text has 37 characters. The first 34 end in the space after "Name", and the warning
         // shows the line without that trailing space.
         s.dir_.write("torva.cfg", fiveLines + crlf({"The Board With A Rather Long Name Too"}));
       },
       {"torva.cfg: line 6: the board line is longer than 34 characters; the panel shows \"The "
        "Board With A Rather Long Name\""}},
      {"a path with a space in it",
       [](DriverScene& s) {
         // The path ends at the first space. What follows would normally be a remark, but here it
         // looks like the rest of a path, hence the warning.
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
    // Keeps the warning lines only, without their 16-character prefix "torva: warning: ". The
    // vectors are then compared whole, so a missing, extra or misplaced warning fails the case.
    for (std::string line; std::getline(errors, line);) {
      if (line.starts_with("torva: warning: ")) warned.push_back(line.substr(16));
    }
    EXPECT_EQ(warned, c.warnings);
  }
}

// The daily bulletin may be opened for writing only after the log has been opened; the other order
// would empty yesterday's bulletin and then fail.
TEST_F(RunDriverTest, MissingLogLeavesTheDailyBulletinUntouched) {
  std::filesystem::remove(dir_.file("tosser.log"));
  dir_.write("daily.ans", "yesterday's bulletin");
  EXPECT_EQ(run(), 32);
  EXPECT_EQ(file("daily.ans"), "yesterday's bulletin");
}

// The directory "no" does not exist, so the run fails at the monthly bulletin with 009. By then
// the daily one has been written and closed, and it stays valid with its 15 lines.
TEST_F(RunDriverTest, FailedMonthlyLeavesTheDailyComplete) {
  writeConfig("Y", "tosser.log", "daily.ans", "no/monthly.ans");
  EXPECT_EQ(run(), 32);
  EXPECT_EQ(out_.str(), runErrorMessage(error::kNoDirectory));
  EXPECT_EQ(test::linesOf(file("daily.ans")).size(), 15u);
}

TEST_F(RunDriverTest, LockedBulletinIsRefusedAndLeftIntact) {
  dir_.write("daily.ans", "being shown to a caller");
  {
    // Holds the bulletin as another program showing it would. The inner block ends the hold before
    // the file is read back below.
    const test::FileHolder holder(dir_.file("daily.ans"));
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(run(), 32);
  }
  EXPECT_EQ(out_.str(), runErrorMessage(error::kAccessDenied));
  EXPECT_EQ(file("daily.ans"), "being shown to a caller");
}

// Compares the bulletin byte for byte with a stored one. Only NET.DEV is listed here, so the log's
// LOCAL.CHAT lines belong to an area that echo.lst does not name.
TEST_F(RunDriverTest, ExampleDayMatchesTheGoldenBulletin) {
  dir_.write("echo.lst", crlf({"NET.DEV        Network development"}));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file("daily.ans"), test::golden("daily_example.ans"));
}

// Memory that runs out in any step ends the run with 024, as every failure
// ends it: the message on standard output and a line saying why.
TEST(RunDriverMemoryTest, MemoryExhaustedIsError024) {
  // Throws from the request for today's date, a step that needs no large input to fail, which
  // makes running out of memory repeatable.
  struct ExhaustedClock : Clock {
    CalendarDate today() const override { throw std::bad_alloc(); }
  };
  DriverScene scene;
  // This test calls the rig directly to pass its own clock, so it has to enter the scene's
  // directory itself, as DriverScene::run does otherwise.
  test::CurrentDirectory here(scene.dir_.path());
  const ExhaustedClock clock;
  EXPECT_EQ(scene.rig_.run(clock), 32);
  EXPECT_EQ(scene.out_.str(), runErrorMessage(error::kOtherFailure));
  EXPECT_EQ(scene.errors_.str(), "torva: out of memory (run time error 024)\n");
  EXPECT_FALSE(scene.exists("daily.ans"));
}

// The bytes that a file must hold for its record to read back as `record`:
// the bytes that the reading rules act on (NUL, TAB, LF, CR, Ctrl-Z) each
// made data by a NUL before it.
std::string asData(std::string_view record) {
  // For example "A", CR, "Z" becomes "A", NUL, CR, "Z", and a NUL in the record becomes two.
  // Without this the reader would act on the byte, and the hostile text would never reach the
  // messages under test.
  std::string bytes;
  for (const char c : record) {
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '\x1a') bytes += '\0';
    bytes += c;
  }
  return bytes;
}

// Whether `text`, written to a terminal of `encoding`, holds nothing that the
// terminal could take for a control but the line ends: for an unknown
// encoding only printable ASCII, for UTF-8 valid UTF-8 without C0 or C1
// controls.
bool safeOnTerminal(std::string_view text, TextEncoding encoding) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte < 0x80) continue;
    // A byte from 0x80 up counts as a possible control unless the terminal reads UTF-8: in a
    // one-byte encoding 0x9B, for one, is the C1 control CSI.
    if (encoding != TextEncoding::kUtf8) return false;
    std::string ignored;
    // The next character, by the length its lead byte gives.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    // A stray continuation byte, such as 0x85 alone, is given the length 2 and then fails as not
    // being UTF-8.
    const std::string_view character = text.substr(i, length);
    // The size is tested first, so a character cut off at the end of the text is refused before
    // its second byte is looked at. C1 controls are valid UTF-8, C2 80 to C2 9F, and need the test
    // of their own. A valid character that has no CP437 glyph passes.
    if (character.size() != length || cp437FromUtf8(character, ignored) == Utf8Reading::kNotUtf8 ||
        (byte == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0)) {
      return false;
    }
    // Steps over the bytes after the first; the loop's own ++i adds the last step.
    i += length - 1;
  }
  return true;
}

// Hostile bytes in every place a message or the --check report takes from a
// file: a tag with a space, a tag listed twice, a board line too long, the
// word after a path's space, the tosser log's path in the error line. Each
// reaches standard error and the report quoted, never raw.
TEST(RunDriverQuotingTest, FileBytesReachTheTerminalOnlyQuoted) {
  // Each piece of bytes is put into the tags, the board line, the text after a path and the log's
  // path at once, and is tried on a terminal of unknown encoding and on a UTF-8 one.
  const struct {
    const char* name;
    std::string bytes;
  } hostile[] = {
      {"OSC 2 sets the title", "\x1b]2;pwn\x07"},
      {"OSC 52 writes the clipboard", "\x1b]52;c;SGk=\x07"},
      {"C1 CSI",
       "\x9b"
       "2J"},
      {"C1 NEL", "\x85"},
      {"NUL", std::string(1, '\0')},
      {"DEL", "\x7f"},
      {"CR", "\r"},
      {"UTF-8 u umlaut", "\xc3\xbc"},
      {"CP437 u umlaut", "\x81"},
  };
  for (const auto& h : hostile) {
    for (const TextEncoding encoding : {TextEncoding::kUnknown, TextEncoding::kUtf8}) {
      SCOPED_TRACE(std::string(h.name) + (encoding == TextEncoding::kUtf8 ? ", UTF-8" : ""));
      const std::string piece = "A" + h.bytes + "Z";
      const std::string spaced = "A" + h.bytes + " Z";
      const std::string board = piece + std::string(40, 'b');
      // A path ends at a NUL.
      const std::string logPath = piece.substr(0, piece.find('\0'));
      const auto scene = [&](DriverScene& s) {
        s.encoding_ = encoding;
        s.dir_.write("echo.lst",
                     asData(spaced) + "\r\n" + asData(piece) + "\r\n" + asData(piece) + "\r\n");
        s.dir_.write("torva.cfg",
                     crlf({"Y", "", asData(logPath), "daily.ans " + asData(piece) + "/x",
                           "monthly.ans", asData(board)}));
      };
      const auto q = [&](std::string_view bytes) { return quoted(bytes, encoding); };
      std::string shownBoard = board.substr(0, 34);
      // The board line is turned from UTF-8 into CP437 before it is cut to 34 characters. "A", the
      // two bytes of the u umlaut and "Z" become three characters, so 31 of the b's are shown;
      // cutting the raw bytes first would leave 30.
      cp437FromUtf8(std::string(board), shownBoard);
      shownBoard = shownBoard.substr(0, 34);
      const std::string expected[] = {
          "echo.lst: line 1: the tag \"" + q(spaced) + "\" has a space in it",
          "echo.lst: line 3: the tag " + q(piece) + " is listed on line 2 already",
          "torva.cfg: line 6: the board line is longer than 34 characters; the panel shows \"" +
              q(std::string(trimmedRight(shownBoard))) + "\"",
          "the path ends at the space after \"daily.ans\"; \"" + q(piece + "/x") + "\" after it",
          "torva: cannot open the tosser log " + q(logPath) + ": ",
      };

      DriverScene run;
      scene(run);
      // The log was never written under its hostile name, so the run ends at opening it, after the
      // warnings about the other files have been gathered.
      EXPECT_EQ(run.run(), 32);
      const std::string errors = run.errors_.str();
      EXPECT_TRUE(safeOnTerminal(errors, encoding)) << errors;
      for (const std::string& message : expected) {
        EXPECT_NE(errors.find(message), std::string::npos) << message << "\n" << errors;
      }

      DriverScene check;
      scene(check);
      EXPECT_EQ(check.check(), 32);
      // The log is missing, or its name is not one this system takes (004).
      std::string report = check.out_.str();
      // Which number ends the check depends on the system, so the last three characters of the
      // message are left off, and the rest is enough to find where the report stops.
      const std::string withoutNumber = runErrorMessage(0).substr(0, runErrorMessage(0).size() - 3);
      const std::size_t message = report.rfind(withoutNumber);
      ASSERT_NE(message, std::string::npos) << report;
      // Cuts the final message away, so that the terminal test looks at the report proper.
      report.resize(message);
      EXPECT_TRUE(safeOnTerminal(report, encoding)) << report;
      EXPECT_TRUE(safeOnTerminal(check.errors_.str(), encoding)) << check.errors_.str();
      // The report shows the board line as the panel does, its control bytes
      // as spaces.
      std::string panelBoard = shownBoard;
      // The panel puts a space in place of a control byte, so the expected row does the same
      // before it is quoted; bytes from 0x80 up stay as they are.
      for (char& c : panelBoard) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      }
      for (const std::string& shown : {"     2  " + q(spaced), "  tosser log        " + q(logPath),
                                       "  board line        " + q(panelBoard)}) {
        EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
      }
    }
  }
}

// --check with an input it cannot read still reports all the others let it
// read, shows the reason in the place of what is missing, and ends as the
// run would end, with the error the run would meet first.
TEST(RunDriverCheckTest, FailingInputStillGivesTheReportThenTheFailure) {
  // Each case lists parts of the report that do not depend on the missing input, next to the "not
  // read" lines. With echo.lst gone no area is listed, so the log's whole traffic, 123 today and
  // 1234 this month, falls to slot 50.
  const struct {
    const char* name;
    std::function<void(DriverScene&)> arrange;
    int number;
    std::vector<std::string> shown;
    std::string explanation;  // the start of the standard-error line
  } cases[] = {
      {"echo.lst missing",
       [](DriverScene& s) { s.remove("echo.lst"); },
       error::kFileNotFound,
       {"Echo areas (echo.lst), today and this month\n", "  not read: cannot open echo.lst: ",
        "  tosser log        tosser.log\n", "    50  (not listed)            123        1234",
        "  messages received         123   last at 23:15:02\n", "  daily    can be written\n"},
       "torva: cannot open echo.lst: "},
      {"torva.cfg missing",
       [](DriverScene& s) { s.remove("torva.cfg"); },
       error::kFileNotFound,
       {"Settings (torva.cfg)\n  not read: cannot open torva.cfg: ", "     2  NET.DEV\n",
        "  not read: torva.cfg, which names the tosser log, could not be read\n",
        "  not tried: torva.cfg, which names them, could not be read\n"},
       "torva: cannot open torva.cfg: "},
      {"torva.cfg of three lines",
       [](DriverScene& s) {
         s.dir_.write("torva.cfg", crlf({"Y", "", "tosser.log"}));
       },
       error::kReadAfterEnd,
       {"Settings (torva.cfg)\n  not read: torva.cfg ends before line 4: ", "     2  NET.DEV\n"},
       "torva: torva.cfg ends before line 4: "},
      {"tosser log missing",
       [](DriverScene& s) { s.remove("tosser.log"); },
       error::kFileNotFound,
       {"  daily bulletin    daily.ans\n", "  slot  tag\n     2  NET.DEV\n",
        "Today,  5 Jan 1995\n  not read: cannot open the tosser log tosser.log: ",
        "  monthly  can be written\n"},
       "torva: cannot open the tosser log tosser.log: "},
      {"echo.lst and the log missing",
       [](DriverScene& s) {
         // Two inputs fail: the report gives both reasons, but the exit message is the one for
         // echo.lst, which a run opens first.
         s.remove("echo.lst");
         s.remove("tosser.log");
       },
       error::kFileNotFound,
       {"  not read: cannot open echo.lst: ", "  not read: cannot open the tosser log "},
       "torva: cannot open echo.lst: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    c.arrange(s);
    EXPECT_EQ(s.check(), 32);
    const std::string report = s.out_.str();
    EXPECT_TRUE(report.starts_with("TORVA check: nothing was written.\n")) << report;
    // The report closes with a section that says "none", and the error message follows it directly
    // on standard output.
    EXPECT_TRUE(report.ends_with("\n  none\n" + runErrorMessage(c.number))) << report;
    for (const std::string& shown : c.shown) {
      EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
    }
    EXPECT_TRUE(s.errors_.str().starts_with(c.explanation)) << s.errors_.str();
    EXPECT_FALSE(s.exists("daily.ans"));
    EXPECT_FALSE(s.exists("monthly.ans"));
  }
}

// The report says what a slot is, and marks where the monthly bulletin's
// page breaks fall: before the rows of echo.lst lines 14, 34 and 44, blank
// lines counting, with viewer codes Y only.
TEST(RunDriverCheckTest, ShowsWhereTheMonthlyPageBreaksFall) {
  // Builds an echo.lst of `count` lines with line `blank` left empty; lines are counted from 1, so
  // 0 leaves none empty.
  const auto areas = [](int count, int blank) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(i == blank ? "" : "AREA." + std::to_string(i));
    std::string list;
    for (const std::string& line : lines) list += line + "\r\n";
    return list;
  };
  const std::string kBreak = "        -- page break (@9) in the monthly bulletin --\n";
  const struct {
    const char* name;
    std::string codes;
    std::string list;
    std::string here;
    std::vector<std::string> breaksBefore;  // the rows a break comes before
  } cases[] = {
      {"13 areas", "Y", areas(13, 0), "none", {}},
      {"14 areas", "Y", areas(14, 0), "before line 14", {"    15  AREA.14 "}},
      {"44 areas",
       "Y",
       areas(44, 0),
       "before lines 14, 34 and 44",
       {"    15  AREA.14 ", "    35  AREA.34 ", "    45  AREA.44 "}},
      {"line 14 blank", "Y", areas(40, 14), "before line 34", {"    35  AREA.34 "}},
      {"lower-case y", "y", areas(40, 0), "none, as the viewer codes are not Y", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene s;
    s.dir_.write("echo.lst", c.list);
    s.writeConfig(c.codes, "tosser.log", "daily.ans", "monthly.ans");
    EXPECT_EQ(s.check(), 0);
    const std::string report = s.out_.str();
    EXPECT_NE(report.find("  (a slot is an area's place in the tally: line n of echo.lst is slot "
                          "n+1, and slot 50\n"),
              std::string::npos);
    EXPECT_NE(report.find("\n  page breaks here: " + c.here + "\n"), std::string::npos) << report;
    std::size_t breaks = 0;
    // Goes on from one past the last match, so each break is counted once. The exact count makes
    // sure that there are no breaks besides those the rows below account for.
    for (std::size_t at = report.find(kBreak); at != std::string::npos;
         at = report.find(kBreak, at + 1)) {
      ++breaks;
    }
    EXPECT_EQ(breaks, c.breaksBefore.size()) << report;
    for (const std::string& row : c.breaksBefore) {
      // The break line and the row are searched for as one string, so the break has to stand
      // directly above that row.
      EXPECT_NE(report.find(kBreak + row), std::string::npos) << row << "\n" << report;
    }
  }
}

// The log's own name in the messages that name it: the warning about an odd
// count and the 141 of a daily bulletin that is the log.
TEST(RunDriverQuotingTest, TheLogsNameReachesTheTerminalOnlyQuoted) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows file name holds no control byte";
#endif
  // The second name is written as two literals because a hexadecimal escape takes as many hex
  // digits as follow it, and the "2" would otherwise become part of it.
  for (const std::string& name : {std::string("A\x1b]2;pwn\x07Z"),
                                  std::string("A\x9b"
                                              "2JZ"),
                                  std::string("A\rZ\x81")}) {
    for (const TextEncoding encoding : {TextEncoding::kUnknown, TextEncoding::kUtf8}) {
      // The trace shows the name quoted for an unknown encoding, so a failing test does not send
      // the raw control bytes to the terminal either.
      SCOPED_TRACE(quoted(name, TextEncoding::kUnknown) +
                   (encoding == TextEncoding::kUtf8 ? ", UTF-8" : ""));
      DriverScene s;
      s.encoding_ = encoding;
      s.dir_.write(name, kExampleLog + crlf({": 05 Jan 23:20:00         NET.DEV         "
                                             "Toss=12    Sent=0000"}));
      // The same name for the log and the daily bulletin makes the run end with the refusal to
      // write over the log, the second message that holds the name.
      s.writeConfig("Y", asData(name), asData(name), "monthly.ans");
      EXPECT_EQ(s.run(), 32);
      const std::string errors = s.errors_.str();
      EXPECT_TRUE(safeOnTerminal(errors, encoding)) << errors;
      const std::string shown = quoted(name, encoding);
      // The warning is expected at the very start of standard error, ahead of the error that ended
      // the run.
      EXPECT_TRUE(errors.starts_with("torva: warning: " + shown + ": line 6: a count is not four"))
          << errors;
      EXPECT_NE(errors.find("torva: cannot create the daily bulletin " + shown + ": "),
                std::string::npos)
          << errors;
    }
  }
}

}  // namespace
}  // namespace torva
