#include "run/run_driver.h"

#include <exception>
#include <iostream>

#include "base/run_error.h"
#include "bulletin/bulletin_lines.h"
#include "bulletin/daily_bulletin.h"
#include "bulletin/monthly_bulletin.h"
#include "console/console.h"
#include "log/log_pass.h"
#include "port/standard_output.h"

namespace torva {

RunDriver::RunDriver(const Clock& clock, ConsoleScreen& screen, std::ostream& out)
    : clock_(clock),
      screen_(screen),
      out_(out),
      inputFile_(kInputRecordLength),
      bulletinFile_(kBulletinRecordLength) {}

int RunDriver::run() {
  try {
    bindRecordFiles();
    loadEchoAreaList(inputFile_, echoAreaTable_);
    config_ = readConfiguration(inputFile_, bulletinFile_);
    reportDate_ = takeReportDate(clock_);
    screen_.showPanel(reportDate_.dateText);
    inputFile_.openInput();
    bulletinFile_.openOutput();
    passLog(inputFile_, reportDate_, echoAreaTable_, tally_);
    writeDailyBulletin(bulletinFile_, reportDate_, tally_, config_.viewerCodes);
    inputFile_.close();
    bulletinFile_.close();
    writeMonthly();
    screen_.showClosing();
    return kExitNormal;
  } catch (const RunError& failure) {
    out_ << failure.where() << runErrorMessage(failure.number()) << std::flush;
  } catch (const std::exception&) {
    // Anything the system throws (memory exhausted, say) is still a failure.
    out_ << runErrorMessage(error::kOtherFailure) << std::flush;
  }
  closeDown();
  return kExitRunError;
}

void RunDriver::bindRecordFiles() { inputFile_.pairWith(bulletinFile_); }

void RunDriver::writeMonthly() {
  bulletinFile_.name() = config_.monthlyPath;
  bulletinFile_.openOutput();
  writeMonthlyBulletin(bulletinFile_, echoAreaTable_, tally_, config_.viewerCodes);
  bulletinFile_.close();
}

void RunDriver::closeDown() noexcept {
  // The run is already ending with an error; a second failure while closing
  // changes nothing of that.
  for (RecordFile* file : {&inputFile_, &bulletinFile_}) {
    if (file->openMode() == RecordFile::OpenMode::kClosed) continue;
    try {
      file->close();
    } catch (const std::exception&) {
    }
  }
}

int runOnStandardOutput(const Clock& clock, std::string_view networkLine) {
  const StandardOutput output;
  TerminalConsole console(std::cout, output.isTerminal(), StandardOutput::kLineEnd,
                          StandardOutput::kTakesCp437 ? TerminalConsole::Glyphs::kCp437
                                                      : TerminalConsole::Glyphs::kUtf8);
  ConsoleScreen screen(console, networkLine);
  return RunDriver(clock, screen, std::cout).run();
}

}  // namespace torva
