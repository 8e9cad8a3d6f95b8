#include "passes/whole_line_pass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench_logs.h"
#include "formats/log_formats.h"
#include "port/cores.h"
#include "record/text_line_reader.h"
#include "test_support.h"
#include "traffic/traffic_line.h"

namespace torva {
namespace {

constexpr CalendarDate kToday{2026, 12, 22};

// Counts into a tally what a reader hands over, as the pass does.
class CountingSink : public TrafficSink {
 public:
  CountingSink(const ReportDate& date, const EchoAreaTable& table, ActivityTally& tally)
      : date_(date), table_(table), tally_(tally) {}
  void take(const TrafficLine& line) override { countTraffic(line, date_, table_, tally_); }

 private:
  const ReportDate& date_;
  const EchoAreaTable& table_;
  ActivityTally& tally_;
};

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
      CountingSink sink(date, table, wholeTally);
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

}  // namespace
}  // namespace torva
