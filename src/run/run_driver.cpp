#include "run/run_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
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
#include "formats/log_format_detect.h"
#include "formats/log_formats.h"
#include "passes/log_pass.h"
#include "passes/whole_line_pass.h"
#include "port/standard_output.h"
#include "port/text_encoding.h"
#include "run/build_settings.h"
#include "run/check_report.h"
#include "run/history_report.h"

namespace torva {
namespace {

constexpr std::string_view kUsage = "usage: torva [--quiet | --check | --help | --version]";

constexpr std::string_view kOutOfMemory = "out of memory";

// A tab in a line of echo.lst before its description's column: the reading
// rules take it as spaces to the next multiple of eight, so the tag and the
// description are not where the line seems to put them. The lines of the
// list's first bytes, as they were written, each with the column (from 1) the
// text after its first tab starts in; lines without a tab there are left out.
struct TabbedLine {
  int line = 0;
  std::size_t after = 0;
};

std::vector<TabbedLine> tabsBeforeTheDescription(const RecordReader& list) {
  constexpr std::size_t kLookedAt = 64 * 1024;
  std::string bytes(kLookedAt, '\0');
  bytes.resize(list.readAt(0, bytes));
  std::vector<TabbedLine> tabbed;
  int line = 1;
  std::size_t column = 0;  // from 0, tabs expanded
  bool seen = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      ++line;
      column = 0;
      seen = false;
      continue;
    }
    if (c == '\t' && !seen && column <= kTagWidth) {
      seen = true;
      tabbed.push_back({line, (column / 8 + 1) * 8 + 1});
    }
    column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  }
  return tabbed;
}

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
                     ErrorChannel errors, FileSystem& files, ConsoleFiles console)
    : clock_(clock),
      screen_(screen),
      out_(out),
      errors_(errors),
      console_(console),
      files_(files),
      guard_(files) {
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
    return endOutOfMemory(out_, errors_);
  } catch (const std::exception& other) {
    RunError failure(error::kOtherFailure);
    failure.about(other.what());
    return fail(failure);
  }
}

// Each line into the bulletin, and, when twins are to be made of it, its
// bytes as the record writer leaves them in the file.
class RunDriver::KeptBulletin final : public LineSink {
 public:
  KeptBulletin(LineSink& bulletin, std::string* bytes) : bulletin_(bulletin), bytes_(bytes) {}
  void writeLine(std::string_view line) override {
    bulletin_.writeLine(line);
    if (bytes_ == nullptr) return;
    char record[2 * kBulletinRecordLength + 2];
    bytes_->append(record, RecordWriter::encode(line, kBulletinRecordLength, record));
  }

 private:
  LineSink& bulletin_;
  std::string* bytes_;
};

int RunDriver::run() {
  return carryOut([&] {
    openOwnFile(names_.echoList).use([&](RecordReader& list) { readEchoList(list, made_.table); });
    const RunConfig& config = made_.config =
        openOwnFile(names_.settings).use([&](RecordReader& cfg) { return readSettings(cfg); });
    keepConsoleOffRunFiles();
    made_.date = takeReportDate(clock_);
    screen_.showPanel(made_.date.dateText, screen_.linesFor(config.boardLine, config.networkLine));
    // The log stays open until the first bulletin is written, and is closed
    // before it; each bulletin is opened once the one before is closed.
    RunFile<RecordReader> log = openTosserLog();
    made_.tally = log.use([&](RecordReader& file) {
      return passTosserLog(file, config, made_.date, made_.table, Pass::kRun);
    });
    const BulletinFacts facts{made_.date, made_.tally, made_.table, config.viewerCodes()};
    std::vector<std::string> written;  // each bulletin's bytes, where twins are made of them
    for (const RunFileEntry& file : filesOf(runFiles(), RunFileEntry::Role::kBulletin)) {
      RunFile<RecordWriter> bulletin = openBulletin(file);
      bulletin.use([&](RecordWriter& out) {
        KeptBulletin kept(out, config.twins.empty() ? nullptr : &written.emplace_back());
        file.write(kept, facts);
      });
      if (log->isOpen()) log.close();
      bulletin.close();
    }
    writeTwins(written);
    screen_.showClosing();
    out_.flush();
    tellWarnings(/*afterMessage=*/false);
  });
}

