#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "driver_rig.h"
#include "fake_console.h"
#include "formats/log_formats.h"
#include "history_scene.h"
#include "run/run_config.h"
#include "run/run_driver.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

std::string lines(const std::vector<std::string>& texts, std::string_view end = "\n") {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + std::string(end);
  return bytes;
}

// The real CrashMail's log: runs whose area lines wait for their "Bad
// messages:" total and whose exports are counted per run, over two years.
std::string crashMailLog() {
  static const std::string log =
      test::readFile(std::string(TORVA_TEST_DATA) + "/crashmail/dupemode-bad.log");
  return log;
}

// hpt: each run dated by its header, one across midnight, an empty line at
// each run's end.
std::string hptLog() {
  return lines({
      "----------  Wed 14 Jan 2026, hpt/lnx 1.9.0-cur 2024-03-02",
      "1 23:50:01  Start tossing...",
      "6 23:50:01  pkt: /var/spool/ftn/inb/5386f301.pkt [2:5020/1]",
      "A 23:55:02  Renaming pkt/arc to .sec",
      "4 00:00:03  Areas summary:",
      "4 00:00:03  netmail area NETMAIL - 1 msgs",
      "4 00:00:03  dupe area DUPES - 3 msgs",
      "4 00:00:03  bad area BAD - 2 msgs",
      "4 00:00:03  echo area NET.DEV - 12 msgs",
      "1 00:00:04  Start scanning...",
      "4 00:00:05  Areas summary:",
      "4 00:00:05  echo area NET.DEV - 3 msgs",
      "",
      "----------  Thu 15 Jan 2026, hpt/lnx 1.9.0-cur 2024-03-02",
      "1 20:15:30  Start tossing...",
      "4 20:15:33  Areas summary:",
      "4 20:15:33  echo area LOCAL.CHAT - 4 msgs",
      "4 20:15:33  echo area NET.DEV - 7 msgs",
      "E 20:16:00  echo area LOCAL.CHAT - 2 msgs",
      "",
      "----------  Thu 15 Jan 2026, hpt/lnx 1.9.0-cur 2024-03-02",
      "4 21:00:00  echo area NET.DEV - 1 msgs",
      "A 21:00:01  Renaming pkt/arc to .bad",
      "",
      "----------  Mon 15 Dec 2025, hpt/lnx 1.9.0-cur 2024-03-02",
      "4 21:00:00  echo area NET.DEV - 100 msgs",
      "",
  });
}

// SBBSecho: every line counts on its own.
std::string sbbsEchoLog() {
  return lines({
      "2026-01-15 20:15:30 SBBSecho 3.20-Linux r1.2 (PID 4242) invoked with options: -ni",
      "2026-01-15 20:15:31 Bad packet detected (reason: pkt-passwd): in/5386f302.bad",
      "2026-01-15 20:15:32 John Doe (2:201/200) To: Sysop (2:201/100) Imported",
      "2026-01-15 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV",
      "2026-01-15 20:15:33 Imported:     3 msgs                         BADECHO <- *",
      "2026-01-15 20:15:33 Duplicate:    2 detected in NET.DEV",
      "2026-01-15 20:15:33 Imported:    15 msgs total",
      "2026-01-15 20:16:01 Exported:     4 msgs                      FIDO_NETDEV -> NET.DEV",
      "2026-01-14 20:16:01 Exported:     1 msgs                      LOCAL_CHAT -> LOCAL.CHAT",
      "2025-01-15 20:16:01 Imported:    99 msgs                      FIDO_NETDEV <- NET.DEV",
      "2026-01-15 20:16:02 SBBSecho (PID 4242) exiting with error level 0",
  });
}

// Mystic's mutil: a run's Added lines are counted per base up to the next
// startup.
std::string mysticLog() {
  return lines({
      "+ Jan 14 2026 23:58 => Startup using mutil.ini",
      "+ Jan 14 2026 23:58 Process: Importing EchoMail",
      "+ Jan 14 2026 23:58     Added Msg #101 to NET.DEV",
      "+ Jan 14 2026 23:59     Added Msg #44 to LOCAL.CHAT",
      "! Jan 14 2026 23:59       Duplicate message found in NET.DEV",
      "+ Jan 15 2026 00:01     Added Msg #102 to NET.DEV",
      "! Jan 15 2026 00:01 0A1B2C3D.PKT is not valid PKT",
      "+ Jan 15 2026 00:02 Results: Total 3 echo 3 net 0 dupe 1",
      "+ Jan 15 2026 20:15 => Startup using mutil.ini",
      "+ Jan 15 2026 20:15     Added Msg #103 to NET.DEV",
      "+ Jan 15 2026 20:16     Added Msg #45 to LOCAL.CHAT",
  });
}

