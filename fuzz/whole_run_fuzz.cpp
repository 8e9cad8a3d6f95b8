// A whole run on an arbitrary echo.lst and tosser log, with a torva.cfg and a
// date chosen by the input, in a scratch directory. Input layout: five header
// bytes (settings, paths, year, month, day), with bit 0x40 of the settings a
// sixth (the log's format on line 8 and a history on line 9), then echo.lst,
// the marker line, the log.
//
// The bulletin paths are drawn from the inputs' own names as well as fresh
// ones: plain, with ./, by a hard or a symbolic link, and past column 35.
// Line 8 names each format, with and without its stamp, or none, so that the
// log is read by every tosser's reader or told from its lines; line 9 names a
// history, built afresh from the log on each run.
// Checked: the exit status is 0 or 32; 32 ends the output with the message; 0
// leaves a daily bulletin of 13 or 15 lines and a monthly one with a row per
// listed area, and a tally that equals the log read in one part by the
// format the run took; the slot counters add up to the totals; today's
// figures never exceed the month's; the three input files are left as they
// were, whatever the paths; no file with a cut name appears, and a run that
// ends well never named an input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_screen.h"
#include "formats/log_formats.h"
#include "fuzz_support.h"
#include "passes/log_pass.h"
#include "port/clock.h"
#include "record/line_start.h"
#include "record/text_line_reader.h"
#include "run/run_config.h"
#include "run/run_driver.h"

namespace {

using namespace torva;

constexpr std::string_view kLogMarker = "\n@@LOG@@\n";
constexpr std::string_view kAreaRowStart = "     \x1b[0;31m\xba  \x1b[0;37m";
constexpr std::string_view kMessageStart = "\r\nRun time error number: ";
const std::string kCutName(35, 'c');

std::size_t countLines(const std::string& bytes, std::string_view start = {}) {
  const std::vector<std::string> lines = test::linesOf(bytes);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return line.starts_with(start); }));
}

// A bulletin path, and whether it names one of the inputs.
struct PathChoice {
  const char* path;
  bool namesInput;
};

// Sixteen paths for each bulletin: its own name (more often than the
// others), the inputs by every spelling, a missing directory, names past and
// at column 35, the other bulletin's name.
PathChoice bulletinPath(unsigned choice, bool daily) {
  static const std::string cut = kCutName + "-past-column-35";
  static const std::string full = std::string(35, 'f') + " remark";
  const PathChoice choices[16] = {
      {daily ? "daily.ans" : "monthly.ans", false},
      {daily ? "daily.ans" : "monthly.ans", false},
      {daily ? "daily.ans" : "monthly.ans", false},
      {daily ? "monthly.ans" : "daily.ans", false},
      {"tosser.log", true},
      {"./tosser.log", true},
      {"echo.lst", true},
      {"./echo.lst", true},
      {"torva.cfg", true},
      {"./torva.cfg", true},
      {"hard.lnk", true},  // the tosser log
      {"soft.lnk", true},  // torva.cfg
      {"no/bulletin.ans", false},
      {cut.c_str(), false},
      {full.c_str(), false},
      {"/dev/full", false},
  };
  return choices[choice & 15];
}

// Line 8 by the low four bits of the format byte: every format, those with a
// stamp with one too, none, and names that are not formats.
const char* formatLine(std::uint8_t choice) {
  static const char* const kLines[16] = {"",
                                         "auto",
                                         "squish",
                                         "crashmail",
                                         "sbbsecho",
                                         "sbbsecho:%b %d %H:%M:%S",
                                         "hpt",
                                         "hpt:%d.%m.%y %H:%M",
                                         "fmail",
                                         "enigma",
                                         "mystic",
                                         "  Mystic ",
                                         "hpt:%I:%M:%S %p",
                                         "sbbsecho:%Q",
                                         "squash",
                                         "CRASHMAIL remark"};
  return kLines[choice & 15];
}

constexpr const char* kHistory = "history.txt";

std::string settingsFile(std::uint8_t settings, std::optional<std::uint8_t> later,
                         const PathChoice& daily, const PathChoice& monthly) {
  std::string cfg;
  cfg += "YyN "[settings & 3];
  cfg += "\r\nTORVA settings\r\ntosser.log\r\n";
  const int lines = (settings >> 2) & 3;
  if (lines == 3) return cfg;  // three lines: a read past the end
  cfg += std::string(daily.path) + "\r\n";
  if (lines == 2) return cfg;  // four lines: no monthly path
  cfg += std::string(monthly.path) + "\r\n";
  if (later) {
    // Lines 6 to 9, the panel's lines blank or the board's own.
    cfg += settings & 0x10 ? "The Board \x01\xdb\r\n" : "\r\n";
    cfg += settings & 0x20 ? std::string(40, 'n') + "\r\n" : "\r\n";
    cfg += std::string(formatLine(*later)) + "\r\n";
    if (*later & 0x10) {
      cfg += std::string(kHistory) + (*later & 0x20 ? " rotated=tosser-*.old" : "") + "\r\n";
    }
    return cfg;
  }
  if (settings & 0x10) cfg += "The Board \x01\xdb\r\n";  // the panel's own lines
  if (settings & 0x20) cfg += std::string(40, 'n') + "\r\n";
  return cfg;
}

std::size_t listedAreas(const EchoAreaTable& table) {
  std::size_t listed = 0;
  for (std::size_t n = 2; n <= 49; ++n) {
    if (!table.slot(n).tag.isBlank()) ++listed;
  }
  return listed;
}

