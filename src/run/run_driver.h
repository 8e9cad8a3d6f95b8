#pragma once

#include <ostream>
#include <string_view>

#include "console/console_screen.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/report_date.h"
#include "port/clock.h"
#include "record/record_file.h"
#include "run/run_config.h"

namespace torva {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitRunError = 32;

// One whole run, in its fixed order: load echo.lst, read torva.cfg, take the
// date, show the panel, pass the tosser log into the tally, write the daily
// and then the monthly bulletin, close the panel. A fatal run error stops the
// run where it happens: its message goes to `out`, the files still open are
// closed (the input file first) and the exit status is 32.
class RunDriver {
 public:
  RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out);

  // Carries out the run; returns the exit status, 0 or 32.
  int run();

  const EchoAreaTable& echoAreaTable() const { return echoAreaTable_; }
  const ActivityTally& tally() const { return tally_; }
  const RunConfig& config() const { return config_; }
  const ReportDate& reportDate() const { return reportDate_; }

 private:
  void bindRecordFiles();
  void writeMonthly();
  void closeDown() noexcept;

  const Clock& clock_;
  ConsoleScreen& screen_;
  std::ostream& out_;

  RecordFile inputFile_;
  RecordFile bulletinFile_;
  EchoAreaTable echoAreaTable_;
  RunConfig config_;
  ReportDate reportDate_;
  ActivityTally tally_;
};

// A whole run as the program makes it: the console on standard output (plain
// lines when that is not a terminal), the message of a fatal run error there
// too. Returns the exit status.
int runOnStandardOutput(const Clock& clock, std::string_view networkLine);

}  // namespace torva
