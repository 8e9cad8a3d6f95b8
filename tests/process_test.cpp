// The program as the tosser's batch file runs it: a whole process with its
// standard output going to a pipe, so that the panel comes out as plain lines.
// The run's faults and their numbers are tested on the driver; here are what
// only a process shows: its exit status and standard streams, the limits the
// system sets on it, a lock held by another process.
#include <gtest/gtest.h>

#include <cstdlib>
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
  ProcessTest() { test::writeSmallBoard(dir_); }

  // Runs the program on 5 January 1995; whatever happens, the three input
  // files must come out of the run as they went in.
  test::ProcessResult run(test::ProcessOptions options = {},
                          std::vector<std::string> arguments = {}) {
    const std::string before = inputs();
    std::vector<std::string> argv = {TORVA_FIXED_DATE_BINARY, "1995-01-05"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test::ProcessResult result = test::runProcess(argv, dir_.path(), options);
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
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));
  EXPECT_NE(test::readFile(dir_.file("monthly.ans")).find("NET.DEV"), std::string::npos);
}

TEST_F(ProcessTest, FailureAfterThePanelEndsWithTheMessageAndStatus32) {
  std::filesystem::remove(dir_.file("tosser.log"));
  const test::ProcessResult result = run();
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(error::kFileNotFound));
}

TEST_F(ProcessTest, FailureBeforeThePanelWritesOnlyTheMessage) {
  std::filesystem::remove(dir_.file("echo.lst"));
  const test::ProcessResult result = run();
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, "\r\nRun time error number: 013");
  // A line of its own on standard error says what failed and why.
  const std::string lineEnd(test::plainLineEnd());
  EXPECT_TRUE(result.errors.starts_with("torva: cannot open echo.lst: ")) << result.errors;
  EXPECT_TRUE(result.errors.ends_with("; TORVA reads it from the current directory, " +
                                      dir_.path().string() + " (run time error 013)" + lineEnd))
      << result.errors;
  EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1);
}

// Standard error going where standard output goes (torva >>cron.log 2>&1):
// the explanation starts on a line of its own after the message.
TEST_F(ProcessTest, ExplanationStartsOnItsOwnLineAfterTheMessage) {
  std::filesystem::remove(dir_.file("tosser.log"));
  const test::ProcessResult result = run({.errorsWithOutput = true});
  EXPECT_EQ(result.exitStatus, 32);
  const std::string lineEnd(test::plainLineEnd());
  const std::string expected = kPlainPanel + runErrorMessage(error::kFileNotFound) + lineEnd +
                               "torva: cannot open the tosser log tosser.log: ";
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
  EXPECT_TRUE(result.output.ends_with(" (run time error 013)" + lineEnd));
}

TEST_F(ProcessTest, OptionsReadAndWriteNothing) {
  const std::string lineEnd(test::plainLineEnd());
  const std::string usage = "usage: torva [--quiet | --check | --help | --version]" + lineEnd;
  for (const char* help : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(help);
    const test::ProcessResult result = run({}, {help});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.starts_with(usage));
    EXPECT_NE(result.output.find("man torva"), std::string::npos);
    EXPECT_EQ(result.errors, "");
  }
  const test::ProcessResult version = run({}, {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "torva " TORVA_VERSION + lineEnd);

  // Each wrong use is named, before the usage line.
  const struct {
    std::vector<std::string> arguments;
    const char* problem;
  } wrongs[] = {
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"daily.ans"},
       "unknown argument \"daily.ans\" (TORVA takes no file name: torva.cfg "
       "names its files)"},
      {{"--check", "--bogus"}, "unknown argument \"--bogus\""},
      {{"--check", "--help"}, "--check and --help do not go together: give one option at most"},
      {{"--check", "--version"},
       "--check and --version do not go together: give one option at most"},
      {{"--version", "-h", "--check"},
       "--version and -h do not go together: give one option at most"},
      {{"--quiet", "--check"},
       "--check shows no panel for --quiet to drop: give one option at most"},
      {{"--check", "--check"}, "--check is given twice"},
  };
  for (const auto& wrong : wrongs) {
    SCOPED_TRACE(wrong.problem);
    const test::ProcessResult result = run({}, wrong.arguments);
    EXPECT_EQ(result.exitStatus, 32);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "torva: " + std::string(wrong.problem) + "; " + usage);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("daily.ans")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("monthly.ans")));
}

