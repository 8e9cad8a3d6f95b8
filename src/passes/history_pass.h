#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/warning.h"
#include "formats/log_format.h"
#include "passes/rotated_logs.h"
#include "port/file_system.h"
#include "record/file_guard.h"
#include "record/record_reader.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/history_text.h"
#include "traffic/report_date.h"

namespace torva {

// What the messages call the history.
inline constexpr std::string_view kHistorySubject = "the history";

// The fixed-column traffic lines of this month read whose counts are not
// four digits under a label, in log order.
struct OddCountLines {
  std::string month;  // this month's abbreviation
  std::uint64_t lines = 0;
  std::string first;  // the first one's columns from its first label on

  void note(std::string_view record);
  void addFollowing(const OddCountLines& later);
};

// What the history told of the log, and what was read of it.
struct HistoryFindings {
  enum class Log {
    kNew,        // no history yet, or one of another log or format: read from the start
    kGrown,      // the same file, grown: read from where the history stopped
    kUnchanged,  // the same file, nothing new in it
    kRotated,    // moved aside: its rest read from the rotated file, then the new log
    kReplaced,   // another file, the old one not found beside it: the new log from the start
    kCutBack,    // the same log cut back to an older copy of itself: nothing read again
  };
  bool existed = false;
  Log log = Log::kNew;
  std::string rotatedNames;  // the names looked for beside the log
  // The rotated logs found, the newest first, each with its size and what a
  // run reads of it.
  std::vector<std::string> rotated;
  std::uint64_t savedOffset = 0;
  std::uint64_t logSize = 0;
  std::vector<std::string> reads;  // "tosser.log.1 from byte 1200 to 4800", in order
  std::uint64_t bytesRead = 0;
  std::uint64_t offset = 0;   // where the next run reads the log from
  std::uint64_t waiting = 0;  // the bytes of a last line without its line end
  std::size_t days = 0;
  std::size_t areas = 0;
};

// The history file named on line 9 of torva.cfg: the traffic of the log read
// so far, kept between runs, so that each run reads only what is new in the
// log, and the month survives the log's rotation.
//
// load() reads the saved history and holds its file for this run (a second
// run is refused with 065); read() decides what the log is now against it and
// reads the lines it has not counted; save() puts the new history in the old
// one's place in one step. The tally is then that of every line read so far.
//
// The fixed-column format is read record by record, and the history goes on
// from the line start it stopped at. A foreign format is read a whole line at
// a time through its reader, which may hold lines between them (a run's area
// lines until its totals): the history keeps what was counted up to the last
// place where the reader held nothing and goes on from there, so the lines
// after it are read again by the next run, with a new reader, as a read from
// the start would read them.
class HistoryPass {
 public:
  using ReaderMaker = std::function<std::unique_ptr<LogFormatReader>()>;

  // `format` is the name the history keeps; `makeReader` gives the reader of
  // a foreign format, none for the fixed-column one. Files opened are told to
  // `guard`, when there is one, so that no bulletin takes them; they are
  // opened, written and replaced among `files`.
  HistoryPass(FileSystem& files, std::string historyPath, std::string logPath, std::string format,
              ReaderMaker makeReader = {}, FileGuard* guard = nullptr);

  // A file name beside the log in which "*" stands for any text
  // ("tosser.log-*"): the rotated files are the files it matches. Without
  // one, they are those of every rotation scheme in use (rotated_logs.h).
  void setRotatedPattern(std::string pattern) { rotatedPattern_ = std::move(pattern); }

  // The largest history file that is read: a history holds a line for each
  // day and area of a year at most, a few MB. A larger file is refused
  // before any of it is read.
  static constexpr std::uint64_t kLargestHistory = std::uint64_t{64} << 20;

  // Holds the history's file for this run (a second run is refused with 065)
  // and reads the saved history, if there is one. Where no file is yet, one
  // is made empty and held, unless `ifMissing` says otherwise (a check). A
  // history that cannot be read, is of another version, damaged, far too
  // large or no TORVA history at all raises 024, with what to do; one of
  // another log path or format is set aside for a new one, which `warnings`
  // is told of.
  void load(Warnings& warnings, IfMissing ifMissing = IfMissing::kCreateEmpty);
  // Reads what is new: `log` is the tosser log, open and not yet read. The
  // file the history was read from is looked for beside it by its
  // fingerprints, and only what follows it is read, the files in between
  // whole; a missing or empty history is built from every rotated log found.
  // What the sysop should know of it goes to `warnings`. A failure of `log`
  // is labelled by its opener; one of a rotated log by this pass, which
  // opens it.
  void read(RecordReader& log, const ReportDate& date, Warnings& warnings);
  // Writes the history: a new file beside it under a name of its own, on the
  // disk, then renamed over it; a failure on the way removes the new file.
  // `afterStep`, when set, is called after each step ("written",
  // "replaced"), so that a test can end the run there.
  void save();
  // Raises what save() would raise for a directory where no file may be made
  // or renamed, by making a file beside the history, renaming it and
  // removing it; the history itself is left alone.
  void probeSave();
  std::function<void(std::string_view step)> afterStep;
  // A long stretch of a fixed-column log is read in parts of at least this
  // many bytes, side by side on up to four threads.
  std::uint64_t smallestPart = 8 * 1024 * 1024;

