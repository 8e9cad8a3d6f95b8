#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver_rig.h"
#include "fake_console.h"
#include "formats/log_line.h"
#include "history_scene.h"
#include "passes/history_pass.h"
#include "run/run_driver.h"
#include "test_support.h"
#include "traffic/history_text.h"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test::crlf;
using test::HistoryScene;

constexpr CalendarDate kToday{1995, 1, 5};

// A few lines of traffic, different from those of every other number: today,
// this month, last month, bad packets and duplicates, areas listed and not.
std::string trafficLines(int n) {
  const auto number = [](int value) {
    std::string digits = std::to_string(value % 10000);
    return std::string(4 - digits.size(), '0') + digits;
  };
  const std::string time = "1" + std::to_string(n % 10) + ":0" + std::to_string(n % 6) + ":00";
  return crlf({
      ": 05 Jan " + time + "         NET.DEV         Toss=" + number(n) +
          "  Sent=" + number(n % 3) + "  Dupe=" + number(n % 2),
      ": 0" + std::to_string(1 + n % 4) + " Jan " + time +
          "         LOCAL.CHAT      Toss=" + number(2 * n) + "  Sent=" + number(n) + "  Dupe=0000",
      ": 05 Jan " + time + "         OTHER.AREA      Toss=0000  Sent=" + number(n + 1) +
          "  Dupe=0000",
      ": 05 Dec " + time + "         NET.DEV         Toss=0999  Sent=0999  Dupe=0999",
      "! 05 Jan " + time + " bad packet " + std::to_string(n),
      "  a line that counts for nothing",
  });
}

