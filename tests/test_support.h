#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/line_io.h"
#include "base/run_error.h"
#include "port/clock.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"
#include "traffic/traffic_line.h"

namespace torva::test {

// Counts into a tally every line a reader hands over, by the tally's one
// rule, with no month left out beforehand: the oracle of the passes.
class CountingSink : public TrafficSink {
 public:
  CountingSink(const ReportDate& date, const EchoAreaTable& table, ActivityTally& tally)
      : date_(date), table_(table), tally_(tally) {}
  void take(const TrafficLine& line) override { countTraffic(line, date_, table_, tally_); }

 private:
  const ReportDate& date_;
  const EchoAreaTable& table_;
  ActivityTally& tally_;
};

// A directory of its own for one test, removed with everything in it after.
// It is the current directory while it lives, so that its files are reached
// by short relative names however long the system's scratch path is: the
// program's paths are at most 35 characters.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The name of a file in the directory, relative to it.
  std::string file(std::string_view name) const { return std::string(name); }
  // Writes `bytes` exactly into the file `name` and returns its name.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

std::string readFile(const std::string& path);

// A board of the smallest kind in `dir`, for the tests that run whole
// processes: echo.lst with one area, a torva.cfg of five lines naming
// tosser.log, daily.ans and monthly.ans, and a log of five lines, two of them
// of 5 January 1995.
void writeSmallBoard(const TempDir& dir);
void writeFile(const std::string& path, std::string_view bytes);

// Makes the current directory `dir` for the lifetime of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir);
  ~CurrentDirectory();

 private:
  std::filesystem::path previous_;
};

// A read record trimmed of its trailing spaces, with its status.
using Record = std::pair<std::string, std::string>;
using Records = std::vector<Record>;

// The records of a file as a table of lines: each line, padded or cut to
// `length`, is one record; after the last, one read reports the end and the
// next raises 146, as a record reader does.
class LineSource : public RecordSource {
 public:
  explicit LineSource(std::vector<std::string> lines, std::size_t length = 80);
  std::string_view readNext() override;
  bool atEnd() const override { return atEnd_; }
  // A line is cut at the record's length: what follows is never read.
  bool skipRestOfLine() override { return std::exchange(restHeldText_, false); }

 private:
  std::vector<std::string> lines_;
  std::size_t length_;
  std::size_t next_ = 0;
  std::string record_;
  bool atEnd_ = false;
  bool restHeldText_ = false;
};

// The bytes the lines written to it would leave in a bulletin file: each
// line as the record writer writes it.
class BytesSink : public LineSink {
 public:
  explicit BytesSink(std::size_t recordLength = 135) : recordLength_(recordLength) {}
  void writeLine(std::string_view bytes) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::size_t recordLength_;
  std::string bytes_;
};

// Reads `bytes`, written to a file, with records of `length` characters until
// the end of file is reported.
Records readRecords(std::string_view bytes, std::size_t length = 80);

// The lines of a file, split at CR LF.
std::vector<std::string> linesOf(const std::string& bytes);

// Joins lines with CR LF after each.
std::string crlf(std::initializer_list<std::string_view> lines);

// Runs a binary of the build in `dir` with its standard output captured,
// through the emulator the build names when its programs do not run by
// themselves. The process inherits no descriptor beyond the standard three. A
// nonzero `openFileLimit` caps the descriptors it may hold (POSIX only).
struct ProcessResult {
  int exitStatus = -1;
  std::string output;
  std::string errors;  // standard error, unless it went with standard output
};
// How the standard descriptors of the child are set up besides the defaults
// (standard output and standard error each to a pipe of their own, standard
// input from nothing).
struct ProcessOptions {
  unsigned openFileLimit = 0;
  bool errorsWithOutput = false;     // standard error onto standard output's pipe
  bool closeInputAndOutput = false;  // standard input and output closed
  bool outputReaderGone = false;     // standard output a pipe nobody reads
  // POSIX only: a cap on the size of every file the process writes, and a cap
  // on its memory of what it uses when main starts and `memoryHeadroom` bytes
  // more (the test program takes this cap up; see limitMemoryAsAsked).
  std::uint64_t fileSizeLimit = 0;
  std::optional<std::uint64_t> memoryHeadroom = std::nullopt;
  // Standard output or standard error into a file of `dir` instead of a pipe,
  // as a shell's > makes it, or its >> with `appendToFiles`.
  std::string outputFile = {};
  std::string errorFile = {};
  bool appendToFiles = false;
};
ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         ProcessOptions options = {});

