#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "bulletin/bulletin_twins.h"
#include "bulletin/html_twin.h"
#include "fake_console.h"
#include "memory_file_system.h"
#include "run/run_driver.h"
#include "run/twin_files.h"
#include "test_support.h"

namespace torva {
namespace {

using test::crlf;

// The scene's clock stands at 5 Jan 1995, so the last two lines are today's and give 0 + 123 = 123
// received today. The bad packet of 2 Jan counts for the month but not for today.
const std::string kLog = crlf({
    ": 03 Jan 10:00:00         NET.DEV         Toss=1111  Sent=0522  Dupe=0010",
    "! 02 Jan 11:00:00 bad packet",
    ": 05 Jan 23:14:40         NET.DEV         Toss=0000  Sent=0045  Dupe=0002",
    ": 05 Jan 23:15:02         LOCAL.CHAT      Toss=0123  Sent=0000  Dupe=0000",
});

// A board in memory whose torva.cfg names `twins` on line 10, and the last
// good twins of an earlier run beside its bulletins.
struct TwinScene {
  explicit TwinScene(std::string twins = "asc utf8 html json") {
    files.write("echo.lst",
                crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chat"}));
    setLines({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans", "", "", "", "",
              std::move(twins)});
    files.write("tosser.log", kLog);
  }
  // Replaces the whole of torva.cfg and keeps the same lines in `cfg`, so that a test can look up
  // the name in force by its index: 2 is the log, 3 the daily bulletin, 4 the monthly and 8 the
  // history.
  void setLines(std::vector<std::string> lines) {
    cfg = std::move(lines);
    std::string text;
    for (const std::string& line : cfg) text += line + "\r\n";
    files.write("torva.cfg", text);
  }
  // `number` counts from 1, as the lines of torva.cfg do, and must name a line that `cfg` already
  // has: setLine(9, ...) changes index 8. No line is added.
  void setLine(std::size_t number, std::string text) {
    std::vector<std::string> lines = cfg;
    lines[number - 1] = std::move(text);
    setLines(std::move(lines));
  }

  // Each call makes a new driver over the same files and output streams, so what one run leaves
  // behind is there for the next, and captured text adds up.
  RunDriver driver(ConsoleFiles streams = {}) {
    return RunDriver(clock, screen, out, ErrorChannel{errors, "\n", false}, files, streams);
  }
  // The tally is copied out because the driver is gone once this returns. It is copied whatever
  // the status is.
  int run(ConsoleFiles streams = {}) {
    RunDriver made = driver(streams);
    const int status = made.run();
    tally = made.tally();
    return status;
  }
  int check() { return driver().check("\n"); }
  // Names of the top directory only, as a set, so that comparisons do not depend on the order in
  // which the file system lists them.
  std::set<std::string> names() {
    const std::vector<std::string> all = files.namesIn(".");
    return {all.begin(), all.end()};
  }

  std::vector<std::string> cfg;
  test::MemoryFileSystem files;
  FixedClock clock{{1995, 1, 5}};
  test::FakeConsole console;
  // Members are initialised in the order they are declared, so `console` has to stay above the
  // screen that is built on it.
  ConsoleScreen screen{console, "FidoNet 1:234/567 - ThornNet 9:1/1"};
  std::ostringstream out;
  std::ostringstream errors;
  ActivityTally tally;
};

// What a good run without twins or a history leaves: its three inputs and the two bulletins.
const std::set<std::string> kBoard = {"daily.ans", "echo.lst", "monthly.ans", "torva.cfg",
                                      "tosser.log"};
// Three kinds for each of two bulletins and one torva.json for both: 3 x 2 + 1 = 7 files.
const std::set<std::string> kAllTwins = {"daily.asc",   "daily.html",   "daily.utf8.ans",
                                         "monthly.asc", "monthly.html", "monthly.utf8.ans",
                                         "torva.json"};

// Takes `a` by value, so the constant sets passed in stay as they are.
std::set<std::string> joined(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Without twins on line 10 (the line blank, all spaces, or none at all) the
// run writes what it always wrote, byte for byte; with them, the bulletins
// and the panel are still the same bytes.
TEST(TwinRun, TheBulletinsAndThePanelNeverChange) {
  TwinScene before("");
  before.setLines({"Y", "TORVA settings", "tosser.log", "daily.ans", "monthly.ans"});
  ASSERT_EQ(before.run(), 0) << before.errors.str();
  // The cast gives the null pointer the same type as the string literals; a bare nullptr would
  // leave the list without one common element type.
  for (const char* line10 :
       {"", "     ", static_cast<const char*>(nullptr), "asc utf8 html json"}) {
    SCOPED_TRACE(line10 == nullptr ? "(no line 10)" : line10);
    TwinScene s(line10 == nullptr ? "" : line10);
    if (line10 == nullptr) s.setLines({s.cfg.begin(), s.cfg.end() - 1});
    ASSERT_EQ(s.run(), 0) << s.errors.str();
    EXPECT_EQ(s.files.bytes("daily.ans"), before.files.bytes("daily.ans"));
    EXPECT_EQ(s.files.bytes("monthly.ans"), before.files.bytes("monthly.ans"));
    EXPECT_EQ(s.console.calls, before.console.calls);
    EXPECT_EQ(s.out.str(), before.out.str());
    EXPECT_EQ(s.errors.str(), "");
    // Only the last of the four values starts with 'a', so it alone is expected to add twins. The
    // null test comes first because the pointer is read right after it.
    EXPECT_EQ(s.names(), line10 != nullptr && *line10 == 'a' ? joined(kBoard, kAllTwins) : kBoard);
  }
}

// Each twin is made from the bytes of the bulletin it is written beside,
// whatever the case of its word and however often it is named.
TEST(TwinRun, EachTwinIsMadeFromItsBulletin) {
  // Mixed case, a double space and `asc` named twice: the set of names below still has to be the
  // plain seven.
  TwinScene s("JSON html  Asc utf8 asc");
  ASSERT_EQ(s.run(), 0) << s.errors.str();
  EXPECT_EQ(s.names(), joined(kBoard, kAllTwins));
  for (const std::string bulletin : {"daily", "monthly"}) {
    SCOPED_TRACE(bulletin);
    const std::string ans = s.files.bytes(bulletin + ".ans");
    EXPECT_EQ(s.files.bytes(bulletin + ".asc"), asciiTwin(ans));
    EXPECT_EQ(s.files.bytes(bulletin + ".utf8.ans"), utf8Twin(ans));
    // The HTML twin needs a title besides the bulletin's bytes; its date is that of the scene's
    // clock.
    EXPECT_EQ(s.files.bytes(bulletin + ".html"),
              htmlTwin(ans, bulletin == "daily" ? "Daily Echo/Net mail Activity for 5 Jan 1995"
                                                : "Echo/Net mail Activity by Area for 5 Jan 1995"));
  }
  // The numbers follow from kLog: 0 + 123 received today and one bad packet this month. LOCAL.CHAT
  // is at index 1 because it is the second line of echo.lst.
  const nlohmann::json figures = nlohmann::json::parse(s.files.bytes("torva.json"));
  EXPECT_EQ(figures["version"], 1);
  EXPECT_EQ(figures["today"]["received"], 123);
  EXPECT_EQ(figures["thisMonth"]["badPackets"], 1);
  EXPECT_EQ(figures["areas"][1]["tag"], "LOCAL.CHAT");
}

// The rules the table pins down: a twin's ending replaces the last extension of the name, or is
// added where there is none, and neither a dot in a directory nor a leading dot starts an
// extension. The ending is in capitals only if the extension replaced was: DAILY.ANS gives
// DAILY.ASC, but Daily.Ans gives Daily.asc and DAILY gives DAILY.asc. The JSON twin keeps just the
// directory or drive and takes a name of its own.
TEST(TwinRun, TwinsAreNamedBesideTheirBulletins) {
  const struct {
    const char* bulletin;
    const char* asc;
    const char* utf8;
    const char* html;
    const char* json;
  } cases[] = {
      {"daily.ans", "daily.asc", "daily.utf8.ans", "daily.html", "torva.json"},
      {"/srv/bbs/text/daily.ans", "/srv/bbs/text/daily.asc", "/srv/bbs/text/daily.utf8.ans",
       "/srv/bbs/text/daily.html", "/srv/bbs/text/torva.json"},
      {"C:\\BBS\\DAILY.ANS", "C:\\BBS\\DAILY.ASC", "C:\\BBS\\DAILY.UTF8.ANS", "C:\\BBS\\DAILY.HTML",
       "C:\\BBS\\TORVA.JSON"},
      {"C:DAILY.ANS", "C:DAILY.ASC", "C:DAILY.UTF8.ANS", "C:DAILY.HTML", "C:TORVA.JSON"},
      {"text/Daily.Ans", "text/Daily.asc", "text/Daily.utf8.ans", "text/Daily.html",
       "text/torva.json"},
      {"daily", "daily.asc", "daily.utf8.ans", "daily.html", "torva.json"},
      {"DAILY", "DAILY.asc", "DAILY.utf8.ans", "DAILY.html", "torva.json"},
      {"bbs.d/daily", "bbs.d/daily.asc", "bbs.d/daily.utf8.ans", "bbs.d/daily.html",
       "bbs.d/torva.json"},
      {".daily", ".daily.asc", ".daily.utf8.ans", ".daily.html", "torva.json"},
      {"daily.txt", "daily.asc", "daily.utf8.ans", "daily.html", "torva.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulletin);
    EXPECT_EQ(twinPathBeside(c.bulletin, TwinKind::kAscii), c.asc);
    EXPECT_EQ(twinPathBeside(c.bulletin, TwinKind::kUtf8), c.utf8);
    EXPECT_EQ(twinPathBeside(c.bulletin, TwinKind::kHtml), c.html);
    EXPECT_EQ(twinPathBeside(c.bulletin, TwinKind::kJson), c.json);
  }
}

// A twin never takes the place of a file of the run, by its name or by a
// link: the run ends with 141 before it writes any twin, and leaves every
// input as it was.
TEST(TwinRun, ATwinNeverTakesTheRunsFiles) {
  const struct {
    const char* name;
    std::function<void(TwinScene&)> arrange;
    std::string explanation;
  } cases[] = {
      {"the tosser log",
       [](TwinScene& s) {
         // The log has to exist under its new name, or the run would have no log to read there;
         // the old tosser.log simply stays on the board, unused.
         s.files.write("daily.asc", kLog);
         s.setLine(3, "daily.asc");
       },
       "cannot write the plain-ASCII twin of the daily bulletin daily.asc: it names the tosser "
       "log, which TORVA reads and never writes"},
      {"echo.lst by a hard link", [](TwinScene& s) { s.files.link("echo.lst", "monthly.html"); },
       "cannot write the HTML twin of the monthly bulletin monthly.html: it names echo.lst, "
       "which TORVA reads and never writes"},
      {"the history", [](TwinScene& s) { s.setLine(9, "daily.utf8.ans"); },
       "cannot write the UTF-8 twin of the daily bulletin daily.utf8.ans: it names the history, "
       "which TORVA reads and never writes"},
      {"the other bulletin", [](TwinScene& s) { s.setLine(5, "daily.asc"); },
       "cannot write the plain-ASCII twin of the daily bulletin daily.asc: it is the monthly "
       "bulletin"},
      {"a bulletin named as the figures", [](TwinScene& s) { s.setLine(5, "torva.json"); },
       "cannot write the figures in JSON torva.json: it is the monthly bulletin"},
      {"a bulletin by a hard link",
       [](TwinScene& s) {
         // A fresh scene has no monthly.ans yet, and the link needs a file to point to.
         s.files.write("monthly.ans", "");
         s.files.link("monthly.ans", "daily.html");
       },
       "cannot write the HTML twin of the daily bulletin daily.html: it is the monthly bulletin"},
      {"another twin", [](TwinScene& s) { s.setLine(5, "daily.txt"); },
       "cannot write the plain-ASCII twin of the monthly bulletin daily.asc: it is the "
       "plain-ASCII twin of the daily bulletin as well"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwinScene s;
    c.arrange(s);
    // Taken after arrange(), so that the files and links a case adds count as already there.
    const std::set<std::string> before = s.names();
    // The log is read through `cfg` because the first case moves it to daily.asc.
    const auto inputs = [&] {
      return s.files.bytes("echo.lst") + s.files.bytes("torva.cfg") + s.files.bytes(s.cfg[2]);
    };
    const std::string read = inputs();
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out.str(), runErrorMessage(error::kAlreadyOpen));
    EXPECT_NE(s.errors.str().find(c.explanation), std::string::npos) << s.errors.str();
    std::set<std::string> written = before;
    written.insert({s.cfg[3], s.cfg[4]});
    if (s.cfg[8] != "") written.insert(s.cfg[8]);
    EXPECT_EQ(s.names(), written);
    EXPECT_EQ(inputs(), read);
  }
}

// Standard output into a twin ends the run before the panel is drawn, as
// into a bulletin.
TEST(TwinRun, AConsoleStreamNeverGoesIntoATwin) {
  TwinScene s;
  // The file must exist before its identity can be taken. That identity, not a name, is what tells
  // the run where standard output goes.
  s.files.write("monthly.utf8.ans", "the output so far");
  const ConsoleFiles console{s.files.identityOf("monthly.utf8.ans"), std::nullopt};
  EXPECT_EQ(s.run(console), 32);
  EXPECT_TRUE(s.console.calls.empty());
  // Unlike the other refusals, this one puts no message on standard output, since that text would
  // itself land in the twin; the reason is found in the error text alone.
  EXPECT_EQ(s.out.str(), "");
  EXPECT_NE(s.errors.str().find("standard output goes into the UTF-8 twin of the monthly "
                                "bulletin monthly.utf8.ans"),
            std::string::npos)
      << s.errors.str();
  EXPECT_EQ(s.files.bytes("monthly.utf8.ans"), "the output so far");
}

// One path for both bulletins gives one file, the monthly bulletin, and so
// one file for each twin, the monthly's.
TEST(TwinRun, OnePathForBothBulletinsGivesTheMonthlysTwins) {
  // Both bulletins lead to monthly.asc here, yet the run is not refused, as it is for daily.ans
  // and daily.txt: there two different bulletins claim one twin, here there is only one bulletin.
  TwinScene s("asc");
  s.setLine(4, "monthly.ans");
  ASSERT_EQ(s.run(), 0) << s.errors.str();
  EXPECT_EQ(s.files.bytes("monthly.asc"), asciiTwin(s.files.bytes("monthly.ans")));
}

// Shows up in the run's message as "input/output error (run time error 024)".
RunError ioFailure() {
  return std::move(RunError(error::kOtherFailure).because("input/output error"));
}

// A twin that cannot be written ends the run with its number; the last good
// twin stays as it was, and no new file is left beside it.
TEST(TwinRun, AFailedTwinEndsTheRunAndLeavesTheLastGoodOne) {
  // `number` selects the message expected on standard output, while `explanation` is the whole
  // error text, compared for equality and not just searched for.
  const struct {
    const char* name;
    std::function<void(TwinScene&)> arrange;
    const char* twin;
    int number;
    std::string explanation;
  } cases[] = {
      {"a full disk",
       [](TwinScene& s) {
         // A twin is first written as a new file beside it, whose name goes on from the twin's
         // with .tmp. The fault strikes that file, so daily.asc itself is still untouched when the
         // write fails.
         s.files.faultsOfNewFiles("daily.asc.tmp").write =
             std::move(RunError(error::kDiskFull).because("no room left"));
       },
       "daily.asc", error::kDiskFull,
       "torva: cannot write the plain-ASCII twin of the daily bulletin daily.asc: no room left "
       "(run time error 007)\n"},
      {"a new file that fails to close",
       [](TwinScene& s) { s.files.faultsOfNewFiles("monthly.html.tmp").close = ioFailure(); },
       "monthly.html", error::kOtherFailure,
       "torva: cannot write the HTML twin of the monthly bulletin monthly.html: input/output "
       "error (run time error 024)\n"},
      {"a directory where no file may be made",
       [](TwinScene& s) {
         // The bulletin is put there beforehand, so the run can write it without making a file in
         // the directory. The twin needs a new file, and so is the first to meet the read-only
         // directory.
         s.files.makeDirectory("text");
         s.files.write("text/daily.ans", "");
         s.files.write("text/daily.asc", "last good");
         s.setLine(4, "text/daily.ans");
         s.files.readOnlyDirectories.insert("text");
       },
       "text/daily.asc", error::kAccessDenied,
       "torva: cannot write the plain-ASCII twin of the daily bulletin text/daily.asc: "
       "permission denied (run time error 065)\n"},
      {"every new name beside it taken",
       [](TwinScene& s) {
         // With `json` alone no other twin is tried before this one. The loop takes the names
         // ending in -00000001 to -00000008, after which the run is expected to give up.
         s.setLine(10, "json");
         for (int n = 1; n <= 8; ++n)
           s.files.write("torva.json.tmp-0000000" + std::to_string(n), "");
       },
       "torva.json", error::kOtherFailure,
       "torva: cannot write the figures in JSON torva.json: every name tried was taken (run time "
       "error 024)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwinScene s;
    // All seven names exist from the start, so twins that are written before the failing one
    // cannot add a name to the set compared below.
    for (const std::string& twin : kAllTwins) s.files.write(twin, "last good");
    c.arrange(s);
    const std::set<std::string> before = s.names();
    EXPECT_EQ(s.run(), 32);
    EXPECT_EQ(s.out.str(), runErrorMessage(c.number));
    EXPECT_EQ(s.errors.str(), c.explanation);
    // Only the twin that failed is held to its old content; others may have been renewed by then.
    EXPECT_EQ(s.files.bytes(c.twin), "last good");
    // The bulletins are new; nothing else is (namesIn() lists the top directory).
    std::set<std::string> expected = before;
    for (const std::string& bulletin : {s.cfg[3], s.cfg[4]}) {
      if (bulletin.find('/') == std::string::npos) expected.insert(bulletin);
    }
    EXPECT_EQ(s.names(), expected);
  }
}

// --check lists each twin with its path and whether it could be written,
// writing none, and ends as the run would where one cannot be; a torva.cfg
// without twins has no such list.
TEST(TwinRun, ACheckTriesEachTwin) {
  TwinScene s("asc json");
  // One twin exists and the other does not, so the list has to say "can be written" in both
  // situations without touching the first or creating the second.
  s.files.write("monthly.asc", "kept");
  const std::set<std::string> before = s.names();
  EXPECT_EQ(s.check(), 0) << s.errors.str();
  EXPECT_NE(s.out.str().find("  twins             asc json\n"), std::string::npos);
  EXPECT_NE(s.out.str().find("Twins (line 10)\n"
                             "  asc   daily    daily.asc: can be written\n"
                             "  asc   monthly  monthly.asc: can be written\n"
                             "  json  both     torva.json: can be written\n\n"),
            std::string::npos)
      << s.out.str();
  EXPECT_EQ(s.names(), before);
  EXPECT_EQ(s.files.bytes("monthly.asc"), "kept");

  TwinScene onLog("html");
  // The log takes the name of the monthly HTML twin, so the daily twin is still listed as good and
  // only the monthly one refused, with the reason a run would give.
  onLog.setLine(3, "monthly.html");
  onLog.files.write("monthly.html", kLog);
  EXPECT_EQ(onLog.check(), 32);
  EXPECT_NE(onLog.out.str().find("  html  daily    daily.html: can be written\n"
                                 "  html  monthly  monthly.html: cannot be written: cannot write "
                                 "the HTML twin of the monthly bulletin monthly.html: it names "
                                 "the tosser log"),
            std::string::npos)
      << onLog.out.str();
  EXPECT_TRUE(onLog.out.str().ends_with(runErrorMessage(error::kAlreadyOpen)));

  TwinScene none("");
  EXPECT_EQ(none.check(), 0);
  // Both spellings are looked for: the heading of the list has a capital, the line among the
  // settings has not.
  EXPECT_EQ(none.out.str().find("Twins"), std::string::npos) << none.out.str();
  EXPECT_EQ(none.out.str().find("twins"), std::string::npos) << none.out.str();
}

// A field of a bulletin as a count: its digits, the separators left out;
// nothing when it is all asterisks, as a count too large for it shows.
std::optional<std::uint64_t> shownCount(std::string_view field) {
  std::uint64_t value = 0;
  bool stars = true;
  // " 1,234" gives 1234: the comma and the space add nothing to the value, but the first digit or
  // comma clears `stars`. A field of spaces only counts as having no number, just like one of
  // asterisks.
  for (const char c : field) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<std::uint64_t>(c - '0');
    stars = stars && (c == '*' || c == ' ');
  }
  if (stars) return std::nullopt;
  return value;
}

// A count of the JSON against the field of the bulletin that shows it: the
// same number, or asterisks where its digits do not fit the field.
void expectShown(const nlohmann::json& count, std::string_view field, const char* what) {
  SCOPED_TRACE(what);
  const std::uint64_t exact = count.get<std::uint64_t>();
  const std::optional<std::uint64_t> shown = shownCount(field);
  if (!shown) {
    // Separators do not count: five asterisks are right for 123456, with six digits, but wrong for
    // 12345, whose digits alone would fit.
    EXPECT_GT(std::to_string(exact).size(), trimmedRight(field).size()) << exact << " " << field;
    return;
  }
  EXPECT_EQ(*shown, exact) << field;
}

// Random logs of the fixed-column format, with and without a history: every
// figure of the JSON is the exact count that the bulletins show, read off the
// plain-ASCII twin's columns, and the tally's.
TEST(TwinRun, TheFiguresAreThoseTheBulletinsShow) {
  // Only the first three are in the echo.lst written below; lines for the other two test what
  // happens to areas that are not listed.
  const char* const tags[] = {"NET.DEV", "LOCAL.CHAT", "BBS.ADS", "UNLISTED.ONE", "DUPES"};
  // January stands twice, so that about half the lines fall in the month of the scene's clock and
  // the rest in the months on either side.
  const char* const months[] = {"Dec", "Jan", "Jan", "Feb"};
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    // The seed is in the trace of a failure, and the same build makes the same log from it again.
    // below(n) gives 0 to n - 1, so n must not be 0.
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string log;
    // Can be 0, so an empty log is a valid case as well.
    const unsigned lines = below(300);
    for (unsigned n = 0; n < lines; ++n) {
      char line[96];
      // Days 1 to 6 lie on both sides of the clock's 5 January.
      const unsigned day = 1 + below(6);
      if (below(10) == 0) {
        std::snprintf(line, sizeof line, "! %02u %s 11:%02u:00 bad packet", day, months[below(4)],
                      below(60));
      } else {
        // Counts now and then large enough to fill a field and more, most of
        // them in one area.
        const unsigned most = below(3) == 0 ? 10000 : 30;
        // NET.DEV gets every line of one half and a fifth of the other, about 60 in 100, so that
        // its count for the month can pass 99999 and no longer fit the five columns of the monthly
        // bulletin.
        std::snprintf(line, sizeof line,
                      ": %02u %s %02u:%02u:%02u         %-15s Toss=%04u  Sent=%04u  Dupe=%04u", day,
                      months[below(4)], below(24), below(60), below(60),
                      tags[below(2) == 0 ? 0 : below(5)], below(most), below(most), below(most));
      }
      log += std::string(line) + "\r\n";
    }
    TwinScene s("json asc");
    // The blank line must not become an area. The byte 0x81 is u with two dots in code page 437;
    // the string is broken after it because the letters "be" would otherwise be read as more hex
    // digits of the escape.
    s.files.write("echo.lst",
                  crlf({"NET.DEV        Network development", "", "LOCAL.CHAT     Local chat",
                        "BBS.ADS        Adverts \x81"
                        "ber alles"}));
    s.files.write("tosser.log", log);
    // Even seeds keep a history and odd ones do not; the figures must agree either way.
    const bool history = seed % 2 == 0;
    if (history) s.setLine(9, "torva.hst");
    ASSERT_EQ(s.run(), 0) << s.errors.str();
    const nlohmann::json figures = nlohmann::json::parse(s.files.bytes("torva.json"));
    EXPECT_EQ(figures["version"], 1);
    EXPECT_EQ(figures["date"], "1995-01-05");
    EXPECT_EQ(figures["logFormat"], "squish");
    EXPECT_EQ(figures["history"], history);

    const std::vector<std::string> daily = test::linesOf(s.files.bytes("daily.asc"));
    // Checked with ASSERT because the fixed line numbers below would otherwise read past the end.
    ASSERT_EQ(daily.size(), 15u);
    // Columns count from 1. The result is a view into `line`, so it may only be used on strings
    // that live on, such as those in `daily` and `monthly`.
    const auto field = [](const std::string& line, std::size_t column, std::size_t width) {
      return std::string_view(line).substr(column - 1, width);
    };
    const nlohmann::json& today = figures["today"];
    const nlohmann::json& month = figures["thisMonth"];
    expectShown(today["received"], field(daily[6], 32, 7), "received today");
    expectShown(today["sent"], field(daily[6], 65, 7), "sent today");
    expectShown(today["duplicates"], field(daily[7], 32, 7), "duplicates today");
    expectShown(today["badPackets"], field(daily[7], 65, 7), "bad packets today");
    expectShown(month["received"], field(daily[10], 32, 7), "received this month");
    expectShown(month["sent"], field(daily[10], 65, 7), "sent this month");
    expectShown(month["duplicates"], field(daily[11], 32, 7), "duplicates this month");
    expectShown(month["badPackets"], field(daily[11], 65, 7), "bad packets this month");
    // A time that never occurred is null in the JSON and eight spaces in the bulletin.
    const auto time = [](const nlohmann::json& t) {
      return t.is_null() ? std::string(8, ' ') : t.get<std::string>();
    };
    EXPECT_EQ(field(daily[5], 32, 8), time(today["lastReceived"]));
    EXPECT_EQ(field(daily[5], 65, 8), time(today["lastSent"]));

    const std::vector<std::string> monthly = test::linesOf(s.files.bytes("monthly.asc"));
    const nlohmann::json& areas = figures["areas"];
    ASSERT_EQ(areas.size(), 3u);
    ASSERT_EQ(monthly.size(), 13u);
    // The rows of the areas start at the seventh line of the monthly bulletin, in the same order
    // as the JSON array.
    for (std::size_t n = 0; n < areas.size(); ++n) {
      const std::string& row = monthly[6 + n];
      const nlohmann::json& area = areas[n];
      EXPECT_EQ(std::string(trimmedRight(field(row, 9, 15))), area["tag"]);
      expectShown(area["today"]["received"], field(row, 25, 5), "area received today");
      expectShown(area["thisMonth"]["received"], field(row, 32, 5), "area received this month");
      expectShown(area["today"]["sent"], field(row, 39, 5), "area sent today");
      expectShown(area["thisMonth"]["sent"], field(row, 46, 5), "area sent this month");
    }
    // The same letter as the byte 0x81 in echo.lst, now as the two bytes UTF-8 uses for it.
    EXPECT_EQ(areas[2]["description"],
              "Adverts \xc3\xbc"
              "ber alles");

    // Where the bulletin shows asterisks it cannot confirm the exact number, so some figures are
    // also held against the counts in memory.
    const ActivityTally& t = s.tally;
    EXPECT_EQ(today["received"], t.receivedToday);
    EXPECT_EQ(month["duplicates"], t.dupesMonth);
    EXPECT_EQ(month["badPackets"], t.badPacketsMonth);
    // The index in the JSON is not the slot in the tally: the second listed area is at index 1 but
    // in slot 4.
    EXPECT_EQ(areas[1]["thisMonth"]["sent"], t.area(4).sentMonth);
    EXPECT_EQ(figures["notListed"]["thisMonth"]["received"], t.area(kUnlistedSlot).receivedMonth);
    EXPECT_EQ(figures["notListed"]["today"]["sent"], t.area(kUnlistedSlot).sentToday);
  }
}

}  // namespace
}  // namespace torva