TEST(HistoryConfigTest, Line9NamesTheHistoryWhenTheFileGoesOnThatFar) {
  const struct {
    std::vector<std::string> lines;
    std::string history;
  } cases[] = {
      {{"Y", "", "tosser.log", "d.ans", "m.ans"}, ""},
      {{"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "squish"}, ""},
      {{"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "", ""}, ""},
      {{"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "", "history.txt  remark"}, "history.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.size());
    test::LineSource cfg(c.lines);
    Warnings warnings;
    EXPECT_EQ(readConfiguration(cfg, warnings).historyPath.text, c.history);
  }
}

TEST(HistoryRunTest, EveryChangeOfTheLogGivesTheBulletinsOfOneReadOfTheLinesWritten) {
  const struct {
    const char* name;
    std::function<void(HistoryScene&)> steps;
  } cases[] = {
      {"grown",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.runAndCompare("grown");
         s.runAndCompare("unchanged");
       }},
      {"appended while reading",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         const std::string more = trafficLines(2) + ": 05 Jan 10:0";
         bool appended = false;
         s.passOnly([&] { appended = s.append(more); });
         if (!appended) s.append(more);
         s.append("0:00         NET.DEV         Toss=0100  Sent=0000  Dupe=0000\r\n");
         s.runAndCompare("after");
       }},
      {"cut shorter with no copy beside it",
       [](HistoryScene& s) {
         s.append(trafficLines(1) + trafficLines(2));
         s.runAndCompare("first");
         s.files().resize("tosser.log", 0);
         s.written_ = s.read_;
         s.append(trafficLines(3));
         s.runAndCompare("cut");
       }},
      {"replaced by an unrelated file",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.replace(trafficLines(3) + trafficLines(4) + trafficLines(5));
         s.runAndCompare("replaced");
       }},
      {"the last line incomplete",
       [](HistoryScene& s) {
         const std::string more = trafficLines(2);
         s.append(trafficLines(1) + more.substr(0, 30));
         s.runAndCompare("half a line");
         s.append(more.substr(30, 44));
         s.runAndCompare("CR LF not yet written");
         s.append(more.substr(74));
         s.runAndCompare("completed");
       }},
      {"a Ctrl-Z ends the data",
       [](HistoryScene& s) {
         s.append(trafficLines(1) + "\x1a" + trafficLines(2));
         s.runAndCompare("first");
         s.append(trafficLines(3));
         s.runAndCompare("grown after the end");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryScene scene;
    c.steps(scene);
  }
}

// Runs between any two bytes of a log salted with the bytes the reading
// rules treat specially (a NUL that makes the next byte data, tabs, lone CRs
// and LFs, lines longer than a record, a Ctrl-Z that ends the data) count,
// once the log ends with a line end, what one read of it counts.
TEST(HistoryRunTest, RunsAtAnyPlaceOfASaltedLogCountWhatOneReadCounts) {
  using namespace std::string_literals;
  const std::string salts[] = {"\0"s, "\0\0"s, "\t"s,   "\r"s,
                               "\n"s, "\0\r"s, "\x1a"s, std::string(90, 'x')};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string log;
    for (int n = 0; n < 30; ++n) {
      std::string lines = trafficLines(n);
      for (int k = 0; k < 3; ++k) {
        const std::string& salt = salts[random() % std::size(salts)];
        if (salt == "\x1a" && seed % 4 != 0) continue;  // a Ctrl-Z in a quarter of the logs
        lines.insert(random() % lines.size(), salt);
      }
      log += lines;
    }
    log += "  \r\n";
    HistoryScene s;
    s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t chunk = std::min<std::size_t>(log.size() - at, 1 + random() % 700);
      s.append(log.substr(at, chunk));
      at += chunk;
      ASSERT_EQ(s.run(), 0) << s.errors_.str();
    }
    const std::string daily = s.read("daily.ans");
    const std::string monthly = s.read("monthly.ans");
    s.writeConfig("tosser.log", "daily.ref", "monthly.ref", "");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(daily, s.read("daily.ref"));
    EXPECT_EQ(monthly, s.read("monthly.ref"));

    // The whole log read at once, in pieces of a few lines side by side,
    // gives the same figures.
    HistoryPass whole(s.seam(), "pieces.txt", "tosser.log", "squish");
    whole.smallestPart = 64;
    Warnings warnings;
    whole.load(warnings);
    RecordReader file(s.seam(), kInputRecordLength);
    file.openInput(FilePath("tosser.log"));
    whole.read(file, makeReportDate(kToday), warnings);
    file.close();
    whole.save();
    const auto figures = [](const std::string& text) {
      const std::size_t from = text.find("\nended ");
      return text.substr(from, text.rfind("\nend ") - from);
    };
    EXPECT_EQ(figures(s.read("pieces.txt")), figures(s.read("history.txt")));
  }
}

// Every rotation scheme in use, found with no setting, gives the bulletins of
// one read of all the logs the board still has, one after the other: rotated
// once and twice between runs, a line in flight at the rotation (the tosser
// writes its rest into the renamed file it holds, or, after copytruncate,
// into the emptied log), a history lost or emptied, the log's path spelt
// another way.
TEST(HistoryRunTest, EveryRotationSchemeCountsEachLineOnce) {
  using Scheme = HistoryScene::Scheme;
  const std::string inFlight =
      ": 05 Jan 11:11:11         NET.DEV         Toss=0321  Sent=0004  Dupe=0001\r\n";
  const struct {
    const char* name;
    std::function<void(HistoryScene&)> steps;
  } scenes[] = {
      {"rotated once, then grown",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.rotateAs();
         s.append(trafficLines(3));
         s.runAndCompare("rotated");
         s.append(trafficLines(4));
         s.runAndCompare("grown");
       }},
      {"rotated twice between runs, then once more",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.rotateAs();
         s.append(trafficLines(3));
         s.rotateAs();
         s.append(trafficLines(4));
         s.runAndCompare("rotated twice");
         s.rotateAs();
         s.append(trafficLines(5));
         s.rotateAs();
         s.runAndCompare("rotated twice more, the log empty");
         s.append(trafficLines(6));
         s.runAndCompare("grown");
       }},
      {"a line in flight at the rotation",
       [&](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2) + inFlight.substr(0, 25));
         s.rotateAs(inFlight.substr(25));
         s.append(trafficLines(3));
         s.runAndCompare("rotated");
       }},
      {"a run between the rotation and the rest of the line",
       [&](HistoryScene& s) {
         s.append(trafficLines(1) + inFlight.substr(0, 40));
         s.runAndCompare("first");
         s.rotateAs();
         s.runAndCompare("rotated, the line not yet whole");
         if (s.scheme_ == Scheme::kCopyTruncate) {
           s.append(inFlight.substr(40));
         } else {
           s.append(inFlight.substr(40), s.rotatedName(1));
         }
         s.append(trafficLines(2));
         s.runAndCompare("the line whole");
       }},
      {"the history deleted after a rotation",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.rotateAs();
         s.append(trafficLines(3));
         s.rotateAs();
         s.append(trafficLines(4));
         s.files().remove("history.txt");
         s.runAndCompare("rebuilt");
         EXPECT_NE(s.said_.find("built anew from " + s.rotatedName(2) + ", " + s.rotatedName(1) +
                                ", then " + s.log_),
                   std::string::npos)
             << s.said_;
         s.append(trafficLines(5));
         s.runAndCompare("grown");
       }},
      {"the history emptied",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.rotateAs();
         s.append(trafficLines(2));
         s.files().write("history.txt", "");
         s.runAndCompare("rebuilt");
       }},
      {"the log's path spelt another way",
       [](HistoryScene& s) {
         s.append(trafficLines(1));
         s.runAndCompare("first");
         s.append(trafficLines(2));
         s.rotateAs();
         s.append(trafficLines(3));
         s.runAndCompare("respelt", "./" + s.log_);
         EXPECT_EQ(s.said_, "");
         s.append(trafficLines(4));
         // Through a directory and back: the whole path could run past
         // column 35 where the scratch directory's name is long.
         s.files().makeDirectory("sub");
         s.runAndCompare("through a directory", "sub/../" + s.log_);
         EXPECT_EQ(s.said_, "");
       }},
      {"the history saved on an empty log",
       [](HistoryScene& s) {
         s.runAndCompare("empty");
         s.append(trafficLines(1));
         s.rotateAs();
         s.append(trafficLines(2));
         s.runAndCompare("rotated");
       }},
  };
  // Every scheme in memory; a rename and a cut in place on the system's own
  // files as well, through its own seam.
  const struct {
    Scheme scheme;
    bool onDisk;
  } places[] = {{Scheme::kNumbered, false},     {Scheme::kDated, false},
                {Scheme::kSbbsEcho, false},     {Scheme::kEnigma, false},
                {Scheme::kCopyTruncate, false}, {Scheme::kNumbered, true},
                {Scheme::kCopyTruncate, true}};
  for (const auto& place : places) {
    for (const auto& scene : scenes) {
      SCOPED_TRACE(testing::Message() << "scheme " << static_cast<int>(place.scheme)
                                      << (place.onDisk ? " on disk, " : ", ") << scene.name);
      HistoryScene s(place.scheme, place.onDisk);
      scene.steps(s);
    }
  }
}