void RunDriver::readEchoList(RecordReader& list, EchoAreaTable& table) {
  const std::size_t first = warnings_.size();
  loadEchoAreaList(list, table, warnings_);
  // A tag with a space that came of a tab is told of as the tab it is.
  const std::vector<TabbedLine> tabbed = tabsBeforeTheDescription(list);
  if (!tabbed.empty()) {
    std::erase_if(warnings_, [&](const Warning& warning) {
      return isSpacedTagWarning(warning) &&
             std::any_of(tabbed.begin(), tabbed.end(),
                         [&](const TabbedLine& t) { return t.line == warning.line; });
    });
    const TabbedLine& tab = tabbed.front();
    std::string text =
        "the line has a tab, which TORVA reads as spaces to the next multiple of eight columns, "
        "so the text after it starts in column " +
        std::to_string(tab.after) +
        "; the tag is columns 1 to 15 and the description starts in column 16: put spaces "
        "between the tag and its description";
    if (tabbed.size() > 1) {
      text += " (" + std::to_string(tabbed.size() - 1) + " more lines have a tab there)";
    }
    warnings_.push_back({std::string(kEchoListFileName), tab.line, text});
  }
  noteFile(list, kEchoListFileName, first, /*withMark=*/true);
  list.close();
}

RunConfig RunDriver::readSettings(RecordReader& cfg) {
  const std::size_t first = warnings_.size();
  // What the file's first bytes tell is worth saying also when it ends early.
  const auto noteConfig = [&] { noteFile(cfg, kConfigFileName, first, /*withMark=*/true); };
  RunConfig config;
  try {
    config = readConfiguration(cfg, warnings_);
  } catch (const RunError&) {
    noteConfig();
    throw;
  }
  noteConfig();
  cfg.close();
  return config;
}

// The panel and the messages must not land in the log, a bulletin, the
// history or a twin: the files torva.cfg names are checked before the first
// console write. echo.lst and torva.cfg were checked as they were opened.
void RunDriver::keepConsoleOffRunFiles() const {
  using Role = RunFileEntry::Role;
  for (const RunFileEntry& file : runFiles()) {
    if (file.role == Role::kSetting) continue;
    file.fileLabel().run([&] {
      guard_.checkConsoleOff(file.path.text, file.role == Role::kLog ? FileGuard::Use::kRead
                                                                     : FileGuard::Use::kWritten);
    });
  }
}

// Whether `file`, that of a console stream, is one the run has opened or
// names, so that writing into it would change an input or a bulletin.
bool RunDriver::isRunFile(const std::optional<FileIdentity>& file) const {
  if (!file) return false;
  if (guard_.hasOpened(*file)) return true;
  for (const RunFileEntry& entry : runFiles()) {
    const std::string& path = entry.path.text;
    if (entry.role != RunFileEntry::Role::kHistory && !path.empty() &&
        files_.identityOf(path) == file) {
      return true;
    }
  }
  return false;
}

RunFileEntry RunDriver::runFileOf(RunFileEntry::Role role) const {
  return filesOf(runFiles(), role).at(0);
}

RunFile<RecordReader> RunDriver::openInput(const RunFileEntry& file) {
  auto reader = std::make_unique<RecordReader>(files_, kInputRecordLength, &guard_);
  FileLabel label = file.fileLabel();
  label.run([&] {
    file.checkPath("cannot open");
    reader->openInput(file.path);
  });
  guard_.name(file.path.text, file.subject);
  return RunFile<RecordReader>(std::move(reader), std::move(label));
}

RunFile<RecordWriter> RunDriver::openOutput(const RunFileEntry& file) {
  auto writer = std::make_unique<RecordWriter>(files_, kBulletinRecordLength, &guard_);
  FileLabel label = file.fileLabel();
  label.run([&] {
    file.checkPath("cannot create");
    writer->openOutput(file.path);
  });
  guard_.name(file.path.text, file.subject);
  return RunFile<RecordWriter>(std::move(writer), std::move(label));
}

