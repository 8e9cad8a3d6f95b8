#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "base/quoted_text.h"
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
#include "run/check_report.h"
#include "run/history_pass.h"
#include "run/run_config.h"

namespace torva {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitRunError = 32;

// Where the driver tells the sysop what went wrong: standard error, its line
// end, whether its first line must start on a line of its own because it
// may land right after standard output's last bytes, and how the terminal
// shows bytes from 0x80 up, for which every line of it and of the --check
// report is quoted.
struct ErrorChannel {
  std::ostream& out;
  std::string_view lineEnd = "\n";
  bool sharesLineWithOutput = false;
  TextEncoding encoding = TextEncoding::kUnknown;
};

// The files on a disk that standard output and standard error go into, when
// they are redirected into files: none of them may be a file of the run.
struct ConsoleFiles {
  std::optional<FileIdentity> output;
  std::optional<FileIdentity> errors;
};

// One whole run, in its fixed order: load echo.lst, read torva.cfg, take the
// date, show the panel, pass the tosser log into the tally, write the daily
// and then the monthly bulletin, close the panel. The driver owns the two
// record files and opens every file there, with its path; the parts it calls
// take the records it reads and give the lines it writes. A fatal run error stops the
// run where it happens: its message goes to `out`, the files still open are
// closed (the input file first), a line on the error channel says what failed
// and the exit status is 32. Warnings go to the error channel at the end.
// A console stream that goes into one of the run's files (`console`) ends the
// run with 141 before anything is written to either stream; nothing is
// written into such a stream. When torva.cfg names a history file, the log
// pass reads only what the history has not counted, and the new history is
// written before the daily bulletin (see HistoryPass). The run's own files
// are opened in `files`.
class RunDriver {
 public:
  RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out, ErrorChannel errors,
            ConsoleFiles console = {}, FileSystem& files = FileSystem::system());

  // Carries out the run; returns the exit status, 0 or 32.
  int run();
  // Reads the three inputs as a run does and reports on `out` what it read
  // and found, writing no file and showing no panel; whether each bulletin
  // could be written is tried without creating or changing it. Returns 0, or
  // 32 after the message of the error a run would meet.
  int check(std::string_view lineEnd);

  const EchoAreaTable& echoAreaTable() const { return echoAreaTable_; }
  const ActivityTally& tally() const { return tally_; }
  const ReportDate& reportDate() const { return reportDate_; }
  const LogFormatFindings& logFormat() const { return logFormat_; }

 private:
  void readInputs();
  void readEchoList();
  void readSettings();
  void keepConsoleOffRunFiles() const;
  bool isRunFile(const std::optional<FileIdentity>& file) const;
  void openOwnFile(std::string_view name);
  void openTosserLog();
  void passTosserLog(bool saveHistory);
  // Takes the log's format from line 8 or from the log's first lines.
  void chooseLogFormat();
  void passForeignLog();
  void passWithHistory(bool save);
  void writeDaily();
  void writeMonthly();
  // Notes what `file` as a whole tells, before the warnings about its lines
  // that were added from `first` on.
  void noteFile(const RecordReader& file, std::string_view name, std::size_t first, bool withMark);
  // Warns when `file` starts with a UTF-8 byte-order mark.
  void noteByteOrderMark(const RecordReader& file, std::string_view name);
  // Warns when the tosser log is not a regular file.
  void noteLogKind();
  // Warns when a bulletin went to a device that its name stands for.
  void noteDeviceName(const FilePath& path, std::string_view subject);
  template <class Steps>
  int carryOut(Steps&& steps);
  int fail(RunError& failure);
  void tellWarnings(bool afterMessage);
  void closeDown() noexcept;

  const Clock& clock_;
  ConsoleScreen& screen_;
  std::ostream& out_;
  ErrorChannel errors_;
  ConsoleFiles console_;

  FileGuard guard_;
  RecordReader inputFile_;
  RecordWriter bulletinFile_;
  EchoAreaTable echoAreaTable_;
  RunConfig config_;
  ReportDate reportDate_;
  ActivityTally tally_;
  std::optional<HistoryPass> history_;
  Warnings warnings_;
  LogFormatFindings logFormat_;
  bool checking_ = false;          // --check: the log's lines are counted by kind
  bool warningsReported_ = false;  // --check listed them in its report
};

// The program as a sysop starts it, with its arguments: no argument makes the
// run, --check the report, --help (-h, /?) and --version their texts on
// standard output; anything else is a usage line on standard error and exit
// status 32. The console and every message go to standard output and
// standard error. Returns the exit status.
int runProgram(const Clock& clock, std::string_view networkLine, int argc, const char* const* argv);

}  // namespace torva
