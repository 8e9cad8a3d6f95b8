#include "run/run_driver.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_lines.h"
#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"
#include "console/console.h"
#include "log/log_format_detect.h"
#include "log/log_formats.h"
#include "log/log_pass.h"
#include "log/whole_line_pass.h"
#include "port/standard_output.h"
#include "port/text_encoding.h"
#include "run/build_settings.h"
#include "run/check_report.h"
#include "run/history_report.h"

namespace torva {
namespace {

constexpr std::string_view kTosserLog = "the tosser log";
constexpr std::string_view kDailyBulletin = "the daily bulletin";
constexpr std::string_view kMonthlyBulletin = "the monthly bulletin";

constexpr std::string_view kUsage = "usage: torva [--quiet | --check | --help | --version]";

constexpr std::string_view kOutOfMemory = "out of memory";

// The end of a run that ran out of memory: the message of run error 024 and
// its explanation, written without taking memory of their own.
int endOutOfMemory(std::ostream& out, const ErrorChannel& errors) {
  out << "\r\nRun time error number: 024" << std::flush;
  if (errors.sharesLineWithOutput) errors.out << errors.lineEnd;
  errors.out << "torva: " << kOutOfMemory << " (run time error 024)" << errors.lineEnd
             << std::flush;
  return kExitRunError;
}

// The directory a relative path was looked for in, for a path that named
// nothing there; nothing for an absolute path or when the directory is not
// known.
std::string currentDirectoryOf(std::string_view path) {
  std::error_code unknown;
  if (!std::filesystem::path(path).is_relative()) return {};
  const std::filesystem::path here = std::filesystem::current_path(unknown);
  return unknown ? std::string() : here.string();
}

}  // namespace

RunDriver::RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out,
                     ErrorChannel errors, ConsoleFiles console)
    : clock_(clock),
      screen_(screen),
      out_(out),
      errors_(errors),
      console_(console),
      inputFile_(kInputRecordLength, &guard_),
      bulletinFile_(kBulletinRecordLength, &guard_) {
  if (console_.output) guard_.keepOut(*console_.output, "standard output");
  if (console_.errors) guard_.keepOut(*console_.errors, "standard error");
}

// Carries out `steps`; a fatal run error ends them where it happens and the
// run with its message, whatever step raised it. Memory exhausted anywhere
// is run error 024; anything else the system throws is still a failure.
template <class Steps>
int RunDriver::carryOut(Steps&& steps) {
  try {
    steps();
    return kExitNormal;
  } catch (RunError& failure) {
    return fail(failure);
  } catch (const std::bad_alloc&) {
    closeDown();
    return endOutOfMemory(out_, errors_);
  } catch (const std::exception& other) {
    RunError failure(error::kOtherFailure);
    failure.restate(other.what());
    return fail(failure);
  }
}

int RunDriver::run() {
  return carryOut([&] {
    readInputs();
    keepConsoleOffRunFiles();
    reportDate_ = takeReportDate(clock_);
    screen_.showPanel(reportDate_.dateText, config_.boardLine, config_.networkLine);
    passTosserLog(/*saveHistory=*/true);
    writeDaily();
    inputFile_.close();
    bulletinFile_.close();
    writeMonthly();
    screen_.showClosing();
    out_.flush();
    tellWarnings(/*afterMessage=*/false);
  });
}

// echo.lst, then torva.cfg, each opened, read and closed again.
void RunDriver::readInputs() {
  readEchoList();
  readSettings();
}

void RunDriver::readEchoList() {
  openOwnFile(kEchoListFileName);
  const std::size_t first = warnings_.size();
  loadEchoAreaList(inputFile_, echoAreaTable_, warnings_);
  noteFile(inputFile_, kEchoListFileName, first, /*withMark=*/true);
  inputFile_.close();
}

void RunDriver::readSettings() {
  openOwnFile(kConfigFileName);
  const std::size_t first = warnings_.size();
  // What the file's first bytes tell is worth saying also when it ends early.
  const auto noteConfig = [&] {
    noteFile(inputFile_, kConfigFileName, first, /*withMark=*/true);
  };
  try {
    config_ = readConfiguration(inputFile_, warnings_);
  } catch (const RunError&) {
    noteConfig();
    throw;
  }
  noteConfig();
  inputFile_.close();
}

