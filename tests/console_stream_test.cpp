// The program's own standard output and standard error redirected into the
// files of its run, as a batch file's slip makes them (torva > daily.ans,
// torva >> tosser.log): the run ends with 141 before it writes anything to
// either stream, and writes its message only where it harms no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "bulletin_test_support.h"
#include "test_support.h"

namespace torva {
namespace {

class ConsoleStreamTest : public ::testing::Test {
 protected:
  ConsoleStreamTest() { test::writeSmallBoard(dir_); }

  test::ProcessResult run(const test::ProcessOptions& options) {
    return test::runProcess({TORVA_FIXED_DATE_BINARY, "1995-01-05"}, dir_.path(), options);
  }

  std::string file(const std::string& name) const {
    return std::filesystem::exists(dir_.file(name)) ? test::readFile(dir_.file(name)) : "-";
  }

  test::TempDir dir_;
};

TEST_F(ConsoleStreamTest, AStreamIntoARunFileEndsWith141AndWritesNothingThere) {
  const std::string lineEnd(test::plainLineEnd());
  const struct {
    const char* name;
    test::ProcessOptions options;
    std::string intoFile;  // the file the stream goes into
    std::string explanation;
  } cases[] = {
      {"torva > daily.ans",
       {.outputFile = "daily.ans"},
       "daily.ans",
       "torva: standard output goes into the daily bulletin daily.ans: TORVA writes that file "
       "itself; send standard output elsewhere (run time error 141)"},
      {"torva 2> monthly.ans", {.errorFile = "monthly.ans"}, "monthly.ans", ""},
      {"torva >> tosser.log",
       {.outputFile = "tosser.log", .appendToFiles = true},
       "tosser.log",
       "torva: standard output goes into the tosser log tosser.log: TORVA reads that file and "
       "never writes it; send standard output elsewhere (run time error 141)"},
      {"torva 2>> torva.cfg", {.errorFile = "torva.cfg", .appendToFiles = true}, "torva.cfg", ""},
      {"torva >> echo.lst",
       {.outputFile = "echo.lst", .appendToFiles = true},
       "echo.lst",
       "torva: standard output goes into echo.lst: TORVA reads that file and never writes it; "
       "send standard output elsewhere (run time error 141)"},
      {"torva > daily.ans 2>&1",
       {.errorsWithOutput = true, .outputFile = "daily.ans"},
       "daily.ans",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.file("daily.ans"));
    std::filesystem::remove(dir_.file("monthly.ans"));
    const std::string before = file(c.intoFile);
    const test::ProcessResult result = run(c.options);
    EXPECT_EQ(result.exitStatus, 32);
    // A bulletin the shell emptied stays empty; an input keeps its bytes.
    EXPECT_EQ(file(c.intoFile), c.options.appendToFiles ? before : "");
    const bool outputFree = c.options.outputFile.empty();
    const bool errorsFree = c.options.errorFile.empty() && !c.options.errorsWithOutput;
    EXPECT_EQ(result.output, outputFree ? runErrorMessage(error::kAlreadyOpen) : "");
    EXPECT_EQ(result.errors, errorsFree ? c.explanation + lineEnd : "");
    if (c.intoFile != "daily.ans") {
      EXPECT_EQ(file("daily.ans"), "-");
    }
    if (c.intoFile != "monthly.ans") {
      EXPECT_EQ(file("monthly.ans"), "-");
    }
  }
}

// The null device and a file of nobody's (a cron job's own log) take the
// panel as always.
TEST_F(ConsoleStreamTest, NullDeviceAndOtherFilesAreFine) {
  const test::ProcessResult nowhere = run({.outputFile = test::nullDevice()});
  EXPECT_EQ(nowhere.exitStatus, 0);
  EXPECT_EQ(nowhere.errors, "");
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));

  const test::ProcessResult logged = run({.errorsWithOutput = true, .outputFile = "cron.log"});
  EXPECT_EQ(logged.exitStatus, 0);
  EXPECT_TRUE(file("cron.log").starts_with("KVB Development -- TORVA V1.00")) << file("cron.log");
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));
}

}  // namespace
}  // namespace torva
