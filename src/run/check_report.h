#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "base/warning.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/log_format.h"
#include "log/report_date.h"
#include "run/run_config.h"

namespace torva {

// A bulletin as --check found it: whether it could be written, and if not the
// error a run would end with.
struct CheckedBulletin {
  std::string_view label;  // "daily", "monthly"
  std::string_view subject;
  const FilePath& path;
  std::optional<RunError> failure;
};

// The tosser log's format as the run took it: set on a line of torva.cfg or
// told from a line of the log (neither when no line of a known tosser was
// found), and its lines counted by kind.
struct LogFormatFindings {
  LogFormat format = LogFormat::kSquish;
  int configLine = 0;
  std::uint64_t logLine = 0;
  LineKinds kinds;
};

// What --check read and found.
struct CheckFindings {
  const RunConfig& config;
  std::string boardLine;    // as the panel shows it
  std::string networkLine;  // as the panel shows it
  const EchoAreaTable& table;
  const ActivityTally& tally;
  const ReportDate& date;
  std::span<const CheckedBulletin> bulletins;
  const Warnings& warnings;
  const LogFormatFindings& logFormat;
};

// Writes the report of --check as plain lines ending with `lineEnd`.
void writeCheckReport(std::ostream& out, std::string_view lineEnd, const CheckFindings& findings);

}  // namespace torva
