#pragma once

#include <string_view>

#include "formats/log_line.h"
#include "traffic/traffic_history.h"
#include "traffic/traffic_line.h"

namespace torva {

// Takes the records of a fixed-column log into a history, record by record,
// as takeFixedColumnRecord() hands them to it, with the checks a record of
// the common shape needs done on its columns in place: a line of another kind
// is turned away by its mark, and counts of four digits under their labels
// are read at once (any other is read by the format's own rules).
class FixedColumnHistory {
 public:
  // `month` is this month's abbreviation.
  FixedColumnHistory(TrafficHistory& into, std::string_view month);

  // Takes `record`; returns whether it is a traffic line (":") of this
  // month, which OddCountLines::note() then looks at.
  bool take(std::string_view record) {
    // Most records are turned away by their mark, here, before any call.
    if (record.empty() || (record.front() != kTrafficMark && record.front() != kBadPacketMark)) {
      return false;
    }
    return takeTraffic(record);
  }
  // Hands the lines taken to the history; done before it is looked at.
  // Apart from the taking, which then needs few registers.
  [[gnu::noinline]] void finish();

 private:
  // Lines are handed over kBatch at a time, so that the look-ups of one
  // batch's areas, free of the unforeseeable branches of the records' kinds,
  // overlap.
  static constexpr std::size_t kBatch = 64;

  bool takeTraffic(std::string_view record);

  TrafficHistory& into_;
  char month_[3];
  TrafficLine lines_[kBatch];
  std::size_t taken_ = 0;
  char padded_[LogLine::kLength];  // a record shorter than a log line, followed by spaces
};

}  // namespace torva
