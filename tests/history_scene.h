#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "driver_rig.h"
#include "passes/history_pass.h"
#include "port/clock.h"
#include "record/record_reader.h"
#include "test_support.h"
#include "traffic/report_date.h"

namespace torva::test {

// The process's time zone set to `zone` (if any) for as long as this lives.
class TimeZoneFor {
 public:
  explicit TimeZoneFor(const char* zone) : zone_(zone) {
    if (zone_ == nullptr) return;
    const char* before = std::getenv("TZ");
    if (before != nullptr) before_ = before;
    setTimeZoneVariable(zone_);
  }
  ~TimeZoneFor() {
    if (zone_ != nullptr) setTimeZoneVariable(before_ ? before_->c_str() : nullptr);
  }
  TimeZoneFor(const TimeZoneFor&) = delete;
  TimeZoneFor& operator=(const TimeZoneFor&) = delete;

 private:
  const char* zone_;
  std::optional<std::string> before_;
};

// Runs in a directory of their own: the log as the tosser writes and rotates
// it, runs with a history after each step, and beside them one run without a
// history over the lines written so far, one file after the other, whose
// bulletins the history's must equal byte for byte. Each change of a file is
// a second after the one before, as on a board, where a run and a rotation
// are never in the same instant.
class HistoryScene {
 public:
  // How the log is rotated: the names the rotated logs get.
  enum class Scheme {
    kNumbered,      // logrotate: tosser.log.1 the newest
    kDated,         // logrotate's dateext: tosser.log-20270101
    kSbbsEcho,      // SBBSecho's own: sbbsecho.0.log the newest
    kEnigma,        // ENiGMA's logger: tosser.log.0 the newest
    kCopyTruncate,  // logrotate's copytruncate: a copy as tosser.log.1, the log emptied
  };
  // What the runs take: line 8's format, the date, the time zone, line 9's
  // rotated=, and the rotation, whose scheme names the log.
  struct Settings {
    std::string format = {};
    CalendarDate today = {1995, 1, 5};
    const char* timeZone = nullptr;
    std::string rotated = {};
    Scheme scheme = Scheme::kNumbered;
    std::string echoList =
        crlf({"NET.DEV        Network development", "LOCAL.CHAT     Local chat"});
  };

  explicit HistoryScene(Scheme scheme = Scheme::kNumbered)
      : HistoryScene(Settings{.scheme = scheme}) {}
  explicit HistoryScene(Settings settings)
      : settings_(std::move(settings)),
        zone_(settings_.timeZone),
        scheme_(settings_.scheme),
        log_(scheme_ == Scheme::kSbbsEcho ? "sbbsecho.log" : "tosser.log") {
    dir_.write("echo.lst", settings_.echoList);
    dir_.write(log_, "");
    touch(log_);
  }

  // False when the log may not be written, as on Windows while it is read.
  bool append(const std::string& bytes, std::string name = "") {
    if (name.empty()) name = log_;
    std::ofstream file(dir_.file(name), std::ios::binary | std::ios::app);
    file << bytes;
    file.close();
    if (!file) return false;
    written_ += bytes;
    touch(name);
    return true;
  }
  void touch(const std::string& name) {
    clock_ += std::chrono::seconds(1);
    std::filesystem::last_write_time(name, clock_);
  }