// A new history leaves the rotated logs last written before this month
// unread: nothing in them counts now, and a format without a year would
// count the same month of an earlier year.
TEST(HistoryRunTest, ANewHistoryLeavesTheRotatedLogsOfEarlierMonthsUnread) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.rotateAs();
  s.append(trafficLines(2));
  s.rotateAs();
  // 20 December 1994, a fortnight before the tests' today.
  using namespace std::chrono;
  s.files().setModified(
      "tosser.log.2",
      duration_cast<nanoseconds>(sys_days{year{1994} / 12 / 20}.time_since_epoch()).count());
  s.append(trafficLines(3));
  s.written_ = trafficLines(2) + trafficLines(3);
  s.runAndCompare("built anew");
  EXPECT_NE(s.said_.find("built anew from tosser.log.1, then tosser.log"), std::string::npos)
      << s.said_;
}

// A count that is not four digits is told of with a history as without one,
// for the lines each run reads.
TEST(HistoryRunTest, ACountThatIsNotFourDigitsIsToldOfInTheLinesARunReads) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("clean");
  EXPECT_EQ(s.said_, "");
  s.append(crlf({": 05 Jan 23:20:00         NET.DEV         Toss=12    Sent=0000",
                 ": 05 Jan 23:21:00         NET.DEV         Toss=0001  Sent=  12",
                 ": 05 Dec 23:20:00         NET.DEV         Toss=12    Sent=0000"}));
  s.runAndCompare("odd counts");
  EXPECT_NE(s.said_.find("tosser.log: a count is not four digits (\"Toss=12    Sent=0000\")"),
            std::string::npos)
      << s.said_;
  EXPECT_NE(s.said_.find("; 2 traffic lines of this month read by this run are like it"),
            std::string::npos)
      << s.said_;
  s.runAndCompare("nothing new");
  EXPECT_EQ(s.said_, "");
}

