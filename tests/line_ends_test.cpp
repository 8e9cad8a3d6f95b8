// Each input read with the line ends of every system, and mixes of them: the
// same settings, areas and figures whatever ends its lines. torva.cfg reads
// one line per setting, however long the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_error.h"
#include "passes/log_pass.h"
#include "run/run_config.h"
#include "test_support.h"

namespace torva {
namespace {

// How each line of a file ends: the scheme's ends in turn, line after line.
struct LineEndMix {
  const char* name;
  std::vector<std::string> ends;
};

const LineEndMix kMixes[] = {
    {"CR LF", {"\r\n"}},
    {"LF", {"\n"}},
    {"LF CR", {"\n\r"}},
    {"CR", {"\r"}},
    {"CR LF first, then LF", {"\r\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n"}},
    {"each line another", {"\r\n", "\n", "\r", "\n\r"}},
};

std::string withEnds(const std::vector<std::string>& lines, const LineEndMix& mix) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + mix.ends[i % mix.ends.size()];
  return bytes;
}

TEST(LineEnds, TorvaCfgGivesItsSettings) {
  test::TempDir dir;
  for (const LineEndMix& mix : kMixes) {
    SCOPED_TRACE(mix.name);
    RecordReader cfg(FileSystem::system(), kInputRecordLength);
    cfg.openInput(FilePath(dir.write(
        "torva.cfg",
        withEnds({"Y", "", "tosser.log", "daily.ans", "monthly.ans", "The Board", "Net 1:2/3"},
                 mix))));
    Warnings warnings;
    const RunConfig config = readConfiguration(cfg, warnings);
    EXPECT_EQ(config.viewerSwitch, 'Y');
    EXPECT_EQ(config.logPath.text, "tosser.log");
    EXPECT_EQ(config.dailyPath.text, "daily.ans");
    EXPECT_EQ(config.monthlyPath.text, "monthly.ans");
    EXPECT_EQ(config.boardLine, "The Board");
    EXPECT_EQ(config.networkLine, "Net 1:2/3");
    EXPECT_TRUE(warnings.empty());
  }
}

TEST(LineEnds, EchoLstGivesItsAreas) {
  test::TempDir dir;
  for (const LineEndMix& mix : kMixes) {
    SCOPED_TRACE(mix.name);
    RecordReader list(FileSystem::system(), kInputRecordLength);
    list.openInput(FilePath(dir.write(
        "echo.lst",
        withEnds({"NET.DEV        Network development", "", "LOCAL.CHAT     Local chat"}, mix))));
    EchoAreaTable table;
    Warnings warnings;
    loadEchoAreaList(list, table, warnings);
    EXPECT_EQ(table.slot(2).tag.view(), "NET.DEV        ");
    EXPECT_EQ(table.slot(2).description.view().substr(0, 19), "Network development");
    EXPECT_EQ(table.slot(3).tag.view(), std::string(15, ' '));
    EXPECT_EQ(table.slot(4).tag.view(), "LOCAL.CHAT     ");
    EXPECT_EQ(table.slot(5).tag.view(), std::string(15, ' '));
    EXPECT_TRUE(warnings.empty());
  }
}

// The log with a line past 80 columns (two records, one line), an empty line
// first as Squish writes at each open, and a count not of four digits.
TEST(LineEnds, TheLogGivesItsFigures) {
  EchoAreaTable table;
  {
    test::LineSource list({"NET.DEV        Network"});
    Warnings warnings;
    loadEchoAreaList(list, table, warnings);
  }
  const std::vector<std::string> lines = {
      "",
      "+ 22 Dec 10:00:00 SQSH Begin, v3.03 " + std::string(60, '-'),
      ": 22 Dec 10:00:01 SQSH    NET.DEV         Toss=0012  Sent=0003  Dupe=0001",
      "! 22 Dec 10:00:02 SQSH Bad pwd in packet",
      ": 21 Dec 10:00:03 SQSH    NET.DEV         Toss=0100)",
      ": 22 Dec 10:00:04 SQSH    OTHER           Toss=12    Sent=0007  Dupe=0000",
  };
  test::TempDir dir;
  for (const LineEndMix& mix : kMixes) {
    SCOPED_TRACE(mix.name);
    RecordReader log(FileSystem::system(), kInputRecordLength);
    log.openInput(FilePath(dir.write("tosser.log", withEnds(lines, mix))));
    ActivityTally tally;
    const LogPassNotes notes = passLog(log, makeReportDate({2026, 12, 22}), table, tally, 1);
    EXPECT_EQ(tally.receivedToday, 1212u);
    EXPECT_EQ(tally.receivedMonth, 1312u);
    EXPECT_EQ(tally.sentToday, 10u);
    EXPECT_EQ(tally.dupesToday, 1u);
    EXPECT_EQ(tally.badPacketsToday, 1u);
    EXPECT_EQ(tally.area(2).receivedMonth, 112u);
    EXPECT_EQ(tally.lastSentTime.view(), "10:00:04");
    EXPECT_EQ(notes.lines, 6u);
    EXPECT_EQ(notes.oddCountLines, 1u);
    EXPECT_EQ(notes.firstOddCountLine, 6u);
    EXPECT_EQ(notes.firstOddCounts, "Toss=12    Sent=0007  Dupe=0000");
  }
}

// torva.cfg read through the record reader: a line past 80 columns is one
// setting, whatever it holds past them.
struct LongCfgCase {
  const char* name;
  std::string bytes;
  std::string daily;  // the path taken from line 4
  std::vector<int> warnedLines;
};

TEST(TorvaCfgLines, ALongLineIsOneSetting) {
  const std::string tail = "daily.ans\r\nmonthly.ans\r\n";
  const std::vector<LongCfgCase> cases = {
      {"a remark past column 80",
       "Y\r\n\r\ntosser.log" + std::string(70, ' ') + "remark\r\n" + tail,
       "daily.ans",
       {3}},
      {"a line of exactly 80 columns",
       "Y\r\n\r\ntosser.log" + std::string(69, ' ') + "r\r\n" + tail,
       "daily.ans",
       {}},
      {"only spaces past column 80",
       "Y\r\n\r\ntosser.log" + std::string(90, ' ') + "\r\n" + tail,
       "daily.ans",
       {}},
      {"a tab that fills the record before the line end",
       "Y\r\n\r\ntosser.log" + std::string(66, ' ') + "\t\r\n" + tail,
       "daily.ans",
       {}},
      {"a line of 200 columns with LF",
       "Y\n\ntosser.log\n" + std::string(200, 'd') + "\nmonthly.ans\n",
       std::string(35, 'd'),
       {4}},
      {"a long line 2 is not told of",
       "Y\r\n" + std::string(200, 'r') + "\r\ntosser.log\r\n" + tail,
       "daily.ans",
       {}},
      {"a long switch line",
       "Yes" + std::string(100, '!') + "\r\n\r\ntosser.log\r\n" + tail,
       "daily.ans",
       {1}},
  };
  test::TempDir dir;
  for (const LongCfgCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordReader cfg(FileSystem::system(), kInputRecordLength);
    cfg.openInput(FilePath(dir.write("torva.cfg", c.bytes)));
    Warnings warnings;
    const RunConfig config = readConfiguration(cfg, warnings);
    EXPECT_EQ(config.viewerSwitch, 'Y');
    EXPECT_EQ(config.logPath.text, "tosser.log");
    EXPECT_EQ(config.dailyPath.text, c.daily);
    EXPECT_EQ(config.monthlyPath.text, "monthly.ans");
    std::vector<int> warned;
    for (const Warning& w : warnings) warned.push_back(w.line);
    EXPECT_EQ(warned, c.warnedLines);
  }
}

// Dropping the rest of a long line never reads past the end: a file that
// ends in a long line still ends where it did, and a read after the end is
// still 146.
TEST(TorvaCfgLines, ALongLastLineEndsTheFileThere) {
  test::TempDir dir;
  for (const std::string& end : {std::string(""), std::string("\x1a"), std::string("\0", 1)}) {
    SCOPED_TRACE(static_cast<int>(end.empty() ? -1 : end[0]));
    RecordReader cfg(FileSystem::system(), kInputRecordLength);
    cfg.openInput(FilePath(dir.write(
        "torva.cfg", "Y\r\n\r\ntosser.log\r\ndaily.ans\r\n" + std::string(100, 'm') + end)));
    Warnings warnings;
    const RunConfig config = readConfiguration(cfg, warnings);
    EXPECT_EQ(config.monthlyPath.text, std::string(35, 'm'));
    EXPECT_TRUE(cfg.atEnd());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, 5);
  }
  RecordReader cfg(FileSystem::system(), kInputRecordLength);
  cfg.openInput(FilePath(dir.write("torva.cfg", "Y\r\n\r\n" + std::string(100, 'l'))));
  Warnings warnings;
  EXPECT_EQ(test::errorNumberOf([&] { readConfiguration(cfg, warnings); }), error::kReadAfterEnd);
}

}  // namespace
}  // namespace torva
