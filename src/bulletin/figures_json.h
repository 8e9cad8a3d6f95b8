#pragma once

#include <string>
#include <string_view>

#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// The version of the figures' JSON, its "version" field: it changes only
// when a field changes its meaning or goes; fields may be added within it.
inline constexpr int kFiguresJsonVersion = 1;

// What the two bulletins are made from, for the figures' JSON.
struct BulletinFigures {
  const ReportDate& date;
  const ActivityTally& tally;
  const EchoAreaTable& table;
  std::string_view logFormat;  // its name on line 8: "squish", "crashmail", ...
  bool history = false;        // whether the run kept its month in a history
};

// The figures behind both bulletins as one JSON object (the README shows
// it): the report date, today's and this month's totals, the last received
// and sent times (null when nothing counted today), each area of echo.lst
// in its order with its four counts, the counts of the areas it does not
// list, the log's format and whether a history was used. Counts are the
// exact numbers, not the bulletins' edited fields; text is the files' CP437
// in UTF-8, trailing spaces dropped. UTF-8, lines ending with LF.
std::string figuresJson(const BulletinFigures& figures);

// `cp437` as a JSON string, quotes included: every glyph from 0x80 up in
// UTF-8, a control byte, '"' and '\\' escaped.
std::string jsonString(std::string_view cp437);

}  // namespace torva
