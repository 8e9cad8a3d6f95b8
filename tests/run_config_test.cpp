#include "run/run_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/run_error.h"
#include "formats/crashmail_log.h"
#include "formats/enigma_log.h"
#include "formats/fmail_log.h"
#include "formats/hpt_log.h"
#include "formats/log_line.h"
#include "formats/mystic_log.h"
#include "formats/sbbsecho_log.h"
#include "run/run_files.h"
#include "test_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// torva.cfg as a table of lines, one record each.
class RunConfigTest : public ::testing::Test {
 protected:
  // Clears warnings_ first, since several tests read once per case and count what that one read
  // gave.
  RunConfig read(Lines lines) {
    test::LineSource cfg(std::move(lines));
    warnings_.clear();
    return readConfiguration(cfg, warnings_);
  }

  // A read that succeeds is itself a test failure. RunError(0) is returned then, so that the
  // caller's checks on number and text still have an object to work on.
  RunError failureOf(Lines lines) {
    const std::optional<RunError> failure = test::runErrorOf([&] { read(std::move(lines)); });
    if (!failure) ADD_FAILURE() << "no error";
    return failure.value_or(RunError(0));
  }

  Warnings warnings_;
};

TEST_F(RunConfigTest, TakesTheFixedPositionsOfFiveLines) {
  const RunConfig config =
      read({"yes please", "anything at all", "tosser.log  the log", "daily.ans", "monthly.ans"});
  EXPECT_EQ(config.viewerSwitch, 'y');
  EXPECT_EQ(config.logPath.text, "tosser.log");
  EXPECT_EQ(config.dailyPath.text, "daily.ans");
  EXPECT_EQ(config.monthlyPath.text, "monthly.ans");
  // The run's files say where torva.cfg gives their paths, for the messages.
  const std::vector<RunFileEntry> files = runFiles(config, {});
  EXPECT_EQ(filesOf(files, RunFileEntry::Role::kLog).at(0).origin, "line 3 of torva.cfg");
  EXPECT_EQ(filesOf(files, RunFileEntry::Role::kBulletin).at(1).origin, "line 5 of torva.cfg");
  EXPECT_TRUE(config.boardLine.empty());
  EXPECT_TRUE(config.networkLine.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(RunConfigTest, SwitchIsTheFirstCharacterExactly) {
  EXPECT_EQ(read({"", "", "l", "d", "m"}).viewerSwitch, ' ');
  EXPECT_EQ(read({" Y", "", "l", "d", "m"}).viewerSwitch, ' ');
  EXPECT_EQ(read({"Y", "", "l", "d", "m"}).viewerSwitch, 'Y');
  EXPECT_EQ(read({"n", "", "l", "d", "m"}).viewerSwitch, 'n');
}

// A "Y" moved off column 1 leaves the codes off, as the reading rule says,
// and is warned about; other letters so moved are not meant as the switch.
TEST_F(RunConfigTest, SwitchMovedOffColumnOneIsWarnedAbout) {
  // The column in the warning counts from 1, so eight spaces before "yes" put the y in column 9.
  // "No, Y" gives no warning because column 1 is not a space there.
  const struct {
    std::string line;
    std::string warning;  // empty for none
  } cases[] = {
      {" Y",
       "torva.cfg: line 1: the viewer codes stay off: column 1 is a space, and only a Y or y "
       "in column 1 turns them on (\"Y\" is in column 2)"},
      {"        yes",
       "torva.cfg: line 1: the viewer codes stay off: column 1 is a space, and only "
       "a Y or y in column 1 turns them on (\"y\" is in column 9)"},
      {"Y", ""},
      {" N", ""},
      {"  ", ""},
      {"", ""},
      {"No, Y", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    read({c.line, "", "l", "d", "m"});
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings_.empty());
    } else {
      ASSERT_EQ(warnings_.size(), 1u);
      EXPECT_EQ(warnings_[0].describe(), c.warning);
    }
  }
}

// A path that runs on past column 35 is known only by its start, which names
// another file: it is marked so that opening it is refused.
TEST_F(RunConfigTest, PathsPastColumn35AreMarkedCut) {
  // A full path of 35 characters and a longer one that was cut give the same text, so only the cut
  // flag tells them apart. Column 36 decides it: a space there ends the path, while the q of the
  // 36-character case means that the path went on.
  const std::string p35(35, 'p');
  const struct {
    const char* name;
    std::string line;
    std::string text;
    bool cut;
  } cases[] = {
      {"34 characters", std::string(34, 'p'), std::string(34, 'p'), false},
      {"35 characters", p35, p35, false},
      {"35 characters, a space and a remark", p35 + " the log", p35, false},
      {"35 characters, a tab's spaces and a remark", p35 + "     the log", p35, false},
      {"36 characters", p35 + "q", p35, true},
      {"40 characters", std::string(40, 'p'), p35, true},
      {"a short path and a long remark", "log.txt " + std::string(40, 'r'), "log.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunConfig config = read({"Y", "", c.line, "d", "m"});
    EXPECT_EQ(config.logPath.text, c.text);
    EXPECT_EQ(config.logPath.cut, c.cut);
  }
}

TEST_F(RunConfigTest, FourLinesLeaveTheMonthlyPathBlank) {
  EXPECT_TRUE(read({"Y", "", "l", "d"}).monthlyPath.text.empty());
}

TEST_F(RunConfigTest, ThreeLinesAreError146SayingWhereTheFileEnds) {
  const RunError e = failureOf({"Y", "", "l"});
  EXPECT_EQ(e.number(), error::kReadAfterEnd);
  EXPECT_EQ(e.failure(), "torva.cfg ends before line 4");
}

// Lines 6 and 7 are the panel's board and network lines; absent or blank,
// the built-in ones stay, and they are read only while the file goes on.
TEST_F(RunConfigTest, BoardAndNetworkLinesFromLinesSixAndSeven) {
  const Lines five = {"Y", "", "l", "d", "m"};
  // Takes a copy of the five lines, so that no case sees the lines another one added.
  const auto with = [&](Lines more) {
    Lines lines = five;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const struct {
    const char* name;
    Lines lines;
    std::string board;
    std::string network;
    int warnings;
  } cases[] = {
      {"five lines", five, "", "", 0},
      {"six lines", with({"The Lighthouse BBS"}), "The Lighthouse BBS", "", 0},
      {"blank board line", with({"   ", "FidoNet 2:280/464"}), "", "FidoNet 2:280/464", 0},
      {"trailing spaces dropped", with({"  Board       ", "Net  "}), "  Board", "Net", 0},
      {"34 characters", with({std::string(34, 'b')}), std::string(34, 'b'), "", 0},
      {"35 characters are cut, with a warning", with({"", std::string(35, 'n')}), "",
       std::string(34, 'n'), 1},
      {"control bytes and CP437 bytes kept as read", with({"\x01\xDB Board \xDB"}),
       "\x01\xDB Board \xDB", "", 0},
      {"a ninth line is not read", with({"b", "n", "", "more"}), "b", "n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunConfig config = read(c.lines);
    EXPECT_EQ(config.boardLine, c.board);
    EXPECT_EQ(config.networkLine, c.network);
    EXPECT_EQ(warnings_.size(), static_cast<std::size_t>(c.warnings));
  }
  // The table only counts warnings; this read checks the wording, with the shortened text in it.
  read(with({std::string(40, 'b')}));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0].describe(),
            "torva.cfg: line 6: the board line is longer than 34 characters; the panel shows \"" +
                std::string(34, 'b') + "\"");
}

// Line 8 names the log's format, in any case; blank, "auto" or absent leaves
// it to be told from the log.
TEST_F(RunConfigTest, Line8NamesTheLogFormat) {
  const Lines seven = {"Y", "", "l", "d", "m", "Board", "Net"};
  const auto with = [&](std::string line8) {
    Lines lines = seven;
    lines.push_back(std::move(line8));
    return lines;
  };
  const struct {
    std::string line;
    LogFormat format;
  } cases[] = {
      {"squish", &kSquishFormat},
      {"crashmail", &kCrashMailFormat},
      {"CrashMail", &kCrashMailFormat},
      {"sbbsecho", &kSbbsEchoFormat},
      {"hpt  the Husky tosser", &kHptFormat},
      {"fmail", &kFmailFormat},
      {"enigma", &kEnigmaFormat},
      {"mystic", &kMysticFormat},
      {"auto", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {" crashmail", &kCrashMailFormat},
      {"hpt:", &kHptFormat},
      {"HPT:%d.%m.%y %H:%M", &kHptFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const RunConfig config = read(with(c.line));
    EXPECT_EQ(config.logFormat.format, c.format);
    EXPECT_EQ(config.logFormat.line, c.format ? 8 : 0);
  }
  EXPECT_FALSE(read(seven).logFormat.format);
  EXPECT_FALSE(read({"Y", "", "l", "d", "m"}).logFormat.format);

  const FormatStamp stamp = read(with("sbbsecho:%b %d %H:%M:%S")).logFormat.stamp;
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->text(), "%b %d %H:%M:%S");
  EXPECT_TRUE(stamp->match("Jan 15 20:15:33"));
  // SBBSecho's own LogTimeFormat, named or not, is the one its name alone means.
  EXPECT_FALSE(read(with("sbbsecho")).logFormat.stamp);
  EXPECT_EQ(read(with("sbbsecho:")).logFormat.stamp->text(), "%Y-%m-%d %H:%M:%S");
  EXPECT_EQ(formatWithStamp(&kSbbsEchoFormat, read(with("sbbsecho:")).logFormat.stamp), "sbbsecho");
  EXPECT_EQ(formatWithStamp(&kSbbsEchoFormat, stamp), "sbbsecho:%b %d %H:%M:%S");

  // hpt's LogDateFormat may leave the date to the run header.
  const FormatStamp hpt = read(with("  hpt:%H:%M:%S  ")).logFormat.stamp;
  ASSERT_TRUE(hpt);
  EXPECT_EQ(hpt->text(), "%H:%M:%S");
  EXPECT_TRUE(hpt->match("20:15:33"));
  EXPECT_FALSE(read(with("hpt")).logFormat.stamp);
  EXPECT_FALSE(read(with("hpt:")).logFormat.stamp);
  EXPECT_EQ(formatWithStamp(&kHptFormat, hpt), "hpt:%H:%M:%S");
}

// A format's name on line 6 or 7, most likely added to a file of five lines,
// is told of; a board line that only starts like one is not.
TEST_F(RunConfigTest, AFormatNameOnAPanelLineIsWarnedAbout) {
  const struct {
    Lines lines;
    int warnedLine;
  } cases[] = {
      {{"Y", "", "l", "d", "m", "crashmail"}, 6},
      {{"Y", "", "l", "d", "m", "Board", " Mystic "}, 7},
      {{"Y", "", "l", "d", "m", "sbbsecho:%b %d %H:%M:%S"}, 6},
      {{"Y", "", "l", "d", "m", "Hpt Fans BBS", "Net"}, 0},
  };
  for (const auto& c : cases) {
    Warnings warnings;
    test::LineSource cfg(c.lines);
    readConfiguration(cfg, warnings);
    if (c.warnedLine == 0) {
      EXPECT_TRUE(warnings.empty()) << c.lines[5];
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.lines[5];
    EXPECT_EQ(warnings[0].line, c.warnedLine);
    EXPECT_NE(warnings[0].text.find("goes on line 8"), std::string::npos) << warnings[0].text;
  }
}

TEST_F(RunConfigTest, AnUnknownFormatOnLine8IsError004ListingTheNames) {
  const Lines seven = {"Y", "", "l", "d", "m", "Board", "Net"};
  Lines lines = seven;
  lines.push_back("squash");
  const RunError unknown = failureOf(lines);
  EXPECT_EQ(unknown.number(), error::kIllegalName);
  EXPECT_EQ(unknown.explanation(),
            "line 8 of torva.cfg names the log format \"squash\": TORVA knows no such format; the "
            "names are squish, crashmail, sbbsecho (or sbbsecho:FORMAT), hpt (or hpt:FORMAT), "
            "fmail, enigma, "
            "mystic; auto, or a blank line, tells the format from the log (run time error 004)");
  lines.back() = "sbbsecho:%Y-%m-%d %H:%M:%S %Q";
  const RunError stamp = failureOf(lines);
  EXPECT_EQ(stamp.number(), error::kIllegalName);
  EXPECT_EQ(stamp.explanation(),
            "line 8 of torva.cfg gives SBBSecho's LogTimeFormat \"%Y-%m-%d %H:%M:%S %Q\": TORVA "
            "does not read the conversion %Q of the time format (run time error 004)");
  lines.back() = "hpt:%Y-%m-%d";
  EXPECT_EQ(failureOf(lines).explanation(),
            "line 8 of torva.cfg gives hpt's LogDateFormat \"%Y-%m-%d\": the time format writes no "
            "hour (%H) (run time error 004)");
}

// Line 10 names the twins in any case and order, each once; a blank line,
// or none, names none. Any other word is error 004, listing the words.
TEST_F(RunConfigTest, Line10NamesTheTwins) {
  const Lines nine = {"Y", "", "l", "d", "m", "", "", "", ""};
  const struct {
    const char* line;
    std::vector<TwinKind> twins;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"asc", {TwinKind::kAscii}},
      {"JSON Html", {TwinKind::kHtml, TwinKind::kJson}},
      {"  utf8  html utf8 ", {TwinKind::kUtf8, TwinKind::kHtml}},
      {"asc utf8 html json", {TwinKind::kAscii, TwinKind::kUtf8, TwinKind::kHtml, TwinKind::kJson}},
  };
  for (const auto& c : cases) {
    Lines lines = nine;
    lines.push_back(c.line);
    EXPECT_EQ(read(lines).twins, c.twins) << c.line;
  }
  EXPECT_TRUE(read(nine).twins.empty());
  Lines lines = nine;
  lines.push_back("asc htm");
  const RunError unknown = failureOf(lines);
  EXPECT_EQ(unknown.number(), error::kIllegalName);
  EXPECT_EQ(unknown.explanation(),
            "line 10 of torva.cfg names the twin \"htm\": TORVA knows no such twin of the "
            "bulletins; the words are asc, utf8, html and json, separated by spaces; a blank "
            "line writes no twin (run time error 004)");
}

// The string constructor repeats only single bytes, and a u umlaut takes two in UTF-8.
std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Lines 6 and 7 saved by an editor that writes UTF-8: back to CP437 for the
// panel where every character has a CP437 glyph, else kept as read and
// warned about, naming the line. CP437 text stays as it is.
TEST_F(RunConfigTest, PanelLinesInUtf8BecomeCp437) {
  // The limit of 34 is applied after the conversion: 17 x and 17 two-byte umlauts are 51 bytes but
  // come out as 34 characters, so nothing is cut. The byte 0x81 alone is not UTF-8, so the CP437
  // line passes unchanged. The euro sign is valid UTF-8 without a CP437 glyph, which is the case
  // that warns.
  const struct {
    const char* name;
    std::string line;
    std::string shown;
    bool warned;
  } cases[] = {
      {"u umlaut", "B\xc3\xbcro Nord BBS", "B\x81ro Nord BBS", false},
      {"box line and block", "\xe2\x95\x90 Node \xe2\x96\x88", "\xcd Node \xdb", false},
      {"34 characters in 51 bytes", std::string(17, 'x') + repeated("\xc3\xbc", 17),
       std::string(17, 'x') + std::string(17, '\x81'), false},
      {"CP437 bytes", "B\x81ro \xdb", "B\x81ro \xdb", false},
      {"a euro sign", "Net \xe2\x82\xac 2:280/464", "Net \xe2\x82\xac 2:280/464", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunConfig config = read({"Y", "", "l", "d", "m", "Board", c.line});
    EXPECT_EQ(config.networkLine, c.shown);
    if (!c.warned) {
      // The text after << is built only when the check fails, that is, when there is a first
      // warning to describe.
      EXPECT_TRUE(warnings_.empty()) << warnings_[0].describe();
      continue;
    }
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0].describe(),
              "torva.cfg: line 7: the network line is UTF-8 text with a character that code page "
              "437 has no glyph for, so the panel shows its bytes as CP437 characters; write it "
              "with the characters of code page 437 only");
  }
}

}  // namespace
}  // namespace torva
