#include "formats/log_format_detect.h"

#include <gtest/gtest.h>

#include <limits>

#include "bulletin_twins.h"
#include "formats/crashmail_log.h"
#include "formats/enigma_log.h"
#include "formats/fmail_log.h"
#include "formats/hpt_log.h"
#include "formats/log_line.h"
#include "formats/mystic_log.h"
#include "formats/sbbsecho_log.h"
#include "record/text_line_reader.h"
#include "test_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// What the detector settled on. When no line decides, the format is null and the line is 0, so 0
// never stands for a real line: lines count from 1.
struct Detection {
  LogFormat format;
  std::uint64_t line;
};

Detection detect(const Lines& lines) {
  LogFormatDetector detector;
  for (const std::string& line : lines) {
    // A true result means the format is settled, so later lines are not offered. If the lines run
    // out first, the detector is asked all the same and answers null and 0.
    if (detector.offer(line)) break;
  }
  return {detector.decided(), detector.decidingLine()};
}

// The counts stand in parentheses here, while the table below also has a line without them; both
// must be taken for the fixed-column format.
const std::string kSquishTraffic =
    ": 04 Jan 20:15:33 SQSH    NET.DEV        (Toss=0012  Sent=0003  Dupe=0001)";
const std::string kCrashMailStart = "- 30-Dec-25 20:15:33 CrashMail II 1.7 started successfully!";
// Starts with "!" as a Squish bad packet line does, but the date after it has another form. The
// tests use it to show that the format claiming the whole line wins over the fallback for "!"
// lines.
const std::string kCrashMailError = "! 30-Dec-25 20:15:33 Wrong password";

