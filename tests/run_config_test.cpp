#include "run/run_config.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

class RunConfigTest : public ::testing::Test {
 protected:
  RunConfig read(std::string_view contents) {
    dir_.write("torva.cfg", contents);
    test::CurrentDirectory here(dir_.path());
    input_.pairWith(bulletin_);
    return readConfiguration(input_, bulletin_);
  }

  test::TempDir dir_;
  RecordFile input_{80};
  RecordFile bulletin_{135};
};

TEST_F(RunConfigTest, TakesTheFixedPositionsOfFiveLines) {
  const RunConfig config = read(crlf({"yes please", "anything at all", "tosser.log  the log",
                                      "daily.ans", "monthly.ans", "a sixth line"}));
  EXPECT_EQ(config.viewerCodes, 'y');
  EXPECT_EQ(RecordFile::pathOf(config.logPath), "tosser.log");
  EXPECT_EQ(RecordFile::pathOf(input_.name()), "tosser.log");
  EXPECT_EQ(RecordFile::pathOf(bulletin_.name()), "daily.ans");
  EXPECT_EQ(RecordFile::pathOf(config.monthlyPath), "monthly.ans");
  EXPECT_EQ(input_.openMode(), RecordFile::OpenMode::kClosed);
}

TEST_F(RunConfigTest, SwitchIsTheFirstCharacterExactly) {
  EXPECT_EQ(read(crlf({"", "", "l", "d", "m"})).viewerCodes, ' ');
  EXPECT_EQ(read(crlf({" Y", "", "l", "d", "m"})).viewerCodes, ' ');
  EXPECT_EQ(read(crlf({"Y", "", "l", "d", "m"})).viewerCodes, 'Y');
  EXPECT_EQ(read(crlf({"n", "", "l", "d", "m"})).viewerCodes, 'n');
}

TEST_F(RunConfigTest, PathsAreCutAtThirtyFiveCharacters) {
  const std::string longPath(40, 'p');
  const RunConfig config = read(crlf({"Y", "", longPath, "d", "m"}));
  EXPECT_EQ(RecordFile::pathOf(config.logPath), std::string(35, 'p'));
}

TEST_F(RunConfigTest, FourLinesLeaveTheMonthlyPathBlank) {
  EXPECT_TRUE(read(crlf({"Y", "", "l", "d"})).monthlyPath.isBlank());
}

TEST_F(RunConfigTest, ThreeLinesAreError146) {
  try {
    read(crlf({"Y", "", "l"}));
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), error::kReadAfterEnd);
  }
}

TEST_F(RunConfigTest, LfOnlyLinesReadAsOneLongLine) {
  // The values then come from the wrong places: line 3 is not "log".
  const RunConfig config = read("Y\n\nlog\ndaily\nmonthly\n" + std::string(400, 'z') + "\r\n");
  EXPECT_EQ(config.viewerCodes, 'Y');
  EXPECT_NE(RecordFile::pathOf(config.logPath), "log");
}

}  // namespace
}  // namespace torva
