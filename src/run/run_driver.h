#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "base/run_error.h"
#include "base/warning.h"
#include "console/console_screen.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/report_date.h"
#include "port/clock.h"
#include "record/file_guard.h"
#include "record/record_reader.h"
#include "record/record_writer.h"
#include "run/run_config.h"

namespace torva {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitRunError = 32;

// Where the driver tells the sysop what went wrong: standard error, its line
// end, and whether its first line must start on a line of its own because it
// may land right after standard output's last bytes.
struct ErrorChannel {
  std::ostream& out;
  std::string_view lineEnd = "\n";
  bool sharesLineWithOutput = false;
};

// One whole run, in its fixed order: load echo.lst, read torva.cfg, take the
// date, show the panel, pass the tosser log into the tally, write the daily
// and then the monthly bulletin, close the panel. The driver owns the two
// record files and opens every file there, with its path; the parts it calls
// take the records it reads and give the lines it writes. A fatal run error stops the
// run where it happens: its message goes to `out`, the files still open are
// closed (the input file first), a line on the error channel says what failed
// and the exit status is 32. Warnings go to the error channel at the end.
class RunDriver {
 public:
  RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out, ErrorChannel errors);

  // Carries out the run; returns the exit status, 0 or 32.
  int run();
  // Reads the three inputs as a run does and reports on `out` what it read
  // and found, writing no file and showing no panel; whether each bulletin
  // could be written is tried without creating or changing it. Returns 0, or
  // 32 after the message of the error a run would meet.
  int check(std::string_view lineEnd);

  const EchoAreaTable& echoAreaTable() const { return echoAreaTable_; }
  const ActivityTally& tally() const { return tally_; }
  const RunConfig& config() const { return config_; }
  const ReportDate& reportDate() const { return reportDate_; }
  const Warnings& warnings() const { return warnings_; }

 private:
  void readInputs();
  void openOwnFile(std::string_view name);
  void passTosserLog();
  void writeDaily();
  void writeMonthly();
  // Warns when `file` starts with a UTF-8 byte-order mark.
  void noteByteOrderMark(const RecordReader& file, std::string_view name);
  template <class Steps>
  int carryOut(Steps&& steps);
  int fail(RunError& failure);
  void tellWarnings(bool afterMessage);
  void closeDown() noexcept;

  const Clock& clock_;
  ConsoleScreen& screen_;
  std::ostream& out_;
  ErrorChannel errors_;

  FileGuard guard_;
  RecordReader inputFile_;
  RecordWriter bulletinFile_;
  EchoAreaTable echoAreaTable_;
  RunConfig config_;
  ReportDate reportDate_;
  ActivityTally tally_;
  Warnings warnings_;
  bool warningsReported_ = false;  // --check listed them in its report
};

// The program as a sysop starts it, with its arguments: no argument makes the
// run, --check the report, --help (-h, /?) and --version their texts on
// standard output; anything else is a usage line on standard error and exit
// status 32. The console and every message go to standard output and
// standard error. Returns the exit status.
int runProgram(const Clock& clock, std::string_view networkLine, int argc, const char* const* argv);

}  // namespace torva