// The panel and the messages must not land in the log or a bulletin: the
// files torva.cfg names are checked before the first console write. echo.lst
// and torva.cfg were checked as they were opened.
void RunDriver::keepConsoleOffRunFiles() const {
  guard_.checkConsoleOff(config_.logPath.text, kTosserLog, FileGuard::Use::kRead);
  guard_.checkConsoleOff(config_.dailyPath.text, kDailyBulletin, FileGuard::Use::kWritten);
  guard_.checkConsoleOff(config_.monthlyPath.text, kMonthlyBulletin, FileGuard::Use::kWritten);
}

// Whether `file`, that of a console stream, is one the run has opened or
// names, so that writing into it would change an input or a bulletin.
bool RunDriver::isRunFile(const std::optional<FileIdentity>& file) const {
  if (!file) return false;
  if (guard_.hasOpened(*file)) return true;
  for (const std::string& path :
       {std::string(kEchoListFileName), std::string(kConfigFileName), config_.logPath.text,
        config_.dailyPath.text, config_.monthlyPath.text}) {
    if (!path.empty() && SystemFile::identityOf(path) == file) return true;
  }
  return false;
}

// echo.lst and torva.cfg are the program's own files, looked for in the
// current directory: run from the wrong one, it finds neither.
void RunDriver::openOwnFile(std::string_view name) {
  try {
    inputFile_.openInput(name, name);
  } catch (RunError& failure) {
    std::error_code unknown;
    const std::filesystem::path here = std::filesystem::current_path(unknown);
    if (failure.number() == error::kFileNotFound && !unknown) {
      failure.hinting("TORVA reads it from the current directory, " + here.string());
    }
    throw;
  }
}

// A relative log path is taken from the current directory: run from another
// one than the sysop thinks, it names nothing.
void RunDriver::openTosserLog() {
  try {
    inputFile_.openInput(config_.logPath, kTosserLog);
  } catch (RunError& failure) {
    const bool missing =
        failure.number() == error::kFileNotFound || failure.number() == error::kNoDirectory;
    const std::string here = missing ? currentDirectoryOf(config_.logPath.text) : std::string();
    if (!here.empty()) failure.hinting("the path is relative, looked for in " + here);
    throw;
  }
}

// The tosser log stays open after its pass, as it is until the daily
// bulletin is written. The fixed-column format is read as it always was;
// every other format a whole line at a time, through its reader.
void RunDriver::passTosserLog(bool saveHistory) {
  openTosserLog();
  noteLogKind();
  chooseLogFormat();
  if (!config_.historyPath.text.empty()) {
    passWithHistory(saveHistory);
    return;
  }
  if (logFormat_.format != LogFormat::kSquish) {
    passForeignLog();
    return;
  }
  const std::size_t first = warnings_.size();
  const LogPassNotes notes = passLog(inputFile_, reportDate_, echoAreaTable_, tally_);
  if (const std::optional<Warning> odd = oddCountWarning(notes, config_.logPath.text)) {
    warnings_.push_back(*odd);
  }
  noteFile(inputFile_, config_.logPath.text, first, /*withMark=*/false);
  if (checking_) logFormat_.kinds = countFixedColumnKinds(inputFile_);
}

void RunDriver::chooseLogFormat() {
  const LogFormatSetting& setting = config_.logFormat;
  if (setting.format) {
    logFormat_.format = *setting.format;
    logFormat_.configLine = setting.line;
    return;
  }
  const DetectedFormat detected = detectLogFormat(inputFile_, kTosserLog, config_.logPath.text);
  logFormat_.format = detected.format.value_or(LogFormat::kSquish);
  logFormat_.logLine = detected.line;
  // An empty or blank log is no sign of a wrong format.
  if (!detected.format && detected.sawText) {
    warnings_.push_back(
        {config_.logPath.text, 0,
         "no line of any tosser TORVA knows is in its first MiB, so it is read as the "
         "fixed-column (Squish) format; name its format on line 8 of torva.cfg (" +
             logFormatNames() + ")"});
  }
}