// A log put back from an older copy of itself counts nothing twice, and says
// so; what the tosser adds to it afterwards counts.
TEST(HistoryRunTest, ALogCutBackToAnOlderCopyCountsNothingTwice) {
  HistoryScene s;
  s.append(trafficLines(1) + trafficLines(2) + trafficLines(3));
  const std::string older = s.read("tosser.log");
  s.append(trafficLines(4));
  s.runAndCompare("first");
  s.files().write("tosser.log", older);
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  const std::string daily = s.read("daily.ans");
  ASSERT_EQ(s.run(), 0);
  EXPECT_NE(s.errors_.str().find("cut back"), std::string::npos) << s.errors_.str();
  EXPECT_EQ(s.read("daily.ans"), daily);
  const std::string more = trafficLines(5);
  s.append(more);
  s.written_ = s.read_ + more;
  s.runAndCompare("grown after");
}

// Where the rest of the log the history read is only compressed, the run
// says how much went uncounted, and what to keep in logrotate's block.
TEST(HistoryRunTest, ARestOnlyInACompressedRotationIsReported) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("first");
  const std::string rest = trafficLines(2);
  s.append(rest);
  s.rotateAs();
  // gzip's last four bytes hold the size of what it holds.
  std::string gzip(24, ' ');
  gzip.replace(0, 4, "\x1f\x8b\x08\x01");
  const std::uint32_t size = static_cast<std::uint32_t>(s.read("tosser.log.1").size());
  for (int i = 0; i < 4; ++i) gzip += static_cast<char>(size >> (8 * i) & 0xFF);
  s.files().write("tosser.log.1.gz", gzip);
  s.files().remove("tosser.log.1");
  s.touch("tosser.log.1.gz");
  s.append(trafficLines(3));
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  ASSERT_EQ(s.run(), 0);
  const std::string errors = s.errors_.str();
  EXPECT_NE(errors.find("tosser.log.1.gz"), std::string::npos) << errors;
  EXPECT_NE(errors.find(std::to_string(rest.size()) + " bytes went uncounted"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("delaycompress"), std::string::npos) << errors;
}

// A history of another log is kept beside the new one, never overwritten.
TEST(HistoryRunTest, AnotherLogKeepsTheOldHistoryBesideTheNew) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("first");
  const std::string first = s.read("history.txt");
  for (const char* other : {"other.log", "third.log"}) {
    s.files().copy("tosser.log", other);
    s.writeConfig(other, "daily.ans", "monthly.ans", "history.txt");
    ASSERT_EQ(s.run(), 0);
    EXPECT_NE(s.errors_.str().find("kept beside it as history.txt.old"), std::string::npos)
        << s.errors_.str();
  }
  EXPECT_EQ(s.read("history.txt.old"), first);
  EXPECT_NE(s.read("history.txt.old.2").find("\nlog other.log\n"), std::string::npos);
  EXPECT_NE(s.read("history.txt").find("\nlog third.log\n"), std::string::npos);
}