// echo.lst and torva.cfg are the program's own files, looked for in the
// current directory: run from the wrong one, it finds neither.
RunFile<RecordReader> RunDriver::openOwnFile(const FilePath& name) {
  try {
    return openInput({name, name.text, {}, RunFileEntry::Role::kSetting});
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
RunFile<RecordReader> RunDriver::openTosserLog() {
  const RunFileEntry log = runFileOf(RunFileEntry::Role::kLog);
  try {
    return openInput(log);
  } catch (RunError& failure) {
    const bool missing =
        failure.number() == error::kFileNotFound || failure.number() == error::kNoDirectory;
    const std::string here = missing ? currentDirectoryOf(log.path.text) : std::string();
    if (!here.empty()) failure.hinting("the path is relative, looked for in " + here);
    throw;
  }
}

// The daily bulletin is opened only once the whole log has been read, so
// that a log that cannot be read leaves callers the last good bulletin; a
// daily bulletin that cannot be written leaves the monthly one unwritten.
RunFile<RecordWriter> RunDriver::openBulletin(const RunFileEntry& file) {
  try {
    RunFile<RecordWriter> bulletin = openOutput(file);
    noteDeviceName(*bulletin, file.path, file.subject);
    return bulletin;
  } catch (RunError& failure) {
    if (file.subject == kDailyBulletin && failure.number() == error::kAccessDenied) {
      failure.leaving("the monthly bulletin was not written");
    }
    throw;
  }
}

// The fixed-column format is read as it always was; every other format a
// whole line at a time, through its reader.
ActivityTally RunDriver::passTosserLog(RecordReader& log, const RunConfig& config,
                                       const ReportDate& date, const EchoAreaTable& table,
                                       Pass pass) {
  noteLogKind(log, config.logPath);
  made_.logFormat = chooseLogFormat(log, config);
  const LogFormat format = made_.logFormat.format;
  // Mystic's base names, which its log names the areas by, hold spaces.
  if (format->tagsHoldSpaces) std::erase_if(warnings_, isSpacedTagWarning);
  if (!config.historyPath.text.empty()) {
    return passWithHistory(log, config, date, table, pass);
  }
  if (!format->fixedColumn()) return passForeignLog(log, config, date, table, pass);
  const std::size_t first = warnings_.size();
  ActivityTally tally;
  const LogPassNotes notes = passLog(log, date, table, tally);
  if (const std::optional<Warning> odd = oddCountWarning(notes, config.logPath.text)) {
    warnings_.push_back(*odd);
  }
  noteFile(log, config.logPath.text, first, /*withMark=*/false);
  // The kinds are counted by a second read, which only a regular file gives.
  if (pass == Pass::kCheck && log.kind() == FileKind::kRegular) {
    made_.logFormat.kinds = countFixedColumnKinds(log);
  }
  return tally;
}

LogFormatFindings RunDriver::chooseLogFormat(const RecordReader& log, const RunConfig& config) {
  LogFormatFindings chosen;
  const LogFormatSetting& setting = config.logFormat;
  if (setting.format != nullptr) {
    chosen.format = setting.format;
    chosen.configLine = setting.line;
    // A format named for the wrong log reads its lines as nothing, or as
    // the wrong figures, and says nothing of it.
    LogFormatCensus census(chosen.format, recogniserOf(chosen.format, setting.stamp));
    takeLogFormatCensus(log, census);
    if (const auto misfit = namedFormatMisfit(census)) {
      warnings_.push_back({config.logPath.text, 0, *misfit});
    }
    return chosen;
  }
  const DetectedFormat detected = detectLogFormat(log);
  chosen.format = detected.format != nullptr ? detected.format : fixedColumnFormat();
  chosen.logLine = detected.line;
  // An empty or blank log is no sign of a wrong format.
  if (detected.format == nullptr && detected.sawText) {
    warnings_.push_back(
        {config.logPath.text, 0,
         "no line of any tosser TORVA knows is in its first MiB, so it is read as the "
         "fixed-column (Squish) format; compare its lines with those the README's sections on "
         "each tosser show (a tosser may need a log level or a setting to write them), see "
         "what torva --check reads of it, and name its format on line 8 of torva.cfg (" +
             logFormatNames() + ")"});
  }
  return chosen;
}

ActivityTally RunDriver::passForeignLog(const RecordReader& log, const RunConfig& config,
                                        const ReportDate& date, const EchoAreaTable& table,
                                        Pass pass) {
  LogFormatFindings& found = made_.logFormat;
  const auto reader = found.format->makeReader(config.logFormat.stamp);
  reader->wantKinds(pass == Pass::kCheck);
  ActivityTally tally;
  passWholeLines(log, *reader, date, table, tally);
  found.kinds = reader->kinds();
  if (const auto hidden = hiddenFiguresWarning(found.format, found.kinds)) {
    warnings_.push_back({config.logPath.text, 0, *hidden});
  }
  if (pass != Pass::kCheck) return tally;
  for (const auto& [first, second] : reader->tagsSharingTheirStart()) {
    warnings_.push_back({config.logPath.text, 0,
                         "the tags " + first + " and " + second +
                             " share their first 15 characters, which is all of a tag that "
                             "echo.lst holds: the bulletins count them as one area"});
  }
  return tally;
}

// With a history, only what is new in the log is read, and the new history
// is on the disk before either bulletin is written: a run ended at any point
// leaves the old history or the new one.
ActivityTally RunDriver::passWithHistory(RecordReader& log, const RunConfig& config,
                                         const ReportDate& date, const EchoAreaTable& table,
                                         Pass pass) {
  FileGuard::checkPath(config.historyPath, runFileOf(RunFileEntry::Role::kHistory).origin);
  // The history is a file of its own, which the run replaces as a whole.
  const std::string& historyPath = config.historyPath.text;
  const std::optional<FileIdentity> history = files_.identityOf(historyPath);
  // A twin in the history's place is refused as the twin is written.
  for (const RunFileEntry& other : runFiles()) {
    if (other.role == RunFileEntry::Role::kHistory || other.role == RunFileEntry::Role::kTwin) {
      continue;
    }
    const std::string& path = other.path.text;
    const std::string_view subject = other.subject;
    if (path == historyPath || (history && history == files_.identityOf(path))) {
      throw std::move(RunError(error::kAlreadyOpen)
                          .about("cannot keep the history in", historyPath)
                          .because("it is " + std::string(subject) + " as well")
                          .hinting("name a file of its own on line 9 of torva.cfg"));
    }
  }
  // The history keeps the format by its name, and SBBSecho's changed stamp
  // with it: another reading of the log starts a new history.
  const LogFormat format = made_.logFormat.format;
  const FormatStamp& stamp = config.logFormat.stamp;
  const std::string formatName = formatWithStamp(format, stamp);
  HistoryPass::ReaderMaker makeReader;
  if (!format->fixedColumn()) makeReader = [format, stamp] { return format->makeReader(stamp); };
  HistoryPass& kept = made_.history.emplace(files_, historyPath, config.logPath.text, formatName,
                                            std::move(makeReader), &guard_);
  kept.setRotatedPattern(config.rotatedPattern);
  // A run holds the history's file from here on, the first run as well: a
  // check makes none.
  kept.load(warnings_, pass == Pass::kRun ? IfMissing::kCreateEmpty : IfMissing::kNothing);
  kept.read(log, date, warnings_);
  if (pass == Pass::kRun) kept.save();
  if (const LogFormatReader* reader = kept.reader()) {
    made_.logFormat.kinds = reader->kinds();
    // Only a read of the whole log tells that its figures are hidden.
    const auto hidden = hiddenFiguresWarning(format, made_.logFormat.kinds);
    if (hidden && kept.findings().log == HistoryFindings::Log::kNew) {
      warnings_.push_back({config.logPath.text, 0, *hidden});
    }
  }
  return kept.tally(date, table);
}

// A check goes on past an input it cannot read as far as the others allow,
// so that the report shows all it could read, and then ends with the error
// that a run would have met first.
int RunDriver::check(std::string_view lineEnd) {
  return carryOut([&] {
    std::optional<RunError> first;
    const auto attempt = [&](const auto& step, std::string& unread) {
      try {
        step();
        return true;
      } catch (RunError& failure) {
        unread = "not read: " + failure.explanation();
        if (!first) first = failure;
        return false;
      }
    };
    std::string echoListUnread, settingsUnread, logUnread;
    attempt(
        [&] {
          openOwnFile(names_.echoList).use([&](RecordReader& list) {
            readEchoList(list, made_.table);
          });
        },
        echoListUnread);
    const bool settingsRead = attempt(
        [&] {
          made_.config = openOwnFile(names_.settings).use([&](RecordReader& cfg) {
            return readSettings(cfg);
          });
        },
        settingsUnread);
    const RunConfig& config = made_.config;
    if (settingsRead) keepConsoleOffRunFiles();
    made_.date = takeReportDate(clock_);
    if (settingsRead) {
      attempt(
          [&] {
            RunFile<RecordReader> log = openTosserLog();
            made_.tally = log.use([&](RecordReader& file) {
              return passTosserLog(file, config, made_.date, made_.table, Pass::kCheck);
            });
            log.close();
          },
          logUnread);
    } else {
      logUnread = "not read: torva.cfg, which names the tosser log, could not be read";
    }
    // A run writes the history before either bulletin.
    std::optional<RunError> historyUnwritable;
    if (made_.history) {
      try {
        made_.history->probeSave();
      } catch (RunError& failure) {
        historyUnwritable = failure;
      }
    }
    std::vector<CheckedBulletin> bulletins;
    std::vector<CheckedTwin> twins;
    if (settingsRead) bulletins = probeBulletins();
    if (settingsRead) twins = probeTwins();
    writeCheckReport(out_, lineEnd, errors_.encoding,
                     {config, screen_.linesFor(config.boardLine, config.networkLine), made_.table,
                      made_.tally, made_.date, bulletins, warnings_, made_.logFormat,
                      echoListUnread, settingsUnread, logUnread, twins});
    if (made_.history) {
      writeHistoryReport(out_, lineEnd, errors_.encoding, *made_.history, historyUnwritable);
    }
    warningsReported_ = true;
    if (first) throw *first;
    if (historyUnwritable) throw *historyUnwritable;
    for (CheckedBulletin& bulletin : bulletins) {
      if (bulletin.failure) throw *bulletin.failure;
    }
    for (CheckedTwin& twin : twins) {
      if (twin.failure) throw *twin.failure;
    }
    out_.flush();
  });
}

// Whether each bulletin could be written, tried without creating or
// changing it.
std::vector<CheckedBulletin> RunDriver::probeBulletins() {
  std::vector<CheckedBulletin> bulletins;
  RecordWriter probe(files_, kBulletinRecordLength, &guard_);
  for (const RunFileEntry& file : filesOf(runFiles(), RunFileEntry::Role::kBulletin)) {
    const std::string& path = file.path.text;
    CheckedBulletin& bulletin =
        bulletins.emplace_back(CheckedBulletin{file.label,
                                               file.subject,
                                               file.path,
                                               {},
                                               files_.kindAt(path),
                                               SystemFile::deviceNameIn(path)});
    try {
      file.fileLabel().run([&] {
        file.checkPath("cannot create");
        probe.probeOutput(file.path);
      });
    } catch (RunError& failure) {
      bulletin.failure = failure;
    }
  }
  return bulletins;
}

void RunDriver::writeTwins(const std::vector<std::string>& bulletins) {
  using Role = RunFileEntry::Role;
  const std::vector<RunFileEntry> files = runFiles();
  const std::vector<RunFileEntry> twins = filesOf(files, Role::kTwin);
  if (twins.empty()) return;
  const std::vector<RunFileEntry> written = filesOf(files, Role::kBulletin);
  for (std::size_t i = 0; i < twins.size(); ++i) {
    keepTwinOffRunFiles(twins[i], std::span(twins).first(i), written, guard_, files_);
  }
  const std::string& daily = bulletins.at(0);
  const std::string& monthly = bulletins.at(1);
  const BulletinFigures figures{made_.date, made_.tally, made_.table, made_.logFormat.format->name,
                                made_.history.has_value()};
  for (const RunFileEntry& twin : twins) {
    const std::string& path = twin.path.text;
    std::optional<NewFile> made;
    try {
      made = files_.writeTemporaryBeside(path, twinBytes(twin, {daily, monthly, figures}));
      files_.replace(*made, path, nullptr);
    } catch (RunError& failure) {
      if (made) files_.removeQuietly(*made);
      failure.about("cannot write " + twin.subject, path);
      throw;
    } catch (...) {
      if (made) files_.removeQuietly(*made);
      throw;
    }
  }
}

std::vector<CheckedTwin> RunDriver::probeTwins() {
  using Role = RunFileEntry::Role;
  const std::vector<RunFileEntry> files = runFiles();
  const std::vector<RunFileEntry> twins = filesOf(files, Role::kTwin);
  const std::vector<RunFileEntry> bulletins = filesOf(files, Role::kBulletin);
  std::vector<CheckedTwin> checked;
  for (std::size_t i = 0; i < twins.size(); ++i) {
    const RunFileEntry& twin = twins[i];
    CheckedTwin& found = checked.emplace_back(
        CheckedTwin{twinEntry(twin.twinKind).word, twin.label, twin.path.text, std::nullopt});
    try {
      // A twin is named from its bulletin's path, which must be one.
      FileGuard::checkPath(twin.source, twin.origin);
      keepTwinOffRunFiles(twin, std::span(twins).first(i), bulletins, guard_, files_);
      files_.probeReplaceBeside(twin.path.text);
    } catch (RunError& failure) {
      failure.about("cannot write " + twin.subject, twin.path.text);
      found.failure = failure;
    }
  }
  return checked;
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

void RunDriver::noteLogKind(const RecordReader& log, const FilePath& path) {
  const auto warn = [&](std::string text) { warnings_.push_back({path.text, 0, std::move(text)}); };
  switch (log.kind()) {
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
void RunDriver::noteDeviceName(const RecordWriter& bulletin, const FilePath& path,
                               std::string_view subject) {
  const std::string device = SystemFile::deviceNameIn(path.text);
  if (device.empty() || bulletin.kind() == FileKind::kRegular) return;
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

// A console stream that goes into a file of the run is left unwritten. The
// files of the run are closed by then.
int RunDriver::fail(RunError& failure) {
  const bool writeOutput = !isRunFile(console_.output);
  const bool writeErrors = !isRunFile(console_.errors);
  if (writeOutput) out_ << failure.where() << runErrorMessage(failure.number()) << std::flush;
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

namespace {

void writeHelp(std::ostream& out, std::string_view lineEnd) {
  static constexpr std::string_view kHelp[] = {
      kUsage,
      "",
      "TORVA writes the mail-activity bulletins of a FidoNet-style BBS. Run it after",
      "every toss in the directory that holds echo.lst and torva.cfg: it reads the",
      "tosser log that torva.cfg names (with a history, what is new in it) and writes",
      "the daily and the monthly bulletin, showing a status panel meanwhile. It ends",
      "with exit status 0, or 32 after \"Run time error number: NNN\" and a line on",
      "standard error that says what failed; warnings about likely mistakes go to",
      "standard error too.",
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

int runMode(const Clock& clock, const StandardOutput& output, const ErrorChannel& errors,
            Mode mode) {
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
                       kDefaultNetworkLine);
  // The one place the system's files are handed to the run.
  RunDriver driver(clock, screen, std::cout, errors, FileSystem::system(),
                   {output.outputFile(), output.errorFile()});
  return mode == Mode::kCheck ? driver.check(lineEnd) : driver.run();
}

}  // namespace

int runProgram(const Clock& clock, int argc, const char* const* argv) {
  const StandardOutput output;
  const ErrorChannel errors{std::cerr, StandardOutput::kLineEnd, output.errorSharesLine(),
                            terminalTextEncoding()};
  // Raising bad_alloc takes memory as well. Where none is left even for the
  // runtime's reserve for it (which it takes before main, from what little a
  // limit leaves), the runtime ends the program through std::terminate: that
  // is still the run out of memory, as an allocation that failed on the way
  // tells (a large request fails where a small one still succeeds), or a
  // small one that fails now. Otherwise terminate is a fault of the
  // program's own, and aborts as it always would.
  static const ErrorChannel errorsAtTerminate = errors;
  static std::atomic<bool> allocationFailed = false;
  std::set_new_handler([] {
    allocationFailed = true;
    throw std::bad_alloc();
  });
  std::set_terminate([] {
    if (!allocationFailed && std::malloc(512) != nullptr) std::abort();
    std::_Exit(endOutOfMemory(std::cout, errorsAtTerminate));
  });
  // Memory can run out before the driver handles its failures.
  try {
    const Arguments arguments = readArguments(argc, argv);
    if (!arguments.problem.empty()) {
      std::cerr << "torva: " << quoted(arguments.problem, errors.encoding) << "; " << kUsage
                << errors.lineEnd << std::flush;
      return kExitRunError;
    }
    return runMode(clock, output, errors, arguments.mode);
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