TEST(LogFormatDetect, TheFirstLineWhollyOfOneFormatDecides) {
  const struct {
    const char* name;
    Lines lines;
    LogFormat format = nullptr;
    std::uint64_t line;
  } cases[] = {
      {"a Squish traffic line", {"", "  some text", kSquishTraffic}, &kSquishFormat, 3},
      {"a Squish line of a lower level",
       {"+ 04 Jan 20:15:30 SQSH  Begin, Squish v1.11"},
       &kSquishFormat,
       1},
      {"a fixed-column line of another program",
       {": 04 Jan 20:15:33         NET.DEV         Toss=0012  Sent=0003  Dupe=0001"},
       &kSquishFormat,
       1},
      {"a ! line no format claims", {"junk", "! 04 Jan 21:05:00 (any text)"}, &kSquishFormat, 2},
      {"CrashMail's ! line is CrashMail's",
       {kCrashMailError, kSquishTraffic},
       &kCrashMailFormat,
       1},
      {"CrashMail after noise", {"garbage", kCrashMailStart}, &kCrashMailFormat, 2},
      {"SBBSecho",
       {"2026-01-15 20:15:33 Imported:    12 msgs    FIDO_NETDEV <- NET.DEV"},
       &kSbbsEchoFormat,
       1},
      {"a dated line SBBSecho does not write", {"2026-01-15 20:15:33 backup done"}, nullptr, 0},
      {"hpt", {"", "----------  Tue 30 Dec 2025, hpt/lnx 1.9 2024-03-02"}, &kHptFormat, 2},
      // huskylib src/log.c with LogDateFormat "%Y-%m-%d %H:%M:%S".
      {"hpt with LogDateFormat",
       {"---------------------- Fri 16 Jan 2026, hpt/lnx 1.9.0-cur 2024-03-02"},
       &kHptFormat,
       1},
      {"hpt with LogDateFormat, from a line of its toss summary",
       {"junk", "4 16.01.26 00:00 echo area NET.DEV - 12 msgs"},
       &kHptFormat,
       2},
      {"Mystic", {"+ Dec 30 2025 23:58 => Startup using mutil.ini"}, &kMysticFormat, 1},
      {"FMail's Toss Summary",
       {"----------  Tue 2025-12-30 20:15:33, FMail-lnx64-2.3.2.0 - Toss Summary"},
       &kFmailFormat,
       1},
      {"ENiGMA",
       {"{\"name\":\"ENiGMA\xC2\xBD\",\"hostname\":\"bbs\",\"pid\":4242,\"level\":30,\"msg\":"
        "\"Scanning inbound\",\"time\":\"2025-12-30T22:10:05.120Z\",\"v\":0}"},
       &kEnigmaFormat,
       1},
      {"nothing known", {"hello", "", "world"}, nullptr, 0},
      {"empty", {}, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Detection found = detect(c.lines);
    EXPECT_EQ(found.format, c.format);
    EXPECT_EQ(found.line, c.line);
  }
}

// The driver: a log of no known tosser is read as the fixed-column format
// and warned about, unless it holds nothing but blank lines.
TEST(LogFormatDetect, ALogOfNoKnownTosserIsWarnedAboutUnlessBlank) {
  const std::string echoList = test::crlf({"NET.DEV        Network development"});
  const test::RunOutcome unknown = test::runOnLog(echoList, "hello\nworld\n", "", {2026, 1, 4});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_NE(unknown.errors.find("torva: warning: tosser.log: no line of any tosser TORVA knows"),
            std::string::npos)
      << unknown.errors;
  // The fixed-column format is the fallback, so a failed search still leaves the driver a format
  // to read with, and the exit status stays 0.
  EXPECT_EQ(unknown.format.format, &kSquishFormat);
  // The whole error text must be empty for these, not just free of this one warning: a log with
  // nothing in it is an ordinary state.
  for (const char* blank : {"", "\r\n  \r\n\n"}) {
    EXPECT_EQ(test::runOnLog(echoList, blank, "", {2026, 1, 4}).errors, "");
  }
  // Named on line 8, the format is not looked for, but a log that has none
  // of its lines is told of.
  const test::RunOutcome named = test::runOnLog(echoList, "hello\r\n", "squish", {2026, 1, 4});
  EXPECT_EQ(named.format.format, &kSquishFormat);
  EXPECT_NE(named.errors.find("line 8 of torva.cfg names the format squish (Squish), but no line "
                              "of its first MiB is one of Squish's, so"),
            std::string::npos)
      << named.errors;
  EXPECT_NE(unknown.errors.find("torva --check"), std::string::npos) << unknown.errors;
}

// Line 8 naming a format that the log's lines do not fit is told of on every
// run, with the format the lines look like; a log that fits, or holds only
// blank lines, is not.
TEST(LogFormatDetect, ANamedFormatTheLogDoesNotFitIsWarnedAbout) {
  const std::string echoList = test::crlf({"NET.DEV        Network development"});
  // Three lines, each of CrashMail's format, which is where the "3 lines" in the expected warnings
  // comes from. The second starts with "!" and still must not count as a line of Squish's.
  const std::string crashMailLog = kCrashMailStart + "\n" + kCrashMailError + "\n" +
                                   "= 30-Dec-25 20:15:35 Area NET.DEV -- 4 messages\n";
  const std::string hptLog =
      "---------------------- Fri 16 Jan 2026, hpt/lnx 1.9.0\n"
      "4 2026-01-16 00:00:03 echo area NET.DEV - 12 msgs\n";
  const struct {
    const char* name;
    std::string log;
    const char* line8;
    // Part of the warning's text. It goes on with a count when the lines look like another known
    // format, and with ", so" when they look like none, as with FMail's main log.
    const char* warned;  // nullptr: no warning
  } cases[] = {
      {"sbbsecho on CrashMail's log", crashMailLog, "sbbsecho",
       "names the format sbbsecho (SBBSecho), but no line of its first MiB is one of "
       "SBBSecho's; 3 lines of CrashMail II's (crashmail)"},
      {"squish on CrashMail's log, its ! lines no bad packets", crashMailLog, "squish",
       "names the format squish (Squish), but no line of its first MiB is one of Squish's; 3 "
       "lines of CrashMail II's (crashmail)"},
      {"fmail on FMail's main log",
       "----------  Tue 2025-12-30, FMail-lnx64-2.3.2.0 - Toss\n  20:15:33  Tossing...\n", "fmail",
       "no line of its first MiB is one of FMail (Toss Summary)'s, so"},
      {"crashmail on CrashMail's log", crashMailLog, "crashmail", nullptr},
      {"hpt on hpt's log of LogDateFormat", hptLog, "hpt", nullptr},
      {"hpt:FORMAT on the same", hptLog, "hpt:%Y-%m-%d %H:%M:%S", nullptr},
      {"squish on a fixed-column log", kSquishTraffic + "\n", "squish", nullptr},
      {"an empty log", "\n\n", "mystic", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::RunOutcome run = test::runOnLog(echoList, c.log, c.line8, {2025, 12, 30});
    EXPECT_EQ(run.status, 0);
    if (c.warned == nullptr) {
      // Only the mismatch warning is ruled out here; other warnings may still stand in the text.
      EXPECT_EQ(run.errors.find("names the format"), std::string::npos) << run.errors;
    } else {
      EXPECT_NE(run.errors.find(c.warned), std::string::npos) << run.errors;
    }
  }
}

// A CrashMail log of LOGLEVEL 2 shows runs but no figures.
TEST(LogFormatDetect, RunsWithoutFiguresAreWarnedAbout) {
  const std::string echoList = test::crlf({"NET.DEV        Network development"});
  // Both lines are enough to recognise CrashMail, but neither carries a message count, so the
  // warning has to come from the missing figures and not from an unknown format.
  const test::RunOutcome hidden = test::runOnLog(
      echoList, kCrashMailStart + "\n- 30-Dec-25 20:15:40 CrashMail end\n", "", {2025, 12, 30});
  EXPECT_NE(hidden.errors.find("CrashMail II writes them with LOGLEVEL 3"), std::string::npos)
      << hidden.errors;
}

// Writes the bytes to a file and reads it back to its end. Each line is copied into a string of
// its own, so the result outlives the reader and the file.
Lines wholeLines(std::string_view bytes) {
  test::TempDir dir;
  RecordReader file(FileSystem::system(), kInputRecordLength);
  file.openInput(FilePath(dir.write("log.txt", bytes)));
  TextLineReader reader(file);
  Lines lines;
  while (const auto line = reader.next()) lines.emplace_back(*line);
  file.close();
  return lines;
}

TEST(TextLineReader, LinesEndAtLfCrLfOrCrAndAreGivenWhole) {
  // 100 KiB, longer than the 64 KiB kept of a line. The "next" after it in the table shows that
  // the dropped part is skipped and does not turn up as a further line.
  const std::string longLine(100 * 1024, 'x');
  // CR LF is one end, but LF CR is two. So "\n\r\n\r" splits into LF, CR LF and CR, giving three
  // empty lines, and "d\n\re" gives an empty line between "d" and "e".
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed, LF CR is two ends", "a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},
      {"no end after the last", "a\nb", {"a", "b"}},
      {"empty lines", "\n\r\n\r", {"", "", ""}},
      {"bytes as they stand",
       std::string("\t\0\x1a\xDB", 4) + "\n",
       {std::string("\t\0\x1a\xDB", 4)}},
      {"a long line keeps its first 64 KiB",
       longLine + "\r\nnext",
       {longLine.substr(0, TextLineReader::kMaxLineLength), "next"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wholeLines(c.bytes), c.lines);
  }
  // A CR as the last byte of a buffer's fill, its LF the first of the next.
  std::string edge;
  // Fills all but the last 6 bytes of the buffer with two-byte lines. The "xx\nab\r" that follows
  // takes exactly those 6, which puts the CR last and its LF at the start of the next fill.
  for (std::size_t i = 0; i < (TextLineReader::kBufferSize - 6) / 2; ++i) edge += "x\n";
  edge += "xx\nab\r\nz";
  // Guards the layout itself: with an odd buffer size the CR would fall elsewhere and the test
  // would pass without trying the split.
  ASSERT_EQ(edge[TextLineReader::kBufferSize - 1], '\r');
  const Lines lines = wholeLines(edge);
  // The three added are "xx", "ab" and "z". Were the split CR LF taken for two ends, an empty line
  // after "ab" would make it four.
  ASSERT_EQ(lines.size(), (TextLineReader::kBufferSize - 6) / 2 + 3);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"xx", "ab", "z"}));
}