void RunDriver::passForeignLog() {
  const auto reader = makeLogFormatReader(logFormat_.format, config_.logFormat.sbbsEchoStamp);
  passWholeLines(inputFile_, kTosserLog, config_.logPath.text, *reader, reportDate_, echoAreaTable_,
                 tally_);
  logFormat_.kinds = reader->kinds();
  if (const auto hidden = hiddenFiguresWarning(logFormat_.format, logFormat_.kinds)) {
    warnings_.push_back({config_.logPath.text, 0, *hidden});
  }
  if (!checking_) return;
  for (const auto& [first, second] : reader->tagsSharingTheirStart()) {
    warnings_.push_back({config_.logPath.text, 0,
                         "the tags " + first + " and " + second +
                             " share their first 15 characters, which is all of a tag that "
                             "echo.lst holds: the bulletins count them as one area"});
  }
}

// With a history, only what is new in the log is read, and the new history
// is on the disk before either bulletin is written: a run ended at any point
// leaves the old history or the new one.
void RunDriver::passWithHistory(bool save) {
  FileGuard::checkPath(config_.historyPath);
  // The history is a file of its own, which the run replaces as a whole.
  const std::string& historyPath = config_.historyPath.text;
  const std::optional<FileIdentity> history = SystemFile::identityOf(historyPath);
  const std::pair<std::string_view, std::string_view> others[] = {
      {config_.logPath.text, kTosserLog},
      {config_.dailyPath.text, kDailyBulletin},
      {config_.monthlyPath.text, kMonthlyBulletin},
      {kConfigFileName, kConfigFileName},
      {kEchoListFileName, kEchoListFileName}};
  for (const auto& [path, subject] : others) {
    if (path == historyPath || (history && history == SystemFile::identityOf(std::string(path)))) {
      throw std::move(RunError(error::kAlreadyOpen)
                          .about("cannot keep the history in", historyPath)
                          .because("it is " + std::string(subject) + " as well")
                          .hinting("name a file of its own on line 9 of torva.cfg"));
    }
  }
  // The history keeps the format by its name, and SBBSecho's changed stamp
  // with it: another reading of the log starts a new history.
  const LogFormat format = logFormat_.format;
  std::string formatName(logFormatEntry(format).name);
  HistoryPass::ReaderMaker makeReader;
  if (format != LogFormat::kSquish) {
    const LogTimeFormat stamp = config_.logFormat.sbbsEchoStamp;
    if (format == LogFormat::kSbbsEcho && stamp.text() != LogTimeFormat::kSbbsEchoDefault) {
      formatName += ":" + stamp.text();
    }
    makeReader = [format, stamp] { return makeLogFormatReader(format, stamp); };
  }
  history_.emplace(config_.historyPath.text, config_.logPath.text, formatName,
                   std::move(makeReader), &guard_);
  history_->setRotatedPattern(config_.rotatedPattern);
  history_->load(warnings_);
  history_->read(inputFile_, reportDate_);
  if (save) history_->save();
  tally_ = history_->tally(reportDate_, echoAreaTable_);
  if (const LogFormatReader* reader = history_->reader()) {
    logFormat_.kinds = reader->kinds();
    // Only a read of the whole log tells that its figures are hidden.
    const auto hidden = hiddenFiguresWarning(format, logFormat_.kinds);
    if (hidden && history_->findings().log == HistoryFindings::Log::kNew) {
      warnings_.push_back({config_.logPath.text, 0, *hidden});
    }
  }
}

// The daily bulletin is replaced only once the whole log has been read, so
// that a log that cannot be read leaves callers the last good bulletin.
void RunDriver::writeDaily() {
  try {
    bulletinFile_.openOutput(config_.dailyPath, kDailyBulletin);
  } catch (RunError& failure) {
    if (failure.number() == error::kAccessDenied) {
      const std::string notWritten = "the monthly bulletin was not written";
      failure.rehint(failure.hint().empty() ? notWritten : failure.hint() + "; " + notWritten);
    }
    throw;
  }
  noteDeviceName(config_.dailyPath, kDailyBulletin);
  writeDailyBulletin(bulletinFile_, reportDate_, tally_, config_.viewerCodes);
}

