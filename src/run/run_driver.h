#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "base/file_label.h"
#include "base/quoted_text.h"
#include "base/run_error.h"
#include "base/warning.h"
#include "console/console_screen.h"
#include "passes/history_pass.h"
#include "port/clock.h"
#include "record/file_guard.h"
#include "record/record_reader.h"
#include "record/record_writer.h"
#include "run/check_report.h"
#include "run/run_config.h"
#include "run/run_files.h"
#include "run/twin_files.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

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

// A record file of the run, open from the step that opened it: a reader or a
// writer of its own for each file, with the label of the file (what the
// sysop calls it and its path), which the steps that use it add to its
// failures (use(), close()). The step closes it as the run goes on; when the
// run ends early, it is closed as its step is left, a bulletin with the lines
// written so far, and a second failure while closing changes nothing of the
// first.
template <class File>
class RunFile {
 public:
  RunFile() = default;
  RunFile(std::unique_ptr<File> file, FileLabel label)
      : file_(std::move(file)), label_(std::move(label)) {}
  RunFile(RunFile&&) noexcept = default;
  RunFile& operator=(RunFile&&) noexcept = default;
  ~RunFile() {
    try {
      if (file_ && file_->isOpen()) file_->close();
    } catch (const std::exception&) {
    }
  }

  // Runs step(file); a failure of the file escaping it says which file it
  // was.
  template <class Step>
  decltype(auto) use(Step&& step) {
    return label_.run([&]() -> decltype(auto) { return std::forward<Step>(step)(*file_); });
  }
  void close() {
    label_.run([&] { file_->close(); });
  }

  File& operator*() const { return *file_; }
  File* operator->() const { return file_.get(); }
  const FileLabel& label() const { return label_; }

 private:
  std::unique_ptr<File> file_;
  FileLabel label_;
};

// What a run has made so far, step by step: the echo-area table, the
// settings, the date, the tally and what the log's format was taken to be,
// and the history when torva.cfg names one. A failed run leaves what its
// steps had made before the failure, which --check reports.
struct RunMade {
  EchoAreaTable table;
  RunConfig config;
  ReportDate date;
  ActivityTally tally;
  LogFormatFindings logFormat;
  std::optional<HistoryPass> history;
};