// FMail's Toss Summary file, CR LF: each block dated by its header.
std::string fmailLog() {
  const std::string dashes =
      "-----  --------------------------------------------------  -----  -----";
  return crlf({
      "",
      "----------  Wed 2026-01-14 23:10:05, FMail-W32 2.3.2.0 - Toss Summary",
      "",
      "Board  Area name                                           #Msgs  Dupes",
      dashes,
      "    7  Bad messages                                            2",
      "  123  NET.DEV                                                12      1",
      "  JAM  LOCAL.CHAT                                              5      0",
      dashes,
      "    4                                                         19      4",
      "",
      "Received from node        #Msgs  Dupes  Sec V",
      "2:280/5555                   19      4      0",
      "",
      "----------  Thu 2026-01-15 20:15:33, FMail-W32 2.3.2.0 - Toss Summary",
      "",
      "Board  Area name                                           #Msgs  Dupes",
      dashes,
      "  123  NET.DEV                                                45      0",
      dashes,
      "    1                                                         45      0",
  });
}

// One line of ENiGMA's log: bunyan's fields around `fields`, at a UTC time.
std::string enigmaLine(const std::string& fields, const std::string& msg, const char* time) {
  return "{\"name\":\"ENiGMA\xC2\xBD\",\"hostname\":\"bbs\",\"pid\":4242,\"level\":30," + fields +
         ",\"msg\":\"" + msg + "\",\"time\":\"" + time + "\",\"v\":0}";
}

// ENiGMA's log, in UTC, read thirteen hours east of it (kEnigmaZone):
// lines that cross into the next local day, the next month and the next
// year, and a line that is none of its own.
std::string enigmaLog() {
  const auto imported = [](const std::string& areas, const char* time) {
    return enigmaLine("\"areaSuccess\":{" + areas + "},\"areaFail\":{},\"areaDuplicates\":{}",
                      "Packet imported", time);
  };
  const auto exported = [](const char* tag, int count, const char* time) {
    return enigmaLine(
        "\"areaTag\":\"" + std::string(tag) + "\",\"messagesExported\":" + std::to_string(count),
        "Export complete", time);
  };
  return lines({
      imported("\"NET.DEV\":100", "2025-12-31T10:59:59.999Z"),   // 31 Dec, local
      imported("\"LOCAL.CHAT\":2", "2025-12-31T11:00:00.000Z"),  // 1 Jan 2026, local
      enigmaLine("\"areaSuccess\":{\"NET.DEV\":12,\"LOCAL.CHAT\":5},\"areaFail\":{},"
                 "\"areaDuplicates\":{\"NET.DEV\":1}",
                 "Packet imported", "2026-01-14T09:00:00.000Z"),
      exported("NET.DEV", 3, "2026-01-14T11:30:00.000Z"),  // 15 Jan 00:30, local
      enigmaLine("\"reason\":\"password mismatch\"", "Packet rejected: password mismatch",
                 "2026-01-15T06:00:00.000Z"),
      "not a line of ENiGMA's", imported("\"NET.DEV\":7", "2026-01-15T07:15:33.250Z"),
      exported("LOCAL.CHAT", 4, "2026-01-15T10:59:59.000Z"),  // 15 Jan 23:59:59, local
      imported("\"NET.DEV\":9", "2026-01-15T11:00:00.000Z"),  // 16 Jan, local
      exported("NET.DEV", 1, "2026-01-31T11:00:00.000Z"),     // 1 Feb, local
  });
}

// Thirteen hours east of UTC, the zone no board's offset lies beyond.
constexpr const char* kEnigmaZone = "XXX-13";

struct FormatCase {
  const char* format;  // line 8 of torva.cfg
  std::string (*log)();
  CalendarDate today;
  const char* timeZone = nullptr;  // the TZ of the runs; none leaves the tests' own
};

const FormatCase kFormats[] = {
    {"crashmail", crashMailLog, {2026, 1, 15}},
    {"crashmail", crashMailLog, {2027, 1, 15}},
    {"hpt", hptLog, {2026, 1, 15}},
    {"sbbsecho", sbbsEchoLog, {2026, 1, 15}},
    {"mystic", mysticLog, {2026, 1, 15}},
    {"fmail", fmailLog, {2026, 1, 15}},
    {"enigma", enigmaLog, {2026, 1, 15}, kEnigmaZone},
    {"enigma", enigmaLog, {2026, 1, 14}, kEnigmaZone},
};