// A quiet run, as cron starts it, writes nothing to standard output but the
// message of a failure; warnings and explanations stay on standard error.
TEST_F(ProcessTest, QuietRunDropsOnlyThePanel) {
  ASSERT_EQ(run().exitStatus, 0);
  const std::string monthly = test::readFile(dir_.file("monthly.ans"));
  std::filesystem::remove(dir_.file("daily.ans"));
  std::filesystem::remove(dir_.file("monthly.ans"));
  const test::ProcessResult quiet = run({}, {"--quiet"});
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));
  EXPECT_EQ(test::readFile(dir_.file("monthly.ans")), monthly);

  std::filesystem::remove(dir_.file("tosser.log"));
  const test::ProcessResult failed = run({}, {"--quiet"});
  EXPECT_EQ(failed.exitStatus, 32);
  EXPECT_EQ(failed.output, runErrorMessage(error::kFileNotFound));
  EXPECT_TRUE(failed.errors.starts_with("torva: cannot open the tosser log tosser.log: "))
      << failed.errors;
}

// A relative log path names a file of the current directory: the
// explanation says which one that was.
TEST_F(ProcessTest, MissingRelativeLogSaysWhereItWasLookedFor) {
  const std::string lineEnd(test::plainLineEnd());
  const std::string here = "; the path is relative, looked for in " + dir_.path().string();
  for (const char* log : {"tosser.log", "logs/tosser.log"}) {
    SCOPED_TRACE(log);
    std::filesystem::remove(dir_.file("tosser.log"));
    dir_.write("torva.cfg", crlf({"Y", "TORVA settings", log, "daily.ans", "monthly.ans"}));
    const test::ProcessResult result = run();
    EXPECT_EQ(result.exitStatus, 32);
    EXPECT_TRUE(result.errors.ends_with(here + " (run time error " +
                                        (log[0] == 'l' ? "009" : "013") + ")" + lineEnd))
        << result.errors;
  }
}

TEST_F(ProcessTest, CheckReportsWhatARunWouldReadAndWritesNothing) {
  dir_.write("torva.cfg", crlf({"Y", "", "tosser.log", "daily.ans", "monthly.ans",
                                "The Lighthouse BBS", std::string(40, 'n')}));
  const test::ProcessResult result = run({}, {"--check"});
  EXPECT_EQ(result.exitStatus, 0);
  const std::string& report = result.output;
  for (const char* shown :
       {"daily bulletin    daily.ans", "board line        The Lighthouse BBS",
        "network line      nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "     2  NET.DEV",
        "Today,  5 Jan 1995", "  messages received         123   last at 23:15:02",
        "  messages received        1234", "  daily    can be written",
        "  torva.cfg: line 7: the network line is longer than 34 characters"}) {
    EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
  }
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("daily.ans")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("monthly.ans")));

  // A bulletin that a run could not write ends the check as the run would end.
  writeConfig("no/daily.ans");
  const test::ProcessResult failed = run({}, {"--check"});
  EXPECT_EQ(failed.exitStatus, 32);
  EXPECT_NE(failed.output.find("  daily    cannot be written: cannot create the daily bulletin "
                               "no/daily.ans: "),
            std::string::npos)
      << failed.output;
  EXPECT_TRUE(failed.output.ends_with(runErrorMessage(error::kNoDirectory)));
  EXPECT_TRUE(failed.errors.starts_with("torva: cannot create the daily bulletin no/daily.ans: "));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("monthly.ans")));
}