// The line ends are found 64 bytes at a time: lines of every length up to
// three blocks, each holding other control bytes, ended by LF, CR LF or CR in
// turn, are each given whole wherever a block boundary falls.
TEST(TextLineReader, EndsAreFoundAcrossBlocksPastOtherControlBytes) {
  std::string bytes;
  Lines expected;
  const char* const ends[] = {"\n", "\r\n", "\r"};
  for (std::size_t length = 0; length <= 200; ++length) {
    std::string line(length, 'a');
    // Since 17 leaves 1 when divided by 4, the four control bytes take turns: position 3 gets
    // \x1b, 20 a tab, 37 a NUL, 54 \x1a. None of them may end a line.
    for (std::size_t at = 3; at < length; at += 17) line[at] = "\t\0\x1a\x1b"[at % 4];
    // The only empty line comes first, so a CR end is always followed by an "a" and never by an LF
    // that would join it into one CR LF.
    bytes += line + ends[length % 3];
    expected.push_back(line);
  }
  EXPECT_EQ(wholeLines(bytes), expected);
}

// A reader started again at a line start reads from there up to its limit.
TEST(TextLineReader, RestartsAtALineStartUpToALimit) {
  test::TempDir dir;
  RecordReader file(FileSystem::system(), kInputRecordLength);
  file.openInput(FilePath(dir.write("log.txt", "one\ntwo\r\nthree\rfour\n")));
  TextLineReader reader(file, std::numeric_limits<std::uint64_t>::max(),
                        TextLineReader::kMaxLineLength + 1024);
  ASSERT_EQ(reader.next(), std::optional<std::string_view>("one"));
  // "three" starts at byte 9 and its CR is byte 14, so a limit of 15 lies just past that end.
  // "four" starts at 15 and must not be given, though it is in the file.
  reader.restart(9, 15);
  Lines lines;
  while (const auto line = reader.next()) lines.emplace_back(*line);
  EXPECT_EQ(lines, (Lines{"three"}));
  EXPECT_EQ(reader.consumed(), 15u);
  // Goes back to before the last start, with a limit past the file's 20 bytes: reading then stops
  // at the end of the file.
  reader.restart(4, 100);
  lines.clear();
  while (const auto line = reader.next()) lines.emplace_back(*line);
  EXPECT_EQ(lines, (Lines{"two", "three", "four"}));
  file.close();
}

}  // namespace
}  // namespace torva