// The history's scene for a tosser's format: line 8 names it, the runs take
// its date and time zone, and echo.lst lists the bad-mail area as well.
class FormatScene : public test::HistoryScene {
 public:
  explicit FormatScene(const FormatCase& c, std::string rotated = "", bool onDisk = false)
      : HistoryScene(
            Settings{.format = c.format,
                     .today = c.today,
                     .timeZone = c.timeZone,
                     .rotated = std::move(rotated),
                     .echoList = crlf({"NET.DEV        Network development",
                                       "LOCAL.CHAT     Local chat", "BAD            Bad mail"}),
                     .onDisk = onDisk}) {}

  // The log moved aside under `name`, and a new one started.
  void rotate(const std::string& name) { rotateTo(name); }
  // logrotate's copytruncate: a copy beside the log, the log emptied, a line
  // the tosser was writing cut between the two.
  void copyTruncate() { HistoryScene::copyTruncate(log_ + ".1"); }
  // A run with the history and one without compared, the history's saying
  // nothing of itself.
  void runAndCompare() {
    HistoryScene::runAndCompare();
    ASSERT_EQ(said_.find("history"), std::string::npos) << said_;
  }
};

// Runs between any two bytes of the log, in the middle of a line or of a
// tosser's run, count what one read of the whole lines counts.
TEST(HistoryFormatsTest, RunsAtAnyByteOfTheLogCountWhatOneReadCounts) {
  for (const FormatCase& c : kFormats) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.today.year) + " seed " +
                   std::to_string(seed));
      std::mt19937 random(seed);
      const std::string log = c.log();
      FormatScene s(c);
      for (std::size_t at = 0; at < log.size();) {
        const std::size_t chunk = std::min<std::size_t>(log.size() - at, 1 + random() % 400);
        s.append(log.substr(at, chunk));
        at += chunk;
        s.runAndCompare();
        if (testing::Test::HasFailure()) return;
      }
      s.runAndCompare();
      // The history went on from where its reader last held nothing, not
      // from the start.
      const std::string history = s.read("history.txt");
      const std::size_t offset = history.find("\noffset ");
      ASSERT_NE(offset, std::string::npos);
      EXPECT_GT(std::stoull(history.substr(offset + 8)), log.size() / 2) << history;
    }
  }
}

// A log rotated at any byte count, its rest read from the rotated file,
// counts what one read of the two logs one after the other counts: by the
// numbered name, and by a dateext name that line 9 gives.
TEST(HistoryFormatsTest, ARotatedLogCountsAsTheLogsOneAfterTheOther) {
  const struct {
    const char* pattern;
    const char* name;
  } namings[] = {{"", "tosser.log.1"}, {"tosser.log-*", "tosser.log-20260115"}};
  for (const FormatCase& c : kFormats) {
    for (const auto& naming : namings) {
      SCOPED_TRACE(std::string(c.format) + " " + naming.name);
      const std::string log = c.log();
      const std::size_t cut = log.size() / 2;
      const std::size_t run = cut / 2 + 7;
      FormatScene s(c, naming.pattern);
      s.append(log.substr(0, run));
      s.runAndCompare();
      // The old log ends with its line end; the runs before and after it
      // meet anywhere.
      const std::size_t end = log.find('\n', cut) + 1;
      s.append(log.substr(run, end - run));
      s.rotate(naming.name);
      s.append(log.substr(end, 40));
      s.runAndCompare();
      s.append(log.substr(end + 40));
      s.runAndCompare();
    }
  }
}

// Every format's own samples, read with a history that a run saves after each
// line, count what one read of them counts.
TEST(HistoryFormatsTest, EachFormatsSamplesReadWithAHistoryCountWhatOneReadCounts) {
  for (const LogFormat format : logFormats()) {
    for (const FormatSample& sample : format->samples) {
      for (const CalendarDate today : {CalendarDate{2025, 12, 30}, CalendarDate{2026, 1, 15}}) {
        SCOPED_TRACE(std::string(format->name) + " " + std::to_string(today.month));
        // The rows' names are literals, ended by a NUL.
        FormatScene s({format->name.data(), nullptr, today});
        for (std::string_view rest = sample.lines; !rest.empty();) {
          const std::size_t end = rest.find('\n') + 1;
          s.append(std::string(rest.substr(0, end)));
          rest.remove_prefix(end);
          s.runAndCompare();
        }
      }
    }
  }
}

