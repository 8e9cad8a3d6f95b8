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
  bool take(std::string_view record);

 private:
  TrafficHistory& into_;
  char month_[3];
  TrafficLine line_;
  char padded_[LogLine::kLength];  // a record shorter than a log line, followed by spaces
};

}  // namespace torva