  ActivityTally tally(const ReportDate& date, const EchoAreaTable& table) const {
    return (figures_ ? *figures_ : state_.traffic).tallyFor(date, table);
  }
  // What the foreign reader met in the lines read by this run; none for the
  // fixed-column format.
  const LogFormatReader* reader() const { return reader_.get(); }
  const HistoryFindings& findings() const { return findings_; }
  const std::string& path() const { return path_; }

 private:
  struct LineRead;

  // A stretch of a rotated log to read: from `begin` to its end.
  struct Stretch {
    RotatedLog log;
    std::uint64_t begin = 0;
    bool dataEnded = false;  // a Ctrl-Z ended its data where the history stopped
  };
  // A place to go on from: after a whole line of a file read by this run.
  struct Place {
    FileIdentity identity;
    std::uint64_t offset = 0;
    Fingerprint head;
    Fingerprint last;
    bool dataEnded = false;
  };

  bool holdsSavedLines(const RecordReader& file) const;
  bool sameBytes(const RecordReader& file, std::uint64_t at, const Fingerprint& print) const;
  bool sameLog(const std::string& savedPath) const;
  std::string setAsidePath() const;
  static std::uint64_t startOfLastLine(const RecordReader& file, std::uint64_t end);
  void noteRotated();
  void plan(RecordReader& log, const ReportDate& date, std::vector<Stretch>& older,
            std::uint64_t& liveBegin, bool& liveDataEnded, Warnings& warnings);
  void warnCompressed(const std::vector<RotatedLog>& compressed, Warnings& warnings) const;
  std::string readOlder(const Stretch& stretch, std::string carry);
  void readLive(RecordReader& log, std::uint64_t begin, bool dataEnded, std::string carry);
  void readRange(RecordReader& file, std::uint64_t begin, std::optional<std::uint64_t> end,
                 bool& endedAtCtrlZ);
  void readLines(const RecordReader& source, std::uint64_t shift, const RecordReader& file,
                 const std::string& name, std::uint64_t begin, std::uint64_t end, bool live);
  void keepFrom(const RecordReader& file, std::uint64_t end, std::uint64_t lineStart,
                bool dataEnded);
  void noteRead(const std::string& name, std::uint64_t begin, std::uint64_t end);
  void registerHistory(bool saved);
  [[noreturn]] void damaged(RunError& failure) const;
  std::string readSaved();

  std::string path_;
  std::string logPath_;
  std::string format_;
  std::string rotatedPattern_;
  ReaderMaker makeReader_;
  FileGuard* guard_;
  FileSystem& files_;
  std::unique_ptr<KeptFile> held_;  // the saved history, held from load() on
  HistoryState state_;
  HistoryFindings findings_;
  std::optional<std::int64_t> savedAt_;  // when the saved history was written
  std::vector<RotatedLog> rotated_;      // beside the log, the newest first
  std::optional<Place> place_;           // the last place read to go on from
  bool readOlderFiles_ = false;          // rotated logs were read before the log
  std::vector<std::string> planned_;
  OddCountLines odd_;
  std::vector<std::string> beforeThisMonth_;  // rotated logs a new history leaves unread     // the
                                              // rotated logs a run reads, in order
  std::string setAside_;  // a history of another log or format, kept beside the new one
  std::string textRoom_;  // the text the history was read from, whose room the new one takes

  // A foreign format's reading: the reader, the traffic counted up to the
  // last place it held nothing (`counted_`), what it handed over since, and
  // the figures of every line read (`figures_`).
  std::unique_ptr<LogFormatReader> reader_;
  TrafficHistory counted_;
  std::vector<TrafficLine> since_;
  TrafficHistory sinceFolded_;  // the older part of `since_`, once it grew long
  std::optional<TrafficHistory> figures_;
  bool kept_ = false;  // the history goes on from a place read by this run
};

}  // namespace torva