// The tally of the log read in one part, from its start to its end, in
// `format` with the stamps torva.cfg gives. With a history, a last line
// without its line end waits for the next run, unless the data end in it:
// the read stops after the last line end.
ActivityTally tallyInOnePart(const ReportDate& date, EchoAreaTable table, LogFormat format) {
  RecordReader cfg(FileSystem::system(), kInputRecordLength);
  cfg.openInput(FilePath("torva.cfg"));
  Warnings ignored;
  const RunConfig config = readConfiguration(cfg, ignored);
  cfg.close();
  const bool withHistory = !config.historyPath.text.empty();
  RecordReader log(FileSystem::system(), kInputRecordLength);
  log.openInput(FilePath("tosser.log"));
  const std::uint64_t size = log.regularSize();
  ActivityTally tally;
  if (format->fixedColumn()) {
    if (withHistory) {
      const std::uint64_t end = lastLineStart(log, 0, size).value_or(0);
      if (!holdsDataEnd(log, end, size)) log.limitReading(end);
    }
    passLog(log, date, table, tally, 1);
    log.close();
    return tally;
  }
  std::uint64_t end = size;
  if (withHistory) {
    const std::string bytes = test::readFile("tosser.log");
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    end = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  }
  const auto reader = format->makeReader(config.logFormat.stamp);
  test::CountingSink sink(date, table, tally);
  TextLineReader lines(log);
  lines.restart(0, end);
  while (const auto line = lines.next()) reader->readLine(*line, sink);
  reader->finish(sink);
  log.close();
  return tally;
}

void makeLinks() {
  std::error_code ignored;
  std::filesystem::remove("hard.lnk", ignored);
  std::filesystem::remove("soft.lnk", ignored);
  std::filesystem::create_hard_link("tosser.log", "hard.lnk", ignored);
  std::filesystem::create_symlink("torva.cfg", "soft.lnk", ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const fuzz::InScratch here;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t settings = data[0];
  const PathChoice daily = bulletinPath(data[1] & 15, true);
  const PathChoice monthly = bulletinPath(data[1] >> 4, false);
  const CalendarDate date{1990 + data[2] % 110, 1 + data[3] % 12, 1 + data[4] % 31};
  // Lines 6 to 9 only for a file of five lines, as lines 1 to 5 are.
  const bool fiveLines = ((settings >> 2) & 3) < 2;
  std::optional<std::uint8_t> later;
  if ((settings & 0x40) && size > 5) later = data[5];
  const std::string_view files = input.substr(settings & 0x40 ? std::min<std::size_t>(size, 6) : 5);
  if (!fiveLines) later.reset();
  const std::size_t marker = files.find(kLogMarker);
  const std::string echoList(files.substr(0, marker));
  const std::string log(marker == std::string_view::npos
                            ? std::string_view()
                            : files.substr(marker + kLogMarker.size()));
  const std::string cfg = settingsFile(settings, later, daily, monthly);

  for (const char* old :
       {"daily.ans", "monthly.ans", kCutName.c_str(), kHistory, "history.txt.old"}) {
    std::error_code ignored;
    std::filesystem::remove(old, ignored);
  }
  test::writeFile("echo.lst", echoList);
  test::writeFile("torva.cfg", cfg);
  test::writeFile("tosser.log", log);
  makeLinks();

  FixedClock clock(date);
  std::ostringstream screenBytes;
  TerminalConsole console(screenBytes, /*isTerminal=*/true);
  ConsoleScreen screen(console, "FidoNet 1:234/567 - ThornNet 9:1/1");
  std::ostringstream out;
  std::ostringstream errors;
  RunDriver driver(clock, screen, out, ErrorChannel{errors}, FileSystem::system());
  const int status = driver.run();

  TORVA_FUZZ_CHECK(test::readFile("echo.lst") == echoList);
  TORVA_FUZZ_CHECK(test::readFile("torva.cfg") == cfg);
  TORVA_FUZZ_CHECK(test::readFile("tosser.log") == log);
  TORVA_FUZZ_CHECK(!std::filesystem::exists(kCutName));
  TORVA_FUZZ_CHECK(status == kExitNormal || status == kExitRunError);
  const std::string message = out.str();
  if (status == kExitRunError) {
    const std::size_t at = message.rfind(kMessageStart);
    TORVA_FUZZ_CHECK(at != std::string::npos && at + kMessageStart.size() + 3 == message.size());
    TORVA_FUZZ_CHECK(errors.str().ends_with(")\n"));
    return 0;
  }
  TORVA_FUZZ_CHECK(message.empty());
  TORVA_FUZZ_CHECK(!daily.namesInput && !(fiveLines && monthly.namesInput));

  const ActivityTally& tally = driver.tally();
  const ActivityTally inOnePart =
      tallyInOnePart(driver.reportDate(), driver.echoAreaTable(), driver.logFormat().format);
  if (!(tally == inOnePart)) {
    std::fprintf(stderr, "%s\n", test::tallyDifference(tally, inOnePart).c_str());
  }
  TORVA_FUZZ_CHECK(tally == inOnePart);
  AreaCounts sum;
  for (std::size_t n = 1; n <= 50; ++n) {
    const AreaCounts& area = tally.area(n);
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
  const std::string dailyFile = FilePath::ofField(daily.path).text;
  const std::string monthlyFile = FilePath::ofField(monthly.path).text;
  if (dailyFile == "/dev/full" || monthlyFile == "/dev/full") return 0;
  if (dailyFile != monthlyFile) {
    TORVA_FUZZ_CHECK(countLines(test::readFile(dailyFile)) == (viewerCodes ? 15u : 13u));
  }
  const std::string bulletin = test::readFile(monthlyFile);
  TORVA_FUZZ_CHECK(countLines(bulletin, kAreaRowStart) == listedAreas(driver.echoAreaTable()));
  return 0;
}