void RunDriver::writeMonthly() {
  bulletinFile_.openOutput(config_.monthlyPath, kMonthlyBulletin);
  noteDeviceName(config_.monthlyPath, kMonthlyBulletin);
  writeMonthlyBulletin(bulletinFile_, echoAreaTable_, tally_, config_.viewerCodes);
  bulletinFile_.close();
}

// A check goes on past an input it cannot read as far as the others allow,
// so that the report shows all it could read, and then ends with the error
// that a run would have met first.
int RunDriver::check(std::string_view lineEnd) {
  return carryOut([&] {
    checking_ = true;
    std::optional<RunError> first;
    const auto attempt = [&](const auto& step, std::string& unread) {
      try {
        step();
        return true;
      } catch (RunError& failure) {
        closeDown();
        unread = "not read: " + failure.explanation();
        if (!first) first = failure;
        return false;
      }
    };
    std::string echoListUnread, settingsUnread, logUnread;
    attempt([&] { readEchoList(); }, echoListUnread);
    const bool settingsRead = attempt([&] { readSettings(); }, settingsUnread);
    if (settingsRead) keepConsoleOffRunFiles();
    reportDate_ = takeReportDate(clock_);
    if (settingsRead) {
      attempt(
          [&] {
            passTosserLog(/*saveHistory=*/false);
            inputFile_.close();
          },
          logUnread);
    } else {
      logUnread = "not read: torva.cfg, which names the tosser log, could not be read";
    }
    std::vector<CheckedBulletin> bulletins;
    if (settingsRead) {
      const auto checked = [](std::string_view label, std::string_view subject,
                              const FilePath& path) {
        return CheckedBulletin{label,
                               subject,
                               path,
                               {},
                               SystemFile::kindAt(path.text),
                               SystemFile::deviceNameIn(path.text)};
      };
      bulletins.push_back(checked("daily", kDailyBulletin, config_.dailyPath));
      bulletins.push_back(checked("monthly", kMonthlyBulletin, config_.monthlyPath));
    }
    for (CheckedBulletin& bulletin : bulletins) {
      try {
        bulletinFile_.probeOutput(bulletin.path, bulletin.subject);
      } catch (RunError& failure) {
        bulletin.failure = failure;
      }
    }
    writeCheckReport(
        out_, lineEnd, errors_.encoding,
        {config_, screen_.boardLineFor(config_.boardLine),
         screen_.networkLineFor(config_.networkLine), echoAreaTable_, tally_, reportDate_,
         bulletins, warnings_, logFormat_, echoListUnread, settingsUnread, logUnread});
    if (history_) writeHistoryReport(out_, lineEnd, errors_.encoding, *history_);
    warningsReported_ = true;
    if (first) throw *first;
    for (CheckedBulletin& bulletin : bulletins) {
      if (bulletin.failure) throw *bulletin.failure;
    }
    out_.flush();
  });
}

// What a file's first bytes tell explains what its lines then seemed to
// hold: those notes come before the warnings about its lines (from `first`
// on).
void RunDriver::noteFile(const RecordReader& file, std::string_view name, std::size_t first,
                         bool withMark) {
  Warnings aboutLines(warnings_.begin() + static_cast<std::ptrdiff_t>(first), warnings_.end());
  warnings_.resize(first);
  if (withMark) noteByteOrderMark(file, name);
  warnings_.insert(warnings_.end(), aboutLines.begin(), aboutLines.end());
}

void RunDriver::noteLogKind() {
  const auto warn = [&](std::string text) {
    warnings_.push_back({config_.logPath.text, 0, std::move(text)});
  };
  switch (inputFile_.kind()) {
    case FileKind::kNullDevice:
      return warn("is the null device, not a file: it gives no lines, so every figure is 0");
    case FileKind::kFifo:
      return warn(
          "is a FIFO, not a regular file: the figures are those of the lines written "
          "into it while the run read it");
    case FileKind::kDevice:
      return warn(
          "is a device, not a regular file: the figures are those of the lines read "
          "from it");
    default:
      return;
  }
}