// The bytes of a file reach standard error quoted for the sysop's terminal:
// the CP437 characters in UTF-8 where the locale says UTF-8, escapes
// elsewhere, and never an escape sequence of the file's own.
TEST_F(ProcessTest, MessagesQuoteFileBytesForTheLocale) {
  dir_.write("echo.lst", crlf({"B\x81RO \x1b]2;x\x07    Office"}));
  const char* saved = std::getenv("LC_ALL");
  const std::string savedValue = saved == nullptr ? "" : saved;
  const auto warningWith = [&](const char* locale) {
    test::setEnvironmentVariable("LC_ALL", locale);
    const test::ProcessResult result = run();
    test::setEnvironmentVariable("LC_ALL", saved == nullptr ? nullptr : savedValue.c_str());
    EXPECT_EQ(result.exitStatus, 0);
    return result.errors;
  };
  const std::string lineEnd(test::plainLineEnd());
  EXPECT_EQ(warningWith("C"),
            "torva: warning: echo.lst: line 1: the tag \"B\\x81RO \\x1b]2;x\\x07\" "
            "has a space in it, so no log line can match it: the tag is columns "
            "1 to 15 and the description starts in column 16" +
                lineEnd);
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the console's code page tells the encoding, not the locale";
#endif
  const std::string utf8 = warningWith("C.UTF-8");
  if (utf8.find("\\x81") != std::string::npos) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  EXPECT_NE(utf8.find("the tag \"B\xc3\xbcRO \\x1b]2;x\\x07\" has a space"), std::string::npos)
      << utf8;
}

// Closed standard descriptors are not handed to the run's files, and a
// reader that went away does not end the run: the exit status stays 0.
TEST_F(ProcessTest, ClosedStandardDescriptorsAndAGonePipeChangeNothing) {
  const test::ProcessResult closed = run({.closeInputAndOutput = true});
  EXPECT_EQ(closed.exitStatus, 0);
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));
  EXPECT_EQ(test::readFile(dir_.file("monthly.ans")).find("KVB Development -- TORVA V1.00\r\n"),
            std::string::npos);

  std::filesystem::remove(dir_.file("daily.ans"));
  const test::ProcessResult gone = run({.outputReaderGone = true});
  EXPECT_EQ(gone.exitStatus, 0);
  EXPECT_EQ(test::readFile(dir_.file("daily.ans")), test::golden("daily_example.ans"));

  std::filesystem::remove(dir_.file("echo.lst"));
  EXPECT_EQ(run({.outputReaderGone = true}).exitStatus, 32);
}

TEST_F(ProcessTest, TooManyOpenFilesIsError014) {
  if (test::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizers' own checks need descriptors the limit leaves none for";
  }
  if (test::runsUnderEmulator()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  if (!test::OpenFileLimit::supported()) GTEST_SKIP() << "this system sets no such limit";
  // Room for one file besides the standard three: enough for the log, not
  // for the bulletin beside it.
  const test::ProcessResult result = run({.openFileLimit = 4});
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(error::kTooManyFiles));
}

// A size limit (ulimit -f) fails the write as a full disk does, instead of
// ending the process by its signal.
TEST_F(ProcessTest, FileSizeLimitIsAFullDisk) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows sets no limit on the size of a file";
#else
  const test::ProcessResult result = run({.fileSizeLimit = 300});
  EXPECT_EQ(result.exitStatus, 32);
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(error::kDiskFull));
  EXPECT_TRUE(
      result.errors.starts_with("torva: the disk is full writing the daily bulletin "
                                "daily.ans: "))
      << result.errors;
  EXPECT_NE(result.errors.find("(ulimit -f) (run time error 007)"), std::string::npos);
  EXPECT_LE(std::filesystem::file_size(dir_.file("daily.ans")), 300u);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("monthly.ans")));
#endif
}