// One whole run, in its fixed order: load echo.lst, read torva.cfg, take the
// date, show the panel, pass the tosser log into the tally, write the daily
// and then the monthly bulletin, close the panel. Every file is opened in
// run() with its path, read or written by the step it is handed to and
// closed there again; each file has a reader or writer of its own. A fatal
// run error stops the run where it happens: the files still open are closed
// (the input file first), its message goes to `out`, a line on the error
// channel says what failed and the exit status is 32. Warnings go to the
// error channel at the end. A console stream that goes into one of the run's
// files (`console`) ends the run with 141 before anything is written to
// either stream; nothing is written into such a stream. When torva.cfg names
// a history file, the log pass reads only what the history has not counted,
// and the new history is written before the daily bulletin (see HistoryPass).
// The twins that line 10 of torva.cfg names are written after both bulletins,
// each as a new file beside its place, renamed into it.
// The run's own files are opened in `files`.
class RunDriver {
 public:
  RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out, ErrorChannel errors,
            FileSystem& files, ConsoleFiles console = {});

  // Carries out the run; returns the exit status, 0 or 32.
  int run();
  // Reads the three inputs as a run does and reports on `out` what it read
  // and found, writing no file and showing no panel; whether each bulletin
  // could be written is tried without creating or changing it. Returns 0, or
  // 32 after the message of the error a run would meet.
  int check(std::string_view lineEnd);

  const EchoAreaTable& echoAreaTable() const { return made_.table; }
  const ActivityTally& tally() const { return made_.tally; }
  const ReportDate& reportDate() const { return made_.date; }
  const LogFormatFindings& logFormat() const { return made_.logFormat; }

 private:
  // How the log is passed: by a run, or by --check, which counts the log's
  // lines by kind, warns of more and saves no history.
  enum class Pass { kRun, kCheck };

  // Opens `file` for input or output with a reader or writer of its own,
  // labelled for its failures and named to the guard.
  RunFile<RecordReader> openInput(const RunFileEntry& file);
  RunFile<RecordWriter> openOutput(const RunFileEntry& file);
  RunFile<RecordReader> openOwnFile(const FilePath& name);
  RunFile<RecordReader> openTosserLog();
  RunFile<RecordWriter> openBulletin(const RunFileEntry& file);
  void readEchoList(RecordReader& list, EchoAreaTable& table);
  RunConfig readSettings(RecordReader& cfg);
  void keepConsoleOffRunFiles() const;
  bool isRunFile(const std::optional<FileIdentity>& file) const;
  // The run's files as the settings read so far name them.
  std::vector<RunFileEntry> runFiles() const { return torva::runFiles(made_.config, names_); }
  // The one file of `role` among them (the log, or the history).
  RunFileEntry runFileOf(RunFileEntry::Role role) const;
  // The tally of the tosser log, open in `log`, which stays open; what the
  // log's format was taken to be, and the history, go into made_.
  ActivityTally passTosserLog(RecordReader& log, const RunConfig& config, const ReportDate& date,
                              const EchoAreaTable& table, Pass pass);
  std::vector<CheckedBulletin> probeBulletins();
  // Writes each twin among the run's files, made from the bytes the
  // bulletins were written with (`bulletins`, the daily's first), as a new
  // file renamed into its place: a reader sees the last twin or the new one,
  // never a part. A twin in the place of a file of the run is refused with
  // 141 before any is written.
  void writeTwins(const std::vector<std::string>& bulletins);
  // A bulletin's lines into its file, its bytes kept for its twins.
  class KeptBulletin;
  // Whether each twin could be written, tried beside it without changing it.
  std::vector<CheckedTwin> probeTwins();
  // Takes the log's format from line 8 or from the log's first lines.
  LogFormatFindings chooseLogFormat(const RecordReader& log, const RunConfig& config);
  ActivityTally passForeignLog(const RecordReader& log, const RunConfig& config,
                               const ReportDate& date, const EchoAreaTable& table, Pass pass);
  ActivityTally passWithHistory(RecordReader& log, const RunConfig& config, const ReportDate& date,
                                const EchoAreaTable& table, Pass pass);
  // Notes what `file` as a whole tells, before the warnings about its lines
  // that were added from `first` on.
  void noteFile(const RecordReader& file, std::string_view name, std::size_t first, bool withMark);
  // Warns when `file` starts with a UTF-8 byte-order mark.
  void noteByteOrderMark(const RecordReader& file, std::string_view name);
  // Warns when the tosser log is not a regular file.
  void noteLogKind(const RecordReader& log, const FilePath& path);
  // Warns when a bulletin went to a device that its name stands for.
  void noteDeviceName(const RecordWriter& bulletin, const FilePath& path, std::string_view subject);
  template <class Steps>
  int carryOut(Steps&& steps);
  int fail(RunError& failure);
  void tellWarnings(bool afterMessage);

  const Clock& clock_;
  ConsoleScreen& screen_;
  std::ostream& out_;
  ErrorChannel errors_;
  ConsoleFiles console_;

  FileSystem& files_;  // where the run's own files are opened
  FileGuard guard_;    // every file the run opens, shared by its readers and writers
  RunMade made_;
  RunFileNames names_;  // the program's own files, in the list of the run's files
  Warnings warnings_;
  bool warningsReported_ = false;  // --check listed them in its report
};

// The program as a sysop starts it, with its arguments: no argument makes the
// run, --check the report, --help (-h, /?) and --version their texts on
// standard output; anything else is a usage line on standard error and exit
// status 32. The console and every message go to standard output and
// standard error. Returns the exit status.
int runProgram(const Clock& clock, int argc, const char* const* argv);

}  // namespace torva
