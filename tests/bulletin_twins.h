#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "driver_rig.h"
#include "fake_console.h"
#include "memory_file_system.h"
#include "run/run_driver.h"
#include "test_support.h"

namespace torva::test {

// What one run of the driver leaves: the two bulletins' bytes, the
// warnings and the format it read the log in.
struct RunOutcome {
  int status = -1;
  std::string daily;
  std::string monthly;
  std::string errors;
  LogFormatFindings format;
};

// A whole run on files in memory on `today`: echo.lst, a torva.cfg whose
// line 8 is `formatLine` (no line 8 when empty) and the log.
inline RunOutcome runOnLog(const std::string& echoList, const std::string& log,
                           const std::string& formatLine, CalendarDate today) {
  MemoryFileSystem files;
  files.write("echo.lst", echoList);
  std::string cfg = crlf({"Y", "TORVA", "tosser.log", "daily.ans", "monthly.ans"});
  if (!formatLine.empty()) cfg += crlf({"Board", "Net", formatLine});
  files.write("torva.cfg", cfg);
  files.write("tosser.log", log);
  DriverRig rig(files);
  RunOutcome outcome;
  outcome.status = rig.run(today);
  outcome.daily = files.exists("daily.ans") ? files.bytes("daily.ans") : "";
  outcome.monthly = files.exists("monthly.ans") ? files.bytes("monthly.ans") : "";
  outcome.errors = rig.errors.str();
  outcome.format = rig.format;
  return outcome;
}

// The twin check: the bulletins of `foreign` are the bytes of those of the
// fixed-column log `squish` of the same traffic, on `today`.
inline void expectSameBulletins(const std::string& echoList, const std::string& foreign,
                                const std::string& formatLine, const std::string& squish,
                                CalendarDate today) {
  const RunOutcome a = runOnLog(echoList, foreign, formatLine, today);
  const RunOutcome b = runOnLog(echoList, squish, "", today);
  EXPECT_EQ(a.status, 0) << a.errors;
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(a.daily, b.daily);
  EXPECT_EQ(a.monthly, b.monthly);
  EXPECT_EQ(a.errors, "");
  // A twin of nothing proves nothing: the day's bulletin shows some traffic.
  EXPECT_NE(a.daily, runOnLog(echoList, "", "", today).daily);
}

}  // namespace torva::test
