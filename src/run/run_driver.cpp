#include "run/run_driver.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "bulletin/bulletin_lines.h"
#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"
#include "console/console.h"
#include "log/log_pass.h"
#include "port/standard_output.h"
#include "run/build_settings.h"
#include "run/check_report.h"

namespace torva {
namespace {

constexpr std::string_view kTosserLog = "the tosser log";
constexpr std::string_view kDailyBulletin = "the daily bulletin";
constexpr std::string_view kMonthlyBulletin = "the monthly bulletin";

constexpr std::string_view kUsage = "usage: torva [--check | --help | --version]";

}  // namespace

RunDriver::RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out,
                     ErrorChannel errors)
    : clock_(clock),
      screen_(screen),
      out_(out),
      errors_(errors),
      inputFile_(kInputRecordLength, &guard_),
      bulletinFile_(kBulletinRecordLength, &guard_) {}

// Carries out `steps`; a fatal run error ends them where it happens and the
// run with its message, whatever step raised it. Anything else the system
// throws (memory exhausted, say) is still a failure.
template <class Steps>
int RunDriver::carryOut(Steps&& steps) {
  try {
    steps();
    return kExitNormal;
  } catch (RunError& failure) {
    return fail(failure);
  } catch (const std::exception& other) {
    RunError failure(error::kOtherFailure);
    failure.restate(other.what());
    return fail(failure);
  }
}

int RunDriver::run() {
  return carryOut([&] {
    readInputs();
    reportDate_ = takeReportDate(clock_);
    screen_.showPanel(reportDate_.dateText, config_.boardLine, config_.networkLine);
    passTosserLog();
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
  openOwnFile(kEchoListFileName);
  loadEchoAreaList(inputFile_, echoAreaTable_, warnings_);
  noteByteOrderMark(inputFile_, kEchoListFileName);
  inputFile_.close();

  openOwnFile(kConfigFileName);
  Warnings configWarnings;
  // What the file's first bytes tell is worth saying also when it ends early.
  const auto noteConfig = [&] {
    noteByteOrderMark(inputFile_, kConfigFileName);
    warnings_.insert(warnings_.end(), configWarnings.begin(), configWarnings.end());
  };
  try {
    config_ = readConfiguration(inputFile_, configWarnings);
  } catch (const RunError&) {
    noteConfig();
    throw;
  }
  noteConfig();
  inputFile_.close();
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

// The tosser log stays open after its pass, as it is until the daily
// bulletin is written.
void RunDriver::passTosserLog() {
  inputFile_.openInput(config_.logPath, kTosserLog);
  const LogPassNotes notes = passLog(inputFile_, reportDate_, echoAreaTable_, tally_);
  if (const std::optional<Warning> odd = oddCountWarning(notes, config_.logPath.text)) {
    warnings_.push_back(*odd);
  }
}

// The daily bulletin is replaced only once the whole log has been read, so
// that a log that cannot be read leaves callers the last good bulletin.
void RunDriver::writeDaily() {
  bulletinFile_.openOutput(config_.dailyPath, kDailyBulletin);
  writeDailyBulletin(bulletinFile_, reportDate_, tally_, config_.viewerCodes);
}

void RunDriver::writeMonthly() {
  bulletinFile_.openOutput(config_.monthlyPath, kMonthlyBulletin);
  writeMonthlyBulletin(bulletinFile_, echoAreaTable_, tally_, config_.viewerCodes);
  bulletinFile_.close();
}

int RunDriver::check(std::string_view lineEnd) {
  return carryOut([&] {
    readInputs();
    reportDate_ = takeReportDate(clock_);
    passTosserLog();
    inputFile_.close();
    CheckedBulletin bulletins[] = {{"daily", kDailyBulletin, config_.dailyPath, {}},
                                   {"monthly", kMonthlyBulletin, config_.monthlyPath, {}}};
    for (CheckedBulletin& bulletin : bulletins) {
      try {
        bulletinFile_.probeOutput(bulletin.path, bulletin.subject);
      } catch (RunError& failure) {
        bulletin.failure = failure;
      }
    }
    writeCheckReport(out_, lineEnd,
                     {config_, screen_.boardLineFor(config_.boardLine),
                      screen_.networkLineFor(config_.networkLine), echoAreaTable_, tally_,
                      reportDate_, bulletins, warnings_});
    warningsReported_ = true;
    for (CheckedBulletin& bulletin : bulletins) {
      if (bulletin.failure) throw *bulletin.failure;
    }
    out_.flush();
  });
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

int RunDriver::fail(RunError& failure) {
  out_ << failure.where() << runErrorMessage(failure.number()) << std::flush;
  closeDown();
  tellWarnings(/*afterMessage=*/true);
  errors_.out << "torva: " << failure.explanation() << errors_.lineEnd << std::flush;
  return kExitRunError;
}

void RunDriver::tellWarnings(bool afterMessage) {
  // The message on standard output ends without a line end.
  if (afterMessage && errors_.sharesLineWithOutput) errors_.out << errors_.lineEnd;
  if (warningsReported_) return;
  for (const Warning& warning : warnings_) {
    errors_.out << "torva: warning: " << warning.describe() << errors_.lineEnd;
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

}  // namespace

int runProgram(const Clock& clock, std::string_view networkLine, int argc,
               const char* const* argv) {
  const StandardOutput output;
  const std::string_view lineEnd = StandardOutput::kLineEnd;
  const ErrorChannel errors{std::cerr, lineEnd, output.errorSharesLine()};
  const std::string_view option = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (argc > 2 || (argc == 2 && option != "--help" && option != "-h" && option != "/?" &&
                   option != "--version" && option != "--check")) {
    const std::string_view word = argc > 2 && option == "--check" ? argv[2] : option;
    std::cerr << "torva: unknown argument \"" << word << "\"; " << kUsage << lineEnd << std::flush;
    return kExitRunError;
  }
  if (option == "--help" || option == "-h" || option == "/?") {
    writeHelp(std::cout, lineEnd);
    std::cout.flush();
    return kExitNormal;
  }
  if (option == "--version") {
    std::cout << "torva " << kTorvaVersion << lineEnd << std::flush;
    return kExitNormal;
  }

  TerminalConsole console(std::cout, option.empty() && output.isTerminal(), lineEnd,
                          StandardOutput::kTakesCp437 ? TerminalConsole::Glyphs::kCp437
                                                      : TerminalConsole::Glyphs::kUtf8);
  ConsoleScreen screen(console, networkLine);
  RunDriver driver(clock, screen, std::cout, errors);
  return option == "--check" ? driver.check(lineEnd) : driver.run();
}

}  // namespace torva