// NUL itself is how a bulletin is switched off; every other name the system
// keeps for a device (AUX, COM1, or nul.txt) is likely meant as a file.
void RunDriver::noteDeviceName(const FilePath& path, std::string_view subject) {
  const std::string device = SystemFile::deviceNameIn(path.text);
  if (device.empty() || bulletinFile_.kind() == FileKind::kRegular) return;
  if (device == "NUL" && path.text.size() == device.size()) return;
  warnings_.push_back({path.text, 0,
                       "names the device " + device + ", whatever its directory or extension: " +
                           std::string(subject) + " went to that device, not into a file"});
}

// What Notepad long wrote when saving as UTF-8: three bytes of data before the
// first character, so that line 1 of torva.cfg no longer starts with its
// switch and echo.lst's first tag with its name.
void RunDriver::noteByteOrderMark(const RecordReader& file, std::string_view name) {
  if (file.startsWithByteOrderMark()) {
    warnings_.push_back(
        {std::string(name), 0, "starts with a UTF-8 byte-order mark; save it as plain text"});
  }
}

// A console stream that goes into a file of the run is left unwritten.
int RunDriver::fail(RunError& failure) {
  const bool writeOutput = !isRunFile(console_.output);
  const bool writeErrors = !isRunFile(console_.errors);
  if (writeOutput) out_ << failure.where() << runErrorMessage(failure.number()) << std::flush;
  closeDown();
  if (!writeErrors) return kExitRunError;
  tellWarnings(/*afterMessage=*/writeOutput);
  errors_.out << "torva: " << quoted(failure.explanation(), errors_.encoding) << errors_.lineEnd
              << std::flush;
  return kExitRunError;
}

void RunDriver::tellWarnings(bool afterMessage) {
  // The message on standard output ends without a line end.
  if (afterMessage && errors_.sharesLineWithOutput) errors_.out << errors_.lineEnd;
  if (warningsReported_) return;
  for (const Warning& warning : warnings_) {
    errors_.out << "torva: warning: " << quoted(warning.describe(), errors_.encoding)
                << errors_.lineEnd;
  }
  errors_.out << std::flush;
}

void RunDriver::closeDown() noexcept {
  // The run is already ending with an error; a second failure while closing
  // changes nothing of that. The input file is closed first.
  try {
    if (inputFile_.isOpen()) inputFile_.close();
  } catch (const std::exception&) {
  }
  try {
    if (bulletinFile_.isOpen()) bulletinFile_.close();
  } catch (const std::exception&) {
  }
}