// However little memory is left, and wherever it runs out (the record files'
// buffers before the run, the readers of a log read on several threads
// after the panel), the run ends with 024 or succeeds.
TEST_F(ProcessTest, OutOfMemoryIsError024WhereverItHappens) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows build sets no memory limit on the program it runs";
#endif
  if (test::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
  }
  if (test::runsUnderEmulator()) GTEST_SKIP() << "the emulator does not pass the limit on";
  // A log long enough to be read on several threads, where there are cores
  // for them.
  std::string log;
  for (int k = 0; k < 20000; ++k) {
    log += ": 05 Jan 23:14:40         NET.DEV         Toss=0001  Sent=0045  Dupe=0002\r\n";
  }
  dir_.write("tosser.log", log);
  const std::string lineEnd(test::plainLineEnd());
  const std::string explanation = "torva: out of memory (run time error 024)" + lineEnd;

  const test::ProcessResult none = run({.memoryHeadroom = 0});
  EXPECT_EQ(none.exitStatus, 32);
  EXPECT_EQ(none.output, runErrorMessage(error::kOtherFailure));
  EXPECT_EQ(none.errors, explanation);

  for (const std::uint64_t headroom : {64u << 10, 256u << 10, 512u << 10, 768u << 10}) {
    SCOPED_TRACE(headroom);
    const test::ProcessResult result = run({.memoryHeadroom = headroom});
    if (result.exitStatus == 0) continue;
    EXPECT_EQ(result.exitStatus, 32);
    EXPECT_TRUE(result.output.ends_with(runErrorMessage(error::kOtherFailure))) << result.output;
    EXPECT_EQ(result.errors, explanation);
  }
  const test::ProcessResult plenty = run({.memoryHeadroom = std::uint64_t{256} << 20});
  EXPECT_EQ(plenty.exitStatus, 0) << plenty.errors;
  EXPECT_EQ(plenty.output, kPlainPanel);
}

// A limit set before the program starts (ulimit -v) leaves, in a narrow band,
// enough memory for the program to start but none for the first allocation
// nor for the runtime's reserve for raising bad_alloc. Wherever the limit
// lies, the program either never starts (the loader says so on standard
// error), ends with 024, or runs: it never aborts.
TEST_F(ProcessTest, OutOfMemoryFromTheStartIsError024) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no ulimit -v";
#else
  if (test::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
  }
  if (test::runsUnderEmulator()) GTEST_SKIP() << "the emulator does not pass the limit on";
  const auto runUnder = [&](std::uint64_t kilobytes) {
    return test::runProcess(
        {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" 1995-01-05",
         TORVA_FIXED_DATE_BINARY},
        dir_.path());
  };
  // The least limit the run succeeds under, to within 8 KiB.
  std::uint64_t failing = 0;
  std::uint64_t enough = std::uint64_t{1} << 20;
  ASSERT_EQ(runUnder(enough).exitStatus, 0);
  while (enough - failing > 8) {
    const std::uint64_t middle = (failing + enough) / 2;
    (runUnder(middle).exitStatus == 0 ? enough : failing) = middle;
  }
  const std::string message = runErrorMessage(error::kOtherFailure);
  int ended024 = 0;
  for (std::uint64_t kilobytes = enough > 2048 ? enough - 2048 : 0; kilobytes < enough;
       kilobytes += 8) {
    SCOPED_TRACE(kilobytes);
    const test::ProcessResult result = runUnder(kilobytes);
    ASSERT_NE(result.exitStatus, 134) << result.errors;
    if (result.exitStatus == 32) {
      ++ended024;
      EXPECT_TRUE(result.output.ends_with(message)) << result.output;
      EXPECT_NE(result.errors.find("(run time error 024)"), std::string::npos) << result.errors;
    } else if (result.exitStatus != 0) {
      EXPECT_EQ(result.output, "") << "the program started, and ended with " << result.exitStatus;
    }
  }
  // Where the loader itself fails at every limit below the least, no run
  // got as far as the program's own handling.
  if (ended024 == 0) GTEST_SKIP() << "no limit left the program room to start and no more";
#endif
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
  EXPECT_EQ(result.output, kPlainPanel + runErrorMessage(error::kAccessDenied));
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