// The data ends at a Ctrl-Z: a last line before it needs no line end.
TEST(HistoryRunTest, ALastLineEndedByACtrlZCounts) {
  HistoryScene s;
  s.append(trafficLines(1) +
           ": 05 Jan 10:00:00         NET.DEV         Toss=0100  Sent=0000  Dupe=0000\x1a");
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  ASSERT_EQ(s.run(), 0);
  ASSERT_EQ(s.run(), 0);
  s.writeConfig("tosser.log", "daily.ref", "monthly.ref", "");
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.read("daily.ans"), s.read("daily.ref"));
  EXPECT_EQ(s.read("monthly.ans"), s.read("monthly.ref"));
}

// The new files a run made beside the history and left there.
std::vector<std::string> newFilesBesideHistory(HistoryScene& s) {
  std::vector<std::string> names;
  for (const std::string& name : s.files().names()) {
    if (name.starts_with("history.txt.tmp-")) names.push_back(name);
  }
  return names;
}

// A run ended at any step of writing the history leaves the old history or
// the new one, whole, and the next run counts every line once. A file left
// under the old fixed name of the new history is no file of the run's: it is
// neither written, nor followed, nor removed.
TEST(HistoryRunTest, ARunEndedWhileWritingLeavesTheOldHistoryOrTheNew) {
  struct Ended {};
  for (const char* step : {"before", "written", "replaced"}) {
    SCOPED_TRACE(step);
    HistoryScene s;
    s.append(trafficLines(1));
    s.runAndCompare("first");
    const std::string before = s.read("history.txt");
    s.append(trafficLines(2));
    const std::string stale = before.substr(0, before.size() / 2);
    s.files().write("history.txt.tmp", stale);
    if (std::string_view(step) != "before") {
      EXPECT_THROW(s.passOnly([] {},
                              [&](std::string_view at) {
                                if (at == step) throw Ended{};
                              }),
                   Ended);
    }
    const std::string after = s.read("history.txt");
    EXPECT_NO_THROW(parseHistory(after));
    EXPECT_EQ(after == before, std::string_view(step) != "replaced");
    EXPECT_EQ(newFilesBesideHistory(s), std::vector<std::string>());
    s.runAndCompare("next");
    EXPECT_EQ(newFilesBesideHistory(s), std::vector<std::string>());
    EXPECT_EQ(s.read("history.txt.tmp"), stale);
  }
}