namespace {

void writeHelp(std::ostream& out, std::string_view lineEnd) {
  static constexpr std::string_view kHelp[] = {
      kUsage,
      "",
      "TORVA writes the mail-activity bulletins of a FidoNet-style BBS. Run it after",
      "every toss in the directory that holds echo.lst and torva.cfg: it reads the",
      "whole tosser log that torva.cfg names and writes the daily and the monthly",
      "bulletin, showing a status panel meanwhile. It ends with exit status 0, or 32",
      "after \"Run time error number: NNN\" and a line on standard error that says",
      "what failed; warnings about likely mistakes go to standard error too.",
      "",
      "  (no option)  read the inputs and write both bulletins",
      "  --quiet      the same without the panel, for cron: standard output stays",
      "               empty unless the run fails",
      "  --check      read the inputs as a run does and report the settings, the",
      "               areas and the figures, and whether each bulletin could be",
      "               written; writes no file",
      "  -h, --help   show this text",
      "  --version    show the version",
      "",
      "The manual: man torva (torva.txt beside torva.exe on Windows).",
  };
  for (std::string_view line : kHelp) out << line << lineEnd;
}

// What the arguments ask for: one option at most.
enum class Mode { kRun, kQuietRun, kCheck, kHelp, kVersion };

std::optional<Mode> modeOf(std::string_view option) {
  if (option == "--quiet") return Mode::kQuietRun;
  if (option == "--check") return Mode::kCheck;
  if (option == "--help" || option == "-h" || option == "/?") return Mode::kHelp;
  if (option == "--version") return Mode::kVersion;
  return std::nullopt;
}

// The mode of the arguments, or what is wrong with them in words.
struct Arguments {
  Mode mode = Mode::kRun;
  std::string problem;
};

Arguments readArguments(int argc, const char* const* argv) {
  Arguments read;
  for (int k = 1; k < argc; ++k) {
    const std::string_view word = argv[k];
    const std::optional<Mode> mode = modeOf(word);
    if (!mode) {
      read.problem = "unknown argument \"" + std::string(word) + "\"";
      if (!word.empty() && word[0] != '-' && word[0] != '/') {
        read.problem += " (TORVA takes no file name: torva.cfg names its files)";
      }
      return read;
    }
    if (k == 1) {
      read.mode = *mode;
    } else if (read.problem.empty()) {
      const std::string_view first = argv[1];
      if (word == first) {
        read.problem = std::string(word) + " is given twice";
      } else if ((read.mode == Mode::kQuietRun && *mode == Mode::kCheck) ||
                 (read.mode == Mode::kCheck && *mode == Mode::kQuietRun)) {
        read.problem = "--check shows no panel for --quiet to drop: give one option at most";
      } else {
        read.problem = std::string(first) + " and " + std::string(word) +
                       " do not go together: give one option at most";
      }
    }
  }
  return read;
}

// A console that shows nothing: the panel of a quiet run.
class NoConsole final : public Console {
 public:
  bool isTerminal() const override { return false; }
  void clear() override {}
  void writeAt(int, int, std::string_view, int, int, bool) override {}
  void moveCursor(int, int) override {}
  void writeLine(std::string_view) override {}
};

int runMode(const Clock& clock, std::string_view networkLine, const StandardOutput& output,
            const ErrorChannel& errors, Mode mode) {
  const std::string_view lineEnd = StandardOutput::kLineEnd;
  if (mode == Mode::kHelp) {
    writeHelp(std::cout, lineEnd);
    std::cout.flush();
    return kExitNormal;
  }
  if (mode == Mode::kVersion) {
    std::cout << "torva " << kTorvaVersion << lineEnd << std::flush;
    return kExitNormal;
  }

  TerminalConsole terminal(std::cout, mode == Mode::kRun && output.isTerminal(), lineEnd,
                           StandardOutput::kTakesCp437 ? TerminalConsole::Glyphs::kCp437
                                                       : TerminalConsole::Glyphs::kUtf8);
  NoConsole nowhere;
  ConsoleScreen screen(mode == Mode::kQuietRun ? static_cast<Console&>(nowhere) : terminal,
                       networkLine);
  RunDriver driver(clock, screen, std::cout, errors, {output.outputFile(), output.errorFile()});
  return mode == Mode::kCheck ? driver.check(lineEnd) : driver.run();
}

}  // namespace

int runProgram(const Clock& clock, std::string_view networkLine, int argc,
               const char* const* argv) {
  const StandardOutput output;
  const ErrorChannel errors{std::cerr, StandardOutput::kLineEnd, output.errorSharesLine(),
                            terminalTextEncoding()};
  // The record files' buffers are taken before the run starts: memory can
  // run out before the driver handles its failures.
  try {
    const Arguments arguments = readArguments(argc, argv);
    if (!arguments.problem.empty()) {
      std::cerr << "torva: " << quoted(arguments.problem, errors.encoding) << "; " << kUsage
                << errors.lineEnd << std::flush;
      return kExitRunError;
    }
    return runMode(clock, networkLine, output, errors, arguments.mode);
  } catch (const std::bad_alloc&) {
    return endOutOfMemory(std::cout, errors);
  } catch (...) {
    // Whatever else gets this far still ends the run as a failure.
    std::cout << runErrorMessage(error::kOtherFailure) << std::flush;
    if (errors.sharesLineWithOutput) errors.out << errors.lineEnd;
    errors.out << "torva: the run failed (run time error 024)" << errors.lineEnd << std::flush;
    return kExitRunError;
  }
}

}  // namespace torva
