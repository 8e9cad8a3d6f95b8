#include "passes/whole_line_pass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench_logs.h"
#include "foreign_log_support.h"
#include "formats/crashmail_log.h"
#include "formats/log_formats.h"
#include "formats/mystic_log.h"
#include "port/cores.h"
#include "record/text_line_reader.h"
#include "test_support.h"
#include "traffic/traffic_line.h"

namespace torva {
namespace {

constexpr CalendarDate kToday{2026, 12, 22};

// A log of several MiB of each foreign format, read by the pass (in parts on
// several threads where the machine has the cores) and line by line through
// one reader that is handed every traffic line, of every month: the tallies,
// the kinds of line and the long tags are the same, and a pass not asked for
// the kinds gives the same tally.
TEST(WholeLinePass, PartsGiveWhatOneReadFromStartToEndGives) {
  std::ostringstream listBytes;
  example::writeBenchEchoList(listBytes);
  test::LineSource list(test::linesOf(listBytes.str()));
  EchoAreaTable table;
  Warnings warnings;
  loadEchoAreaList(list, table, warnings);
  const ReportDate date = makeReportDate(kToday);
  if (usableCores() < 2) std::cerr << "one core: the log is read in one part\n";

  for (const char* format : {"crashmail", "sbbsecho", "hpt", "fmail", "enigma", "mystic"}) {
    SCOPED_TRACE(format);
    std::ostringstream bytes;
    ASSERT_TRUE(
        example::writeBenchLog(bytes, format, 6u << 20, kToday.year, kToday.month, kToday.day, 60));
    test::TempDir dir;
    RecordReader file(FileSystem::system(), kInputRecordLength);
    file.openInput(FilePath(dir.write("log.txt", bytes.str())));
    LogFormat which = nullptr;
    for (const LogFormat each : logFormats()) {
      if (each->name == format) which = each;
    }
    ASSERT_NE(which, nullptr);
    const FormatStamp stamp;

    const auto parted = which->makeReader(stamp);
    ActivityTally partedTally;
    const std::uint64_t lines = passWholeLines(file, *parted, date, table, partedTally);

    const auto whole = which->makeReader(stamp);
    ActivityTally wholeTally;
    {
      TextLineReader reader(file);
      test::CountingSink sink(date, table, wholeTally);
      std::uint64_t count = 0;
      while (const auto line = reader.next()) {
        whole->readLine(*line, sink);
        ++count;
      }
      whole->finish(sink);
      EXPECT_EQ(lines, count);
    }
    // Not asked for the kinds of lines, as a run is, a reader may pass over
    // lines of other months: the same tally and warnings.
    const auto quick = which->makeReader(stamp);
    quick->wantKinds(false);
    ActivityTally quickTally;
    passWholeLines(file, *quick, date, table, quickTally);
    EXPECT_TRUE(quickTally == wholeTally);
    EXPECT_EQ(hiddenFiguresWarning(which, quick->kinds()),
              hiddenFiguresWarning(which, whole->kinds()));
    file.close();
    EXPECT_GT(partedTally.receivedMonth, 0u);
    EXPECT_TRUE(partedTally == wholeTally);
    EXPECT_EQ(parted->kinds().used, whole->kinds().used);
    EXPECT_EQ(parted->kinds().ignored, whole->kinds().ignored);
    EXPECT_EQ(parted->tagsSharingTheirStart(), whole->tagsSharingTheirStart());
  }
}

// A run skimmed, of the month before the one that counts, whose lines kept
// lie on both sides of an end of the line reader's buffer, and which goes on
// into the month that counts, so that the lines kept are read after the
// buffer has moved on: its loop over the lines (readLines) counts what a
// read line by line counts, wherever the buffer's end falls in the run.
TEST(WholeLinePass, LinesKeptFromABufferThatMovesOnCountAsReadLineByLine) {
  struct Format {
    const char* name;
    std::unique_ptr<LogFormatReader> (*make)();
    std::string (*runStart)(const char* stamp);
    std::string (*kept)(const char* stamp, int n);
    const char* oldStamp;
    const char* newStamp;
    const char* runEnd;
    const char* laterStamp;
  };
  const Format formats[] = {
      {"Mystic", makeMysticReader,
       [](const char* stamp) { return std::string("+ ") + stamp + " => Startup using mutil.ini"; },
       [](const char* stamp, int n) {
         return std::string("+ ") + stamp + "       Added Msg #" + std::to_string(n) + " to BASE." +
                std::to_string(n % 7);
       },
       "Dec 31 2025 23:59", "Jan 01 2026 00:00", "+ Jan 01 2026 00:01 => Startup using mutil.ini",
       "Feb 02 2026 10:00"},
      {"CrashMail", makeCrashMailReader,
       [](const char* stamp) {
         return std::string("- ") + stamp + " CrashMail II 1.7 started successfully!";
       },
       [](const char* stamp, int n) {
         return std::string("= ") + stamp + " Exporting message #" + std::to_string(n) +
                " from \"John Doe\" to \"All\" in AREA." + std::to_string(n % 7);
       },
       "31-Dec-25 23:59:59", "01-Jan-26 00:00:00", "- 01-Jan-26 00:00:01 CrashMail end",
       "02-Feb-26 10:00:00"},
  };
  for (const Format& format : formats) {
    for (std::size_t shift = 0; shift < 4000; shift += 250) {
      SCOPED_TRACE(std::string(format.name) + ", shifted by " + std::to_string(shift));
      // Runs of the month before, then the run across the months' end,
      // whose kept lines start before the first buffer's end.
      std::vector<std::string> log;
      std::size_t bytes = 0;
      const auto add = [&](std::string line) {
        bytes += line.size() + 1;
        log.push_back(std::move(line));
      };
      for (int n = 0; bytes < TextLineReader::kMaxLineLength - 4000 + shift; ++n) {
        if (n % 20 == 0) add(format.runStart(format.oldStamp));
        add(format.kept(format.oldStamp, n));
      }
      add(format.runStart(format.oldStamp));
      for (int n = 0; n < 150; ++n) add(format.kept(format.oldStamp, n));
      for (int n = 0; n < 3; ++n) add(format.kept(format.newStamp, n));
      add(format.runEnd);
      // Runs of the month after, which fill the buffer again.
      for (int n = 0; bytes < 3 * TextLineReader::kMaxLineLength; ++n) {
        if (n % 20 == 0) add(format.runStart(format.laterStamp));
        add(format.kept(format.laterStamp, n));
      }
      std::string text;
      for (const std::string& line : log) text += line + "\n";

      test::MonthSink byLine(2026, 1), byLoop(2026, 1);
      const auto lineReader = format.make();
      const auto loopReader = format.make();
      lineReader->wantKinds(false);
      loopReader->wantKinds(false);
      for (const std::string& line : log) lineReader->readLine(line, byLine);
      lineReader->finish(byLine);
      test::TempDir dir;
      RecordReader file(FileSystem::system(), kInputRecordLength);
      file.openInput(FilePath(dir.write("log.txt", text)));
      TextLineReader lines(file, text.size(), TextLineReader::kMaxLineLength + 1);
      EXPECT_EQ(loopReader->readLines(lines, byLoop), log.size());
      loopReader->finish(byLoop);
      file.close();
      EXPECT_EQ(byLoop.lines, byLine.lines);
      EXPECT_EQ(byLine.lines.size(), 3u);  // the three tags of the month that counts
    }
  }
}

}  // namespace
}  // namespace torva