// A copytruncate at any byte, in the middle of a line or of a tosser's run,
// and a history deleted after it, count what one read of the copy and the
// log one after the other counts.
TEST(HistoryFormatsTest, ACopyTruncateAtAnyByteCountsAsTheLogsOneAfterTheOther) {
  for (const FormatCase& c : kFormats) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(c.format) + " seed " + std::to_string(seed));
      std::mt19937 random(seed);
      const std::string log = c.log();
      const std::size_t run = random() % log.size();
      const std::size_t cut = run + random() % (log.size() - run);
      FormatScene s(c);
      s.append(log.substr(0, run));
      s.runAndCompare();
      s.append(log.substr(run, cut - run));
      s.copyTruncate();
      s.append(log.substr(cut, (log.size() - cut) / 2));
      s.runAndCompare();
      s.append(log.substr(cut + (log.size() - cut) / 2));
      if (seed % 2 == 0) {
        s.files().remove("history.txt");
        s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
        ASSERT_EQ(s.run(), 0);
        EXPECT_NE(s.errors_.str().find("built anew from tosser.log.1, then tosser.log"),
                  std::string::npos)
            << s.errors_.str();
      }
      s.runAndCompare();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The history and the rotated log it read are inputs: a bulletin may not
// take their place, in memory nor on the disk, where a hard link is the
// system's own.
TEST(HistoryFormatsTest, ABulletinOnTheHistoryOrARotatedLogIsRefusedWith141) {
  for (const bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk ? "on disk" : "in memory");
    FormatScene s(kFormats[3], "", onDisk);
    s.append(sbbsEchoLog());
    s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "history.txt");
    ASSERT_EQ(s.run(), 0);
    s.rotate("tosser.log.1");
    s.append(sbbsEchoLog());
    s.writeConfig("tosser.log", "daily.ans", "tosser.log.1", "history.txt");
    EXPECT_EQ(s.run(), 32);
    EXPECT_NE(s.out_.str().find("141"), std::string::npos);
    EXPECT_EQ(s.read("tosser.log.1"), sbbsEchoLog());
    s.files().link("history.txt", "link.ans");
    s.writeConfig("tosser.log", "daily.ans", "link.ans", "history.txt");
    EXPECT_EQ(s.run(), 32);
    EXPECT_NE(s.out_.str().find("141"), std::string::npos);
  }
}

// The check report quotes the history's part as the rest: a path's bytes
// from 0x80 up, and its control bytes, never reach the terminal raw.
TEST(HistoryFormatsTest, CheckQuotesTheHistorysPaths) {
#ifdef _WIN32
  GTEST_SKIP() << "a file name of any bytes is a POSIX one";
#else
  FormatScene s(kFormats[3]);
  s.append(sbbsEchoLog());
  s.writeConfig("tosser.log", "daily.ans", "monthly.ans", "hist\x81\x1b.txt");
  ASSERT_EQ(s.check(), 0);
  const std::string report = s.out_.str();
  EXPECT_NE(report.find("  file              hist\\x81\\x1b.txt\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("\x1b"), std::string::npos);
#endif
}

TEST(HistoryFormatsTest, Line9NamesTheRotatedLogsByAPatternAfterThePath) {
  const struct {
    std::string line9;
    std::string pattern;
  } cases[] = {
      {"history.txt", ""},
      {"history.txt  rotated=tosser.log-*", "tosser.log-*"},
      {"history.txt remark rotated=old.log", "old.log"},
      {"   rotated=tosser.log-*", ""},  // no history, no rotated logs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line9);
    test::LineSource cfg({"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "", c.line9});
    Warnings warnings;
    EXPECT_EQ(readConfiguration(cfg, warnings).rotatedPattern, c.pattern);
  }
  // A misspelt key is told of, and the line read as before.
  for (const char* misspelt : {"history.txt rotate=tosser.log-*", "history.txt Rotated=x.log"}) {
    SCOPED_TRACE(misspelt);
    test::LineSource cfg({"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "", misspelt});
    Warnings warnings;
    EXPECT_EQ(readConfiguration(cfg, warnings).rotatedPattern, "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, 9);
    EXPECT_NE(warnings[0].text.find("knows rotated=NAME"), std::string::npos) << warnings[0].text;
  }
  for (const char* wrong : {"history.txt rotated=", "history.txt rotated=/var/log/t.log-*",
                            "history.txt rotated=a*b*"}) {
    SCOPED_TRACE(wrong);
    test::LineSource cfg({"Y", "", "tosser.log", "d.ans", "m.ans", "", "", "", wrong});
    Warnings warnings;
    try {
      readConfiguration(cfg, warnings);
      ADD_FAILURE() << "read";
    } catch (const RunError& failure) {
      EXPECT_EQ(failure.number(), error::kIllegalName);
    }
  }
}

}  // namespace
}  // namespace torva
