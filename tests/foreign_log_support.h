#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "formats/log_fields.h"
#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "formats/log_line.h"
#include "test_support.h"
#include "traffic/traffic_line.h"

namespace torva::test {

// A traffic line as one readable text: "31 Dec 2025 20:15:33 NET.DEV 12/3/1"
// (received/sent/dupes), or "... bad" for a bad packet; the time in all its
// eight characters.
inline std::string describe(const TrafficLine& line) {
  std::string text = std::string(line.day.view()) + " " + std::string(line.month.view()) + " " +
                     (line.year ? std::to_string(*line.year) : std::string("----")) + " " +
                     std::string(line.time.view()) + " ";
  if (line.badPacket) return text + "bad";
  return text + std::string(trimmedRight(line.tag.view())) + " " + std::to_string(line.received) +
         "/" + std::to_string(line.sent) + "/" + std::to_string(line.dupes);
}

// Keeps what a reader hands over, in order.
class CollectingSink : public TrafficSink {
 public:
  void take(const TrafficLine& line) override { lines.push_back(line); }
  std::vector<TrafficLine> lines;
};

// Counts only one month's traffic, as a run does, keeping what falls in it
// (a line without a year in any year).
class MonthSink : public TrafficSink {
 public:
  MonthSink(int year, int month) : year_(year), month_(month) { countOnly(year, month); }
  void take(const TrafficLine& line) override {
    if ((!line.year || *line.year == year_) && monthOfAbbrev(line.month.view()) == month_) {
      lines.push_back(describe(line));
    }
  }
  std::vector<std::string> lines;

 private:
  int year_;
  int month_;
};

// Every line of `log` through `reader`, then its end.
inline std::vector<TrafficLine> readTraffic(LogFormatReader& reader,
                                            const std::vector<std::string>& log) {
  CollectingSink sink;
  for (const std::string& line : log) reader.readLine(line, sink);
  reader.finish(sink);
  return sink.lines;
}

inline std::vector<std::string> describeAll(const std::vector<TrafficLine>& lines) {
  std::vector<std::string> texts;
  for (const TrafficLine& line : lines) texts.push_back(describe(line));
  return texts;
}

// A line of the fixed-column log: the counts written with four digits.
inline std::string squishLine(std::string_view day, std::string_view month, std::string_view time,
                              std::string_view tag, std::string_view toss, std::string_view sent,
                              std::string_view dupe) {
  return ": " + std::string(day) + " " + std::string(month) + " " +
         std::string(LogTime(time).view()) + " SQSH    " + std::string(AreaTag(tag).view()) +
         " Toss=" + std::string(toss) + "  Sent=" + std::string(sent) +
         "  Dupe=" + std::string(dupe);
}
inline std::string squishBadLine(std::string_view day, std::string_view month,
                                 std::string_view time) {
  return "! " + std::string(day) + " " + std::string(month) + " " + std::string(time) +
         " SQSH Bad pwd in packet";
}

// The twin check: the traffic a reader gave, counted, makes exactly the tally
// that the fixed-column log of the same traffic makes, read by the analysis
// of that format: every total, both times and every slot's counters.
inline void expectSameTallyAsSquishLog(const std::vector<TrafficLine>& traffic,
                                       const std::vector<std::string>& squishLog,
                                       CalendarDate today,
                                       const std::vector<std::string>& echoList) {
  EchoAreaTable table;
  LineSource list(echoList);
  Warnings warnings;
  table.load(list, warnings);
  const ReportDate date = makeReportDate(today);
  ActivityTally foreign;
  for (const TrafficLine& line : traffic) countTraffic(line, date, table, foreign);
  ActivityTally squish;
  for (const std::string& line : squishLog) analyseLogLine(line, date, table, squish);

  EXPECT_EQ(foreign, squish) << tallyDifference(foreign, squish);
  // A twin of nothing proves nothing.
  EXPECT_GT(squish.receivedMonth + squish.sentMonth + squish.dupesMonth, 0u);
}

// Reads `log` through a reader of `format` made by `make` and asked for the
// kinds of its lines, and through one that is not, which may pass over the
// lines of months that do not count, into sinks that count `year`-`month`
// only: both hand over the same traffic in the same order, and their kinds
// give the same warning of hidden figures. Returns that traffic.
template <typename Make>
std::vector<std::string> expectSameWhenNotAskedForKinds(LogFormat format, Make make,
                                                        const std::vector<std::string>& log,
                                                        int year, int month) {
  MonthSink whole(year, month), quick(year, month);
  const std::unique_ptr<LogFormatReader> wholeReader = make();
  const std::unique_ptr<LogFormatReader> quickReader = make();
  quickReader->wantKinds(false);
  for (const std::string& line : log) {
    wholeReader->readLine(line, whole);
    quickReader->readLine(line, quick);
  }
  wholeReader->finish(whole);
  quickReader->finish(quick);
  EXPECT_EQ(quick.lines, whole.lines) << year << "-" << month;
  EXPECT_EQ(hiddenFiguresWarning(format, quickReader->kinds()),
            hiddenFiguresWarning(format, wholeReader->kinds()));
  return whole.lines;
}

// The same with the readers TORVA makes for `format`.
inline std::vector<std::string> expectSameWhenNotAskedForKinds(LogFormat format,
                                                               const std::vector<std::string>& log,
                                                               int year, int month) {
  return expectSameWhenNotAskedForKinds(
      format, [&] { return format->makeReader(std::nullopt); }, log, year, month);
}

}  // namespace torva::test
