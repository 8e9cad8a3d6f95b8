// The program as the tosser's batch file runs it: a whole process with its
// standard output going to a pipe, so that the panel comes out as plain lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "bulletin_test_support.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

const std::string kPlainPanel = [] {
  std::string panel;
  for (const char* line :
       {"KVB Development -- TORVA V1.00", "From The Thornvale BBS",
        "FidoNet 1:234/567 - ThornNet 9:1/1", "Echo/Net mail report for  5 Jan 1995"}) {
    panel += line;
    panel += test::plainLineEnd();
  }
  return panel;
}();

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    dir_.write("echo.lst", crlf({"NET.DEV        Network development"}));
    dir_.write("torva.cfg",
               crlf({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans"}));
    dir_.write("tosser.log",
               crlf({": 03 Jan 10:00:00         NET.DEV         Toss=1111  Sent=0522  Dupe=0010",
                     "! 02 Jan 11:00:00 bad packet",
                     ": 05 Jan 23:14:40         NET.DEV         Toss=0000  Sent=0045  Dupe=0002",
                     ": 05 Jan 23:15:02         LOCAL.CHAT      Toss=0123  Sent=0000  Dupe=0000",
                     ": 05 Dec 23:59:59         LOCAL.CHAT      Toss=0999  Sent=0999  Dupe=0999"}));
  }

  // Runs the program on 5 January 1995; whatever happens, the three input
  // files must come out of the run as they went in.
  test::ProcessResult run(unsigned openFileLimit = 0) {
    const std::string before = inputs();
    test::ProcessResult result =
        test::runProcess({TORVA_FIXED_DATE_BINARY, "1995-01-05"}, dir_.path(), openFileLimit);
    EXPECT_EQ(inputs(), before) << "an input file was changed";
    return result;
  }

  std::string inputs() const {
    std::string bytes;
    for (const char* name : {"echo.lst", "torva.cfg", "tosser.log"}) {
      bytes += std::filesystem::exists(dir_.file(name)) ? test::readFile(dir_.file(name)) : "-";
      bytes += '|';
    }
    return bytes;
  }

  void writeConfig(std::string_view daily) {
    dir_.write("torva.cfg", crlf({"Y", "TORVA settings", "tosser.log", daily, "monthly.ans"}));
  }

  test::TempDir dir_;
};

TEST_F(ProcessTest, NormalRunExitsZeroWithThePanelAsPlainLines) {
  const test::ProcessResult result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, kPlainPanel);
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));
  EXPECT_NE(test::readFile(dir_.file("monthly.ans")).find("NET.DEV"), std::string::npos);
}

TEST_F(ProcessTest, FailureAfterThePanelEndsWithTheMessageAndStatus32) {
  std::filesystem::remove(dir_.file("tosser.log"));
  const test::ProcessResult result = run();
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(13));
}

TEST_F(ProcessTest, FailureBeforeThePanelWritesOnlyTheMessage) {
  std::filesystem::remove(dir_.file("echo.lst"));
  const test::ProcessResult result = run();
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, "\r\nRun time error number: 013");
}

TEST_F(ProcessTest, FaultsEndWithTheirNumberAndLeaveTheInputs) {
  const struct {
    const char* name;
    std::string dailyPath;
    int number;
  } cases[] = {
      {"daily bulletin on a full disk", test::fullDevice(), 7},
      {"daily bulletin onto a directory", ".", 65},
      {"daily bulletin in a missing directory", "missing/daily.ans", 9},
      {"daily bulletin is the log", "tosser.log", 141},
      {"daily bulletin is the log by another name", "./tosser.log", 141},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dailyPath.empty()) continue;  // no such device on this system
    writeConfig(c.dailyPath);
    const test::ProcessResult result = run();
    EXPECT_EQ(result.exitStatus, 32);
    EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(c.number));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("monthly.ans")));
  }
}

TEST_F(ProcessTest, TooManyOpenFilesIsError014) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors the limit leaves none for";
#endif
  if (test::runsUnderEmulator()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  if (!test::OpenFileLimit::supported()) GTEST_SKIP() << "this system sets no such limit";
  // Room for one file besides the standard three: enough for the log, not
  // for the bulletin beside it.
  const test::ProcessResult result = run(/*openFileLimit=*/4);
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(14));
}

TEST_F(ProcessTest, BulletinLockedByAnotherRunIsLeftIntact) {
  dir_.write("daily.ans", "the bulletin a caller is reading");
  test::ProcessResult result;
  {
    const test::FileHolder holder(dir_.file("daily.ans"));
    ASSERT_TRUE(holder.held());
    result = run();
  }
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(65));
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), "the bulletin a caller is reading");
}

TEST_F(ProcessTest, ShippedProgramRunsOnTodaysDate) {
  const std::string before = inputs();
  const test::ProcessResult result = test::runProcess({TORVA_BINARY}, dir_.path());
  EXPECT_EQ(inputs(), before);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.output.rfind("KVB Development -- TORVA V1.00" + std::string(test::plainLineEnd()), 0),
      0u);
  EXPECT_EQ(test::linesOf(test::readFile(dir_.file("daily.ans"))).size(), 15u);
  EXPECT_GE(test::linesOf(test::readFile(dir_.file("monthly.ans"))).size(), 11u);
}

}  // namespace
}  // namespace torva