// Caps the memory of this process at what it uses now and the headroom that
// the process that started it asked for, if it asked (POSIX only): the test
// program calls it first thing in main.
void limitMemoryAsAsked();
inline constexpr const char* kMemoryHeadroomVariable = "TORVA_TEST_MEMORY_HEADROOM";
// Makes a FIFO at `path`; false where the system has none.
bool makeFifo(const std::string& path);

// The null device's name on this system.
std::string nullDevice();

// Whether the programs of the build run under an emulator.
bool runsUnderEmulator();

// Holds a file as another program would while it shows or writes it: an
// exclusive lock on POSIX systems, a handle that shares nothing on Windows.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};

// Caps the descriptors this process may open at `limit` while it lives, where
// the system has such a cap (applied() tells).
class OpenFileLimit {
 public:
  explicit OpenFileLimit(unsigned limit);
  ~OpenFileLimit();
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

  bool applied() const { return applied_; }
  static bool supported();

 private:
  std::uint64_t saved_ = 0;
  bool applied_ = false;
};

// A device on which every write fails for want of space, or empty where the
// system has none. The program holds a file exclusively while it writes it, as
// it holds every bulletin, so the tests that write to the device take turns:
// each holds a FullDeviceTurn meanwhile.
std::string fullDevice();

// This process's turn at the full device, waited for across processes; held
// until the object goes.
class FullDeviceTurn {
 public:
  FullDeviceTurn();
  ~FullDeviceTurn();
  FullDeviceTurn(const FullDeviceTurn&) = delete;
  FullDeviceTurn& operator=(const FullDeviceTurn&) = delete;

 private:
  std::intptr_t handle_ = -1;
};

// How the program ends a plain console line on this system.
std::string_view plainLineEnd();

// Sets the TZ variable of this process (unsets it for nullptr) and makes the
// C runtime take it up.
void setTimeZoneVariable(const char* value);

// Sets the environment variable `name` of this process, or unsets it for
// nullptr; its child processes inherit it.
void setEnvironmentVariable(const char* name, const char* value);

// Today's date as the system's own clock tells it where that is not the C
// library's localtime (GetLocalTime on Windows); nothing elsewhere.
std::optional<CalendarDate> systemClockDate();

// Where the tests' scratch directories are made.
std::filesystem::path scratchBase();

// Whether this build runs under AddressSanitizer (gcc and clang tell it
// differently).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The run error that `step` raises, or nothing when it raises none.
std::optional<RunError> runErrorOf(const std::function<void()>& step);
// The number of the run error that `step` raises, or -1 when it raises none.
int errorNumberOf(const std::function<void()>& step);

}  // namespace torva::test

namespace torva {

// Tallies compare field by field, every slot's counters included, so that a
// test can state that two ways of reading give the same figures.
inline bool operator==(const AreaCounts& a, const AreaCounts& b) {
  return a.receivedToday == b.receivedToday && a.receivedMonth == b.receivedMonth &&
         a.sentToday == b.sentToday && a.sentMonth == b.sentMonth;
}
inline bool operator==(const ActivityTally& a, const ActivityTally& b) {
  if (a.sentToday != b.sentToday || a.receivedToday != b.receivedToday ||
      a.sentMonth != b.sentMonth || a.receivedMonth != b.receivedMonth ||
      a.dupesMonth != b.dupesMonth || a.dupesToday != b.dupesToday ||
      a.badPacketsMonth != b.badPacketsMonth || a.badPacketsToday != b.badPacketsToday ||
      !(a.lastReceivedTime == b.lastReceivedTime) || !(a.lastSentTime == b.lastSentTime) ||
      a.receivedTimeSet != b.receivedTimeSet || a.sentTimeSet != b.sentTimeSet) {
    return false;
  }
  for (std::size_t n = 1; n <= kSlotCount; ++n) {
    if (!(a.area(n) == b.area(n))) return false;
  }
  return true;
}

// How a failed comparison shows a tally: every total and time by its name,
// then each slot that counted anything, so that the field that differs can be
// read off the two.
void PrintTo(const ActivityTally& tally, std::ostream* out);

namespace test {

// The first field in which two tallies differ, with both values ("slot 2
// sentMonth: 6 against 7"), or empty when they are equal.
std::string tallyDifference(const ActivityTally& a, const ActivityTally& b);

}  // namespace test

}  // namespace torva
