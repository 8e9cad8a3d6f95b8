// A whole run on an arbitrary echo.lst and tosser log, with a torva.cfg and a
// date chosen by the input, in a scratch directory. Input layout: four header
// bytes (settings, year, month, day), then echo.lst, the marker line, the log.
//
// Checked: the exit status is 0 or 32; 32 ends the output with the message; 0
// leaves a daily bulletin of 13 or 15 lines and a monthly one with a row per
// listed area; the slot counters add up to the totals; today's figures never
// exceed the month's; the three input files are left as they were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_screen.h"
#include "fuzz_support.h"
#include "port/clock.h"
#include "run/run_driver.h"

namespace {

using namespace torva;

constexpr std::string_view kLogMarker = "\n@@LOG@@\n";
constexpr std::string_view kAreaRowStart = "     \x1b[0;31m\xba  \x1b[0;37m";
constexpr std::string_view kMessageStart = "\r\nRun time error number: ";

std::size_t countLines(const std::string& bytes, std::string_view start = {}) {
  const std::vector<std::string> lines = test::linesOf(bytes);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return line.starts_with(start); }));
}

std::string settingsFile(std::uint8_t settings) {
  static constexpr const char* kDaily[] = {"daily.ans", "daily.ans", "./tosser.log",
                                           "no/daily.ans"};
  static constexpr const char* kMonthly[] = {"monthly.ans", "monthly.ans", "daily.ans",
                                             "/dev/full"};
  std::string cfg;
  cfg += "YyN "[settings & 3];
  cfg += "\r\nTORVA settings\r\ntosser.log\r\n";
  const int lines = (settings >> 2) & 3;
  if (lines == 3) return cfg;  // three lines: a read past the end
  cfg += std::string(kDaily[(settings >> 4) & 3]) + "\r\n";
  if (lines == 2) return cfg;  // four lines: no monthly path
  cfg += std::string(kMonthly[(settings >> 6) & 3]) + "\r\n";
  return cfg;
}

std::size_t listedAreas(const EchoAreaTable& table) {
  std::size_t listed = 0;
  for (std::uint64_t n = 2; n <= 49; ++n) {
    if (!table.slot(SlotNumber(n)).tag.isBlank()) ++listed;
  }
  return listed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code failed;
  std::filesystem::current_path(fuzz::scratchDirectory(), failed);
  if (failed) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t settings = data[0];
  const CalendarDate date{1990 + data[1] % 110, 1 + data[2] % 12, 1 + data[3] % 31};
  const std::string_view files = input.substr(4);
  const std::size_t marker = files.find(kLogMarker);
  const std::string echoList(files.substr(0, marker));
  const std::string log(marker == std::string_view::npos
                            ? std::string_view()
                            : files.substr(marker + kLogMarker.size()));
  const std::string cfg = settingsFile(settings);

  std::filesystem::remove("daily.ans");
  std::filesystem::remove("monthly.ans");
  test::writeFile("echo.lst", echoList);
  test::writeFile("torva.cfg", cfg);
  test::writeFile("tosser.log", log);

  FixedClock clock(date);
  std::ostringstream screenBytes;
  TerminalConsole console(screenBytes, /*isTerminal=*/true);
  ConsoleScreen screen(console, "FidoNet 1:234/567 - ThornNet 9:1/1");
  std::ostringstream out;
  RunDriver driver(clock, screen, out);
  const int status = driver.run();

  TORVA_FUZZ_CHECK(test::readFile("echo.lst") == echoList);
  TORVA_FUZZ_CHECK(test::readFile("torva.cfg") == cfg);
  TORVA_FUZZ_CHECK(test::readFile("tosser.log") == log);
  TORVA_FUZZ_CHECK(status == kExitNormal || status == kExitRunError);
  const std::string message = out.str();
  if (status == kExitRunError) {
    const std::size_t at = message.rfind(kMessageStart);
    TORVA_FUZZ_CHECK(at != std::string::npos && at + kMessageStart.size() + 3 == message.size());
    return 0;
  }
  TORVA_FUZZ_CHECK(message.empty());

  const ActivityTally& tally = driver.tally();
  AreaCounts sum;
  for (std::uint64_t n = 1; n <= 50; ++n) {
    const AreaCounts& area = tally.area(SlotNumber(n));
    sum.receivedToday += area.receivedToday;
    sum.receivedMonth += area.receivedMonth;
    sum.sentToday += area.sentToday;
    sum.sentMonth += area.sentMonth;
  }
  TORVA_FUZZ_CHECK(sum.receivedToday == tally.receivedToday);
  TORVA_FUZZ_CHECK(sum.receivedMonth == tally.receivedMonth);
  TORVA_FUZZ_CHECK(sum.sentToday == tally.sentToday);
  TORVA_FUZZ_CHECK(sum.sentMonth == tally.sentMonth);
  TORVA_FUZZ_CHECK(tally.receivedToday <= tally.receivedMonth);
  TORVA_FUZZ_CHECK(tally.sentToday <= tally.sentMonth);
  TORVA_FUZZ_CHECK(tally.dupesToday <= tally.dupesMonth);
  TORVA_FUZZ_CHECK(tally.badPacketsToday <= tally.badPacketsMonth);

  const bool viewerCodes = (settings & 3) < 2;
  const bool monthlyOverDaily = ((settings >> 6) & 3) == 2;
  if (!monthlyOverDaily) {
    TORVA_FUZZ_CHECK(countLines(test::readFile("daily.ans")) == (viewerCodes ? 15u : 13u));
  }
  const std::string monthly = test::readFile(monthlyOverDaily ? "daily.ans" : "monthly.ans");
  TORVA_FUZZ_CHECK(countLines(monthly, kAreaRowStart) == listedAreas(driver.echoAreaTable()));
  return 0;
}