  // The name of the `k`th newest rotated log (1 the newest).
  std::string rotatedName(int k) const {
    switch (scheme_) {
      case Scheme::kSbbsEcho:
        return "sbbsecho." + std::to_string(k - 1) + ".log";
      case Scheme::kEnigma:
        return log_ + "." + std::to_string(k - 1);
      case Scheme::kDated:
        return log_ + "-202701" + std::string(k + rotations_ > 10 ? "" : "0") +
               std::to_string(rotations_ + 1 - k);
      default:
        return log_ + "." + std::to_string(k);
    }
  }
  // The scheme's rotation; for a line in flight, `rest` is what the tosser
  // writes of it afterwards, into the file it holds open.
  void rotateAs(const std::string& rest = "") {
    namespace fs = std::filesystem;
    if (scheme_ != Scheme::kDated) {
      for (int k = rotations_; k >= 1; --k) fs::rename(rotatedName(k), rotatedName(k + 1));
    }
    ++rotations_;
    if (scheme_ == Scheme::kCopyTruncate) {
      fs::copy_file(log_, rotatedName(1), fs::copy_options::overwrite_existing);
      touch(rotatedName(1));
      fs::resize_file(log_, 0);
      touch(log_);
      if (!rest.empty()) append(rest);
      return;
    }
    rotateTo(rotatedName(1));
    if (!rest.empty()) append(rest, rotatedName(1));
  }
  // The log moved aside under `name`, and a new one started.
  void rotateTo(const std::string& name) {
    std::filesystem::rename(log_, name);
    dir_.write(log_, "");
    touch(log_);
  }
  // A new log where the old one was, with the old one's unread lines gone.
  void replace(const std::string& bytes) {
    std::filesystem::remove(log_);
    written_ = read_;
    append(bytes);
  }

  // A run with the history, then the one without, over what the runs so far
  // have counted: every line written, but a last one without its line end.
  void runAndCompare(const char* step = "", const std::string& log = "") {
    SCOPED_TRACE(step);
    writeConfig(log.empty() ? log_ : log, "daily.ans", "monthly.ans", historyLine());
    ASSERT_EQ(run(), 0) << errors_.str();
    said_ = errors_.str();
    if (std::filesystem::exists(history_)) touch(history_);
    read_ = written_.substr(0, written_.find_last_of("\r\n") + 1);
    dir_.write("whole.log", read_);
    writeConfig("whole.log", "daily.ref", "monthly.ref", "");
    ASSERT_EQ(run(), 0) << errors_.str();
    EXPECT_EQ(readFile("daily.ans"), readFile("daily.ref"));
    EXPECT_EQ(readFile("monthly.ans"), readFile("monthly.ref"));
  }

  std::string historyLine() const {
    return history_ + (settings_.rotated.empty() ? "" : " rotated=" + settings_.rotated);
  }
  void writeConfig(std::string_view log, std::string_view daily, std::string_view monthly,
                   std::string_view history) {
    dir_.write("torva.cfg",
               crlf({"Y", "settings", log, daily, monthly, "", "", settings_.format, history}));
  }

  int run() { return run(settings_.today); }
  int run(CalendarDate today) {
    rig_.clear();
    return rig_.run(today);
  }
  int check() {
    rig_.clear();
    return rig_.check(settings_.today);
  }

  // The history pass of a run up to its save, with `meanwhile` done after the
  // log was opened and `afterStep` given to the save.
  void passOnly(const std::function<void()>& meanwhile,
                std::function<void(std::string_view)> afterStep = {}) {
    HistoryPass pass(FileSystem::system(), history_, log_, "squish");
    Warnings warnings;
    pass.load(warnings);
    RecordReader log(FileSystem::system(), kInputRecordLength);
    log.openInput(FilePath(std::string_view(log_)));
    meanwhile();
    pass.read(log, makeReportDate(settings_.today), warnings);
    log.close();
    pass.afterStep = std::move(afterStep);
    pass.save();
  }

  Settings settings_;
  TimeZoneFor zone_;
  TempDir dir_;
  DriverRig rig_{FileSystem::system(), "FidoNet 1:234/567"};
  FakeConsole& console_ = rig_.console;
  std::ostringstream& out_ = rig_.out;
  std::ostringstream& errors_ = rig_.errors;
  Scheme scheme_;
  std::string log_;
  std::string history_ = "history.txt";
  int rotations_ = 0;
  std::filesystem::file_time_type clock_ =
      std::filesystem::file_time_type::clock::now() + std::chrono::hours(24);
  std::string written_;  // every byte written to the logs, in the order of the logs
  std::string read_;     // what the runs so far counted
  std::string said_;     // what the last run with the history wrote to standard error
};

}  // namespace torva::test