// What another user of the machine may leave under the old fixed name of the
// new history (a link to a file of the sysop's, a FIFO that no program reads)
// is passed by: the run neither writes into it nor waits for it.
TEST(HistoryRunTest, WhatIsLeftAtTheOldNameOfTheNewHistoryIsPassedBy) {
  const struct {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"a link to another file",
       [] {
         std::error_code failed;
         fs::create_symlink("victim.txt", "history.txt.tmp", failed);
         return !failed;
       }},
      {"a FIFO", [] { return test::makeFifo("history.txt.tmp"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryScene s({.onDisk = true});
    s.files().write("victim.txt", "the sysop's own file\n");
    if (!c.plant()) continue;  // not made on this system
    s.append(trafficLines(1));
    s.runAndCompare("first");
    s.append(trafficLines(2));
    s.runAndCompare("next");
    EXPECT_EQ(s.read("victim.txt"), "the sysop's own file\n");
    EXPECT_TRUE(fs::exists(fs::symlink_status("history.txt.tmp")));
    EXPECT_EQ(newFilesBesideHistory(s), std::vector<std::string>());
  }
}

TEST(HistoryRunTest, ADamagedOrForeignHistoryEndsTheRunAndIsLeftAsItWas) {
  for (const std::string& text : {std::string("torva-history 2\n"), std::string("hello\n"),
                                  std::string("torva-history 1\nlog tosser.log\n")}) {
    SCOPED_TRACE(text);
    HistoryScene s;
    s.append(trafficLines(1));
    s.files().write("history.txt", text);
    s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out_.str(), "\r\nRun time error number: 024");
    EXPECT_NE(s.errors_.str().find("history.txt"), std::string::npos) << s.errors_.str();
    EXPECT_NE(s.errors_.str().find("move it aside"), std::string::npos) << s.errors_.str();
    EXPECT_EQ(s.errors_.str().find("delete"), std::string::npos) << s.errors_.str();
    EXPECT_EQ(s.read("history.txt"), text);
    EXPECT_FALSE(s.exists("daily.ans"));
    EXPECT_FALSE(s.exists("monthly.ans"));
  }
}

// What line 9 names is looked at before it is read whole: another
// program's file, or one far larger than any history, is refused at once
// and left as it was.
TEST(HistoryRunTest, AForeignOrFarTooLargeFileIsRefusedBeforeItIsRead) {
  const std::uint64_t tooLarge = HistoryPass::kLargestHistory + 1;
  const struct {
    const char* name;
    std::string start;
    std::uint64_t size;
    std::string said;
  } cases[] = {
      {"a text of another program", "hello\n", 6,
       "torva: cannot read the history history.txt: it is not a TORVA history (its first line "
       "is not \"torva-history 1\"); line 9 of torva.cfg names it; name a file of its own "
       "there, or move it aside (run time error 024)\n"},
      {"nothing but NULs, and large", "", tooLarge,
       "it is not a TORVA history (its first line is not \"torva-history 1\"); line 9 of "
       "torva.cfg names it"},
      {"a history's first line, and far too large", "torva-history 1\n", tooLarge,
       "torva: cannot read the history history.txt: it is " + std::to_string(tooLarge) +
           " bytes, far more than any history (at most 64 MiB); move it aside, and the next "
           "run builds it again from the logs (run time error 024)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On the disk, where a file made that large by a cut holds no bytes.
    HistoryScene s({.onDisk = true});
    s.append(trafficLines(1));
    s.files().write("history.txt", c.start);
    s.files().resize("history.txt", c.size);
    s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out_.str(), "\r\nRun time error number: 024");
    EXPECT_NE(s.errors_.str().find(c.said), std::string::npos) << s.errors_.str();
    EXPECT_EQ(s.files().size("history.txt"), c.size);
    EXPECT_FALSE(s.exists("daily.ans"));
  }
}

// Two first runs at once: the one that made the history holds it from its
// start, so the other ends with 065 and the history is the first one's,
// whole.
TEST(HistoryRunTest, TwoFirstRunsAtOnceLeaveOneWholeHistory) {
  HistoryScene s({.onDisk = true});
  s.append(trafficLines(1));
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  int second = -1;
  s.passOnly([&] {
    EXPECT_EQ(s.read("history.txt"), "");
    second = s.run();
  });
  EXPECT_EQ(second, 32);
  EXPECT_EQ(s.out_.str(), "\r\nRun time error number: 065");
#ifndef _WIN32
  // Windows refuses the open itself, for its sharing, with its own words.
  EXPECT_NE(s.errors_.str().find("another TORVA holds it"), std::string::npos) << s.errors_.str();
#endif
  EXPECT_FALSE(s.exists("daily.ans"));
  EXPECT_NO_THROW(parseHistory(s.read("history.txt")));
  EXPECT_EQ(newFilesBesideHistory(s), std::vector<std::string>());
  s.runAndCompare("after both");
}

// A first run that ends early leaves the empty history it made and held;
// the next one builds the history in it.
TEST(HistoryRunTest, ARunAfterAFirstRunThatFailedBuildsTheHistory) {
  struct Ended {};
  HistoryScene s;
  s.append(trafficLines(1));
  EXPECT_THROW(s.passOnly([] { throw Ended{}; }), Ended);
  EXPECT_EQ(s.read("history.txt"), "");
  s.runAndCompare("after the failed one");
  EXPECT_NO_THROW(parseHistory(s.read("history.txt")));
}

// The new history's name must still name the file the run made when it is
// renamed over the old one: another file put there meanwhile, or a link to
// the run's own, is refused with 141 and left where it is. A link is the
// system's own.
TEST(HistoryRunTest, ANewHistorySwappedBeforeItsRenameIsRefused) {
  const struct {
    const char* name;
    bool onDisk;
    std::function<bool(HistoryScene& s, const std::string& made)> swap;
  } cases[] = {
      {"another file", false,
       [](HistoryScene& s, const std::string& made) {
         s.files().write("planted.txt", "planted\n");
         s.files().rename("planted.txt", made);
         return true;
       }},
      {"a link to the run's own file", true,
       [](HistoryScene&, const std::string& made) {
         fs::rename(made, "moved.txt");
         std::error_code failed;
         fs::create_symlink("moved.txt", made, failed);
         return !failed;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryScene s({.onDisk = c.onDisk});
    s.append(trafficLines(1));
    s.runAndCompare("first");
    const std::string before = s.read("history.txt");
    s.append(trafficLines(2));
    std::string made;
    bool swapped = false;
    const std::optional<RunError> failure = test::runErrorOf([&] {
      s.passOnly([] {},
                 [&](std::string_view step) {
                   if (step != "written") return;
                   ASSERT_EQ(newFilesBesideHistory(s).size(), 1u);
                   made = newFilesBesideHistory(s)[0];
                   swapped = c.swap(s, made);
                 });
    });
    if (!swapped) continue;  // no links on this system
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), error::kAlreadyOpen);
    EXPECT_EQ(s.read("history.txt"), before);
    EXPECT_TRUE(c.onDisk ? fs::exists(fs::symlink_status(made)) : s.exists(made));
  }
}

// A check tries the history's writes beside it, and where a run could not
// make them ends as that run would; it leaves nothing behind. A directory's
// permissions are the system's own, and in memory a directory's that may
// only be read.
TEST(HistoryRunTest, ACheckEndsAsTheRunWhereTheHistoryCannotBeWritten) {
  const struct {
    const char* name;
    bool onDisk;
    std::function<bool(HistoryScene& s)> arrange;  // false: the system lets this user write anyway
  } cases[] = {
      {"a directory that is not there", false, [](HistoryScene&) { return true; }},
      {"a directory that may only be read, in memory", false,
       [](HistoryScene& s) {
         s.files().makeDirectory("hist");
         s.memory()->readOnlyDirectories.insert("hist");
         return true;
       }},
      {"a directory that may only be read", true,
       [](HistoryScene&) {
         fs::create_directory("hist");
         fs::permissions("hist",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         std::error_code failed;
         fs::create_directory("hist/probe", failed);
         if (!failed) fs::remove("hist/probe");
         return static_cast<bool>(failed);
       }},
  };
  bool skipped = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryScene s({.onDisk = c.onDisk});
    s.append(trafficLines(1));
    const bool applies = c.arrange(s);
    if (applies) {
      s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "hist/history.txt");
      EXPECT_EQ(s.check(), 32);
      const std::string report = s.out_.str();
      const std::string checkErrors = s.errors_.str();
      EXPECT_EQ(s.run(), 32);
      EXPECT_TRUE(report.ends_with(s.out_.str())) << report << s.out_.str();
      EXPECT_EQ(checkErrors, s.errors_.str());
      EXPECT_NE(checkErrors.find("cannot write the history hist/history.txt"), std::string::npos)
          << checkErrors;
      EXPECT_FALSE(s.exists("daily.ans"));
    }
    if (s.seam().kindAt("hist") == FileKind::kDirectory) {
      EXPECT_EQ(s.seam().namesIn("hist"), std::vector<std::string>());
      std::error_code ignored;
      if (c.onDisk) fs::permissions("hist", fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    skipped = skipped || !applies;
  }
  if (skipped) GTEST_SKIP() << "this user may write into a read-only directory (root)";
}

TEST(HistoryRunTest, AnEmptyHistoryFileIsBuiltFromTheWholeLog) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.files().write("history.txt", "");
  s.runAndCompare("first");
  EXPECT_NO_THROW(parseHistory(s.read("history.txt")));
}

TEST(HistoryRunTest, ASecondRunMeanwhileIsRefusedWith065) {
  HistoryScene s({.onDisk = true});
  s.append(trafficLines(1));
  s.runAndCompare("first");
  const std::string before = s.read("history.txt");
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  {
    test::FileHolder other("history.txt");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out_.str(), "\r\nRun time error number: 065");
  }
  EXPECT_EQ(s.read("history.txt"), before);
}

