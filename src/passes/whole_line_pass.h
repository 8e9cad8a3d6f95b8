#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/log_format.h"
#include "record/record_reader.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// Hands every whole line of the log open in `log` to `reader` and what it
// gives to countTraffic(), on one thread; returns the count of lines read.
std::uint64_t passWholeLines(const RecordReader& log, LogFormatReader& reader,
                             const ReportDate& date, const EchoAreaTable& table,
                             ActivityTally& tally);

// The kinds of the fixed-column log open in `log`, record by record as its
// reading rules give them, from a second reader of its own: traffic lines
// (":" with a label), bad-packet lines ("!") and the rest.
LineKinds countFixedColumnKinds(const RecordReader& log);

}  // namespace torva
