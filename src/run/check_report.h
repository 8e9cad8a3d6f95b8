#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/quoted_text.h"
#include "base/run_error.h"
#include "base/warning.h"
#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "port/system_file.h"
#include "run/run_config.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// A bulletin as --check found it: whether it could be written, and if not the
// error a run would end with.
struct CheckedBulletin {
  std::string_view label;  // "daily", "monthly"
  std::string subject;
  FilePath path;
  std::optional<RunError> failure;
  FileKind kind = FileKind::kMissing;  // what the path leads to
  std::string deviceName;              // the device its name stands for, if any
};

// A twin as --check found it: whether it could be written, and if not the
// error a run would end with.
struct CheckedTwin {
  std::string_view word;      // its word on line 10: "asc"
  std::string_view bulletin;  // "daily", "monthly", "both"
  std::string path;
  std::optional<RunError> failure;
};

// The tosser log's format as the run took it: set on a line of torva.cfg or
// told from a line of the log (neither when no line of a known tosser was
// found), and its lines counted by kind.
struct LogFormatFindings {
  LogFormat format = fixedColumnFormat();
  int configLine = 0;
  std::uint64_t logLine = 0;
  LineKinds kinds;
};

// What --check read and found. An input it could not read (or could not
// reach, as the log when torva.cfg is missing) has its reason in the
// matching `...Unread` text, which the report shows in the place of what
// would have come from it.
struct CheckFindings {
  const RunConfig& config;
  PanelLines panel;  // as the panel shows them
  const EchoAreaTable& table;
  const ActivityTally& tally;
  const ReportDate& date;
  std::span<const CheckedBulletin> bulletins;
  const Warnings& warnings;
  const LogFormatFindings& logFormat;
  std::string echoListUnread = {};
  std::string settingsUnread = {};
  std::string logUnread = {};
  std::span<const CheckedTwin> twins = {};
};

// Writes the report of --check as plain lines ending with `lineEnd`, every
// line quoted for a terminal of `encoding`.
void writeCheckReport(std::ostream& out, std::string_view lineEnd, TextEncoding encoding,
                      const CheckFindings& findings);

}  // namespace torva
