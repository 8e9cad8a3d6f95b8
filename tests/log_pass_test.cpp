// A long log read in parts side by side must tally exactly what one read from
// start to end tallies, whatever bytes lie where the log is cut.
#include "passes/log_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/log_line.h"
#include "test_support.h"

namespace torva {
namespace {

const char* const kTags[] = {"NET.DEV", "LOCAL.CHAT", "SYSOP.TALK", "NOT.LISTED", "DUPES", ""};

std::string randomLog(std::mt19937& random, std::size_t size, bool withCtrlZ, bool lfEnds) {
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> count(0, 9999);
  std::string log;
  char line[128];
  while (log.size() < size) {
    const int kind = pick(random);
    const char mark = kind < 70 ? ':' : (kind < 75 ? '!' : '+');
    std::snprintf(line, sizeof line,
                  "%c %02d %s %02d:%02d:%02d         %-15s Toss=%04d  Sent=%04d  Dupe=%04d", mark,
                  20 + pick(random) % 4, pick(random) < 80 ? "Dec" : "Nov", pick(random) % 24,
                  pick(random) % 60, pick(random) % 60, kTags[pick(random) % 6], count(random),
                  count(random), count(random) % 20);
    std::string text = line;
    // Now and then a count the tosser wrote without its leading zeros.
    if (pick(random) < 2) text.replace(47, 2, "  ");
    if (pick(random) < 8) text.resize(static_cast<std::size_t>(pick(random)) % text.size());
    // Now and then the bytes the reading rules treat specially, runs of
    // NULs before a CR among them, so that cuts land on every kind of byte.
    if (pick(random) < 6) {
      static const std::string kSalt[] = {"\t",
                                          std::string("\0\r", 2),
                                          std::string("\0\0\r", 3),
                                          std::string("\0\0\0\r", 4),
                                          "\n",
                                          "\r",
                                          "\x07",
                                          std::string(90, 'x'),
                                          std::string("\0\n", 2),
                                          std::string("\0\r\n", 3),
                                          "\n\r"};
      text.insert(static_cast<std::size_t>(pick(random)) % (text.size() + 1),
                  kSalt[pick(random) % 11]);
    }
    log += text;
    // Mostly the line ends of one system, now and then another's.
    static const char* const kEnds[] = {"\r", "\n", "\n\r"};
    log += pick(random) < 97 ? (lfEnds ? "\n" : "\r\n") : kEnds[pick(random) % 3];
  }
  if (withCtrlZ)
    log.insert(log.size() / 3 + static_cast<std::size_t>(pick(random)) * 997, 1, '\x1a');
  return log;
}

// A thread for each 256 KiB, so that a log of about a MiB is read in parts.
constexpr std::uint64_t kBytesPerThread = 256 * 1024;

// Puts a CR or an LF behind a run of NULs at every place the pass cuts a log
// of this size read on two, three or four threads: escaped by an odd run, a
// line end after an even one.
void saltCuts(std::string& log, std::mt19937& random) {
  static const std::string kRuns[] = {
      std::string("\0\r", 2), std::string("\0\0\r", 3), std::string("\0\0\0\r", 4),
      std::string("\r\n", 2), std::string("\0\n", 2),   std::string("\0\0\n", 3),
      std::string("\n\r", 2), std::string("\0\r\n", 3), std::string("\0\0\0\r\n", 5)};
  const std::size_t size = log.size();
  for (unsigned threads = 2; threads <= 4; ++threads) {
    const std::vector<std::uint64_t> cuts = logCutTargets(size, threads);
    ASSERT_GE(cuts.size(), threads);
    for (const std::uint64_t cut : cuts) {
      const std::string& run = kRuns[random() % 9];
      log.replace(static_cast<std::size_t>(cut) + random() % 3, run.size(), run);
    }
  }
}

struct PassResult {
  ActivityTally tally;
  LogPassNotes notes;
  bool atEnd = false;
};

PassResult readInOne(const std::string& path, const ReportDate& date, const EchoAreaTable& table) {
  PassResult result;
  RecordReader log(FileSystem::system(), kInputRecordLength);
  log.openInput(FilePath(path));
  for (log.readNext(); !log.atEnd(); log.readNext()) {
    analyseLogLine(log.recordView(), date, table, result.tally);
  }
  result.atEnd = log.atEnd();
  log.close();
  return result;
}

PassResult readInParts(const std::string& path, const ReportDate& date, const EchoAreaTable& table,
                       unsigned threads) {
  PassResult result;
  RecordReader log(FileSystem::system(), kInputRecordLength);
  log.openInput(FilePath(path));
  result.notes = passLog(log, date, table, result.tally, threads, kBytesPerThread);
  result.atEnd = log.atEnd();
  log.close();
  return result;
}

TEST(LogPass, PartsTallyExactlyAsOneRead) {
  test::TempDir dir;
  EchoAreaTable table;
  {
    test::LineSource list({"NET.DEV        Network", "LOCAL.CHAT     Chat", "SYSOP.TALK     Sysops",
                           "NET.DEV        Twice"});
    Warnings warnings;
    loadEchoAreaList(list, table, warnings);
  }
  const ReportDate date = makeReportDate({2026, 12, 22});
  std::mt19937 random(4242);
  for (int round = 0; round < 16; ++round) {
    const bool withCtrlZ = round % 4 == 3;
    std::string log = randomLog(random, 1100 * 1024, withCtrlZ, round % 2 == 1);
    saltCuts(log, random);
    const std::string path = dir.write("tosser.log", log);
    const PassResult one = readInOne(path, date, table);
    const PassResult passInOne = readInParts(path, date, table, 1);
    EXPECT_EQ(passInOne.tally, one.tally) << test::tallyDifference(passInOne.tally, one.tally);
    EXPECT_GT(passInOne.notes.oddCountLines, 0u);
    for (unsigned threads : {2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << threads << " parts");
      const PassResult parts = readInParts(path, date, table, threads);
      EXPECT_EQ(parts.tally, one.tally) << test::tallyDifference(parts.tally, one.tally);
      EXPECT_TRUE(parts.atEnd);
      EXPECT_EQ(parts.notes.lines, passInOne.notes.lines);
      EXPECT_EQ(parts.notes.oddCountLines, passInOne.notes.oddCountLines);
      EXPECT_EQ(parts.notes.firstOddCountLine, passInOne.notes.firstOddCountLine);
      EXPECT_EQ(parts.notes.firstOddCounts, passInOne.notes.firstOddCounts);
    }
  }
}

// A chatter line with tabs may go on into records that are traffic lines:
// where a record of it starts is told by the tabs and bytes before. Lines
// that hold a traffic line after tabs and letters that fill the first record
// of the line exactly, or one column short or over, must count as the rules
// read them, line numbers included.
TEST(LogPass, TrafficAfterTabsCountsWhereItStartsARecord) {
  test::TempDir dir;
  EchoAreaTable table;
  const ReportDate date = makeReportDate({2026, 12, 22});
  std::mt19937 random(20261223);
  const std::string traffic[] = {
      ": 22 Dec 10:00:00         NET.DEV         Toss=0012  Sent=0003  Dupe=0001",
      "! 22 Dec 10:00:01 bad packet", "! 22 Dec bad packet", ":", "!"};
  std::string log;
  std::uint64_t lines = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string line = random() % 2 ? "  22 Dec 10:00:00 SQSH" : "-";
    std::size_t columns = line.size();
    // Tabs and letters (or tabs alone) up to a few columns short of the
    // record's 80, then letters to fill it (or one short or one over), or
    // tabs until one fills it.
    const std::size_t most = 72 - random() % 40;
    const bool tabsOnly = random() % 4 == 0;
    while (columns < most) {
      if (tabsOnly || random() % 2 != 0) {
        line += '\t';
        columns = (columns / 8 + 1) * 8;
      } else {
        const std::size_t letters = random() % 6;
        line.append(letters, 'x');
        columns += letters;
      }
    }
    if (random() % 3 == 0) {
      while (columns < 80) {
        line += '\t';
        columns = std::min<std::size_t>((columns / 8 + 1) * 8, 80);
      }
    } else if (columns < 80) {
      line.append(80 - columns, 'x');
      if (random() % 3 == 0) line.pop_back();
      if (random() % 3 == 0) line += 'x';
    }
    line += traffic[random() % 5];
    log += line + (random() % 5 ? "\r\n" : "\n");
    ++lines;
  }
  const std::string path = dir.write("tosser.log", log);
  const PassResult one = readInOne(path, date, table);
  ASSERT_GT(one.tally.receivedToday, 0u);
  ASSERT_GT(one.tally.badPacketsToday, 0u);
  for (unsigned threads : {1u, 4u}) {
    const PassResult pass = readInParts(path, date, table, threads);
    EXPECT_EQ(pass.tally, one.tally) << test::tallyDifference(pass.tally, one.tally);
    EXPECT_EQ(pass.notes.lines, lines);
  }
}

TEST(LogPass, ShortLogIsReadInOne) {
  test::TempDir dir;
  const std::string path = dir.write(
      "tosser.log",
      test::crlf({": 22 Dec 10:00:00         NET.DEV         Toss=0012  Sent=0003  Dupe=0001"}));
  EchoAreaTable table;
  const PassResult parts = readInParts(path, makeReportDate({2026, 12, 22}), table, 4);
  EXPECT_EQ(parts.tally.receivedToday, 12u);
  EXPECT_EQ(parts.tally.area(kUnlistedSlot).receivedToday, 12u);
  EXPECT_TRUE(parts.atEnd);
}

// A log past 2 GiB, mostly a hole: a traffic line, a Ctrl-Z that ends the
// data, then nothing until a line just past the last cut, where the last part
// starts reading beyond the 32-bit offsets (and meets a Ctrl-Z of its own).
TEST(LogPass, LogPast2GiBIsRead) {
  test::TempDir dir;
  constexpr std::uint64_t kSize = std::uint64_t{3} << 30;
  std::string start =
      test::crlf({": 22 Dec 10:00:00         NET.DEV         Toss=0012  Sent=0003  Dupe=0001"});
  start += '\x1a';
  const std::string path = dir.write("tosser.log", start);
  std::filesystem::resize_file(path, kSize);
  {
    std::fstream log(path, std::ios::binary | std::ios::in | std::ios::out);
    const std::uint64_t lastCut = logCutTargets(kSize, 4).back();
    ASSERT_GT(lastCut, std::uint64_t{1} << 31);
    log.seekp(static_cast<std::streamoff>(lastCut + 10));
    log << "\r\n: 22 Dec 11:00:00         NET.DEV         Toss=0100  Sent=0100  Dupe=0100\r\n\x1a";
    ASSERT_TRUE(log.good());
  }
  EchoAreaTable table;
  const PassResult parts = readInParts(path, makeReportDate({2026, 12, 22}), table, 4);
  EXPECT_EQ(parts.tally.receivedToday, 12u);
  EXPECT_EQ(parts.tally.sentMonth, 3u);
  EXPECT_EQ(parts.tally.dupesToday, 1u);
  EXPECT_TRUE(parts.atEnd);
}

}  // namespace
}  // namespace torva
