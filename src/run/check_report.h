#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/quoted_text.h"
#include "base/run_error.h"
#include "base/warning.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/report_date.h"
#include "port/system_file.h"
#include "run/run_config.h"

namespace torva {

// A bulletin as --check found it: whether it could be written, and if not the
// error a run would end with.
struct CheckedBulletin {
  std::string_view label;  // "daily", "monthly"
  std::string_view subject;
  const FilePath& path;
  std::optional<RunError> failure;
  FileKind kind = FileKind::kMissing;  // what the path leads to
  std::string deviceName;              // the device its name stands for, if any
};

// What --check read and found. An input it could not read (or could not
// reach, as the log when torva.cfg is missing) has its reason in the
// matching `...Unread` text, which the report shows in the place of what
// would have come from it.
struct CheckFindings {
  const RunConfig& config;
  std::string boardLine;    // as the panel shows it
  std::string networkLine;  // as the panel shows it
  const EchoAreaTable& table;
  const ActivityTally& tally;
  const ReportDate& date;
  std::span<const CheckedBulletin> bulletins;
  const Warnings& warnings;
  std::string echoListUnread = {};
  std::string settingsUnread = {};
  std::string logUnread = {};
};

// Writes the report of --check as plain lines ending with `lineEnd`, every
// line quoted for a terminal of `encoding`.
void writeCheckReport(std::ostream& out, std::string_view lineEnd, TextEncoding encoding,
                      const CheckFindings& findings);

}  // namespace torva
