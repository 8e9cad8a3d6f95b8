#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "console/console_screen.h"
#include "fake_console.h"
#include "port/clock.h"
#include "port/file_system.h"
#include "run/check_report.h"
#include "run/run_driver.h"

namespace torva::test {

// The driver as the tests run it: a fixed date (or a clock of the test's
// own), a console that records what is drawn, standard output and standard
// error kept as text, and the files the run opens, the system's (in the
// current directory) unless a test hands it others. The streams keep what
// every run wrote until clear().
class DriverRig {
 public:
  static constexpr std::string_view kNetworkLine = "FidoNet 1:234/567 - ThornNet 9:1/1";

  explicit DriverRig(FileSystem& files = FileSystem::system(),
                     std::string_view networkLine = kNetworkLine)
      : files_(files), networkLine_(networkLine) {}

  int run(CalendarDate today = {1995, 1, 5}) { return driverOn(today).run(); }
  int run(const Clock& clock) { return driverOn(clock).run(); }
  int check(CalendarDate today = {1995, 1, 5}, std::string_view lineEnd = "\n") {
    return driverOn(today).check(lineEnd);
  }

  void clear() {
    out.str("");
    errors.str("");
  }

  FakeConsole console;
  std::ostringstream out;
  std::ostringstream errors;
  TextEncoding encoding = TextEncoding::kUnknown;
  ActivityTally tally;       // the last run's
  LogFormatFindings format;  // what the last run took the log's format to be

 private:
  // A driver on one run's clock, screen and streams.
  class Driver {
   public:
    Driver(DriverRig& rig, const Clock& clock)
        : rig_(rig),
          screen_(rig.console, rig.networkLine_),
          driver_(clock, screen_, rig.out, ErrorChannel{rig.errors, "\n", false, rig.encoding},
                  rig.files_) {}
    int run() {
      const int status = driver_.run();
      rig_.tally = driver_.tally();
      rig_.format = driver_.logFormat();
      return status;
    }
    int check(std::string_view lineEnd) { return driver_.check(lineEnd); }

   private:
    DriverRig& rig_;
    ConsoleScreen screen_;
    RunDriver driver_;
  };
  // Made in place where they are returned: the driver keeps the screen and
  // the clock by reference.
  Driver driverOn(const Clock& clock) { return Driver(*this, clock); }
  class DatedRun {
   public:
    DatedRun(DriverRig& rig, CalendarDate today) : clock_(today), driver_(rig, clock_) {}
    int run() { return driver_.run(); }
    int check(std::string_view lineEnd) { return driver_.check(lineEnd); }

   private:
    FixedClock clock_;
    Driver driver_;
  };
  DatedRun driverOn(CalendarDate today) { return DatedRun(*this, today); }

  FileSystem& files_;
  std::string networkLine_;
};

}  // namespace torva::test