TEST(HistoryRunTest, AHistoryThatIsAnotherFileOfTheRunIsRefusedWith141) {
  HistoryScene s;
  s.append(trafficLines(1));
  const std::string log = s.read("tosser.log");
  for (const char* path : {"daily.ans", "tosser.log", "./echo.lst"}) {
    SCOPED_TRACE(path);
    s.writeConfig("tosser.log", "daily.ans", "monthly.ans", path);
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out_.str(), "\r\nRun time error number: 141");
    EXPECT_FALSE(s.exists("daily.ans"));
    EXPECT_EQ(s.read("tosser.log"), log);
  }
}

TEST(HistoryRunTest, AnotherLogPathStartsANewHistoryAndSaysSo) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("first");
  s.files().rename("tosser.log", "other.log");
  s.writeConfig("other.log", "daily.ans", "monthly.ans", "history.txt");
  ASSERT_EQ(s.run(), 0);
  EXPECT_NE(s.errors_.str().find("a new history is started"), std::string::npos) << s.errors_.str();
  EXPECT_NE(s.read("history.txt").find("\nlog other.log\n"), std::string::npos);
}

TEST(HistoryRunTest, CheckShowsTheHistoryAndWritesNothing) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("first");
  const std::string before = s.read("history.txt");
  s.append(trafficLines(2) + ": 05");
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  ASSERT_EQ(s.check(), 0);
  const std::string report = s.out_.str();
  const std::string size = std::to_string(trafficLines(1).size());
  const std::string grown = std::to_string(trafficLines(1).size() + trafficLines(2).size());
  for (const std::string& expected :
       {"  read up to        byte " + size + "\n",
        "  the log now       the same file, grown, " +
            std::to_string(s.files().size("tosser.log")) + " bytes\n",
        "  a run reads       tosser.log from byte " + size + " to " + grown + "\n",
        std::string("  left for later    4 bytes of a last line without its line end\n")}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << report;
  }
  EXPECT_EQ(s.read("history.txt"), before);
}

// The check shows the names looked for, and each rotated log found, in
// order, with what a run would read of it.
TEST(HistoryRunTest, CheckShowsTheRotatedLogsAndWhatIsReadOfEach) {
  HistoryScene s;
  s.append(trafficLines(1));
  s.runAndCompare("first");
  const std::string read = std::to_string(trafficLines(1).size());
  s.append(trafficLines(2));
  s.rotateAs();
  s.rotateAs();
  const std::string size = std::to_string(s.files().size("tosser.log.2"));
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
  ASSERT_EQ(s.check(), 0);
  const std::string report = s.out_.str();
  EXPECT_NE(report.find("  rotated logs      tosser.log.0, tosser.log.1 and on, tosser.0.log, "
                        "tosser.log-DATE, each also compressed\n"
                        "    tosser.log.1, 0 bytes: nothing new in it\n"
                        "    tosser.log.2, " +
                        size + " bytes: read from byte " + read + " to " + size + "\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace torva
