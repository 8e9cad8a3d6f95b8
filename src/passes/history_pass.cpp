#include "passes/history_pass.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <span>

#include "base/file_label.h"
#include "base/run_error.h"
#include "formats/log_line.h"
#include "passes/fixed_column_history.h"
#include "passes/log_pass.h"
#include "record/file_guard.h"
#include "record/line_start.h"
#include "record/part_plan.h"
#include "record/read_each_line.h"
#include "record/side_by_side.h"
#include "record/text_line_reader.h"

namespace torva {
namespace {

constexpr std::string_view kRotatedSubject = "the rotated tosser log";

// What the failures of a rotated log call it: the history pass opens it.
FileLabel rotatedLabel(const std::string& path) { return {std::string(kRotatedSubject), path}; }

// Opens the rotated log at `path` with `file`, named so to `guard`, when
// there is one.
void openRotated(RecordReader& file, const std::string& path, FileGuard* guard) {
  file.openInput(FilePath(std::string_view(path)));
  if (guard != nullptr) guard->name(path, kRotatedSubject);
}

std::string bytesOf(const RecordReader& file, std::uint64_t at, std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  bytes.resize(file.readAt(at, bytes));
  return bytes;
}

// The end of the last whole line of [begin, end): right after its LF or CR.
// A CR may yet be followed by its LF, which the next read then skips.
std::uint64_t lastLineEnd(const RecordReader& file, std::uint64_t begin, std::uint64_t end) {
  constexpr std::size_t kWindow = 16 * 1024;
  std::vector<char> window(kWindow);
  for (std::uint64_t to = end; to > begin;) {
    const std::uint64_t from = to - std::min<std::uint64_t>(kWindow, to - begin);
    const std::size_t got = file.readAt(from, {window.data(), static_cast<std::size_t>(to - from)});
    for (std::size_t i = got; i-- > 0;) {
      if (window[i] == '\n' || window[i] == '\r') return from + i + 1;
    }
    to = from;
  }
  return begin;
}

// Keeps what a reader hands over, in log order.
class HeldLines : public TrafficSink {
 public:
  explicit HeldLines(std::vector<TrafficLine>& lines) : lines_(lines) {}
  void take(const TrafficLine& line) override { lines_.push_back(line); }

 private:
  std::vector<TrafficLine>& lines_;
};

// Past this many, the lines handed over since the reader last held nothing
// are added up, so that memory stays small however long a run is.
constexpr std::size_t kMostHeldLines = 4096;

}  // namespace

// A read of whole lines: where the reader last held nothing, in the bytes
// read, and the start of the line before that place.
struct HistoryPass::LineRead {
  std::optional<std::uint64_t> keptEnd;
  std::uint64_t keptLineStart = 0;
};

HistoryPass::HistoryPass(FileSystem& files, std::string historyPath, std::string logPath,
                         std::string format, ReaderMaker makeReader, FileGuard* guard)
    : path_(std::move(historyPath)),
      logPath_(std::move(logPath)),
      format_(std::move(format)),
      makeReader_(std::move(makeReader)),
      guard_(guard),
      files_(files) {}

// The saved history is known by its path only: the file is replaced as a
// whole, and the old one's identity may pass to a file made after it.
void HistoryPass::registerHistory(bool saved) {
  if (guard_ == nullptr) return;
  guard_->openedInput(path_, saved ? files_.identityOf(path_) : std::nullopt, kHistorySubject);
}

void HistoryPass::damaged(RunError& failure) const {
  failure.about("cannot read " + std::string(kHistorySubject), path_)
      .hinting("move it aside, and the next run builds it again from the logs");
  throw failure;
}

// The saved history's text, looked at before it is read whole: a file of
// another program on line 9, or one far larger than any history, is refused
// at once, whatever its size.
std::string HistoryPass::readSaved() {
  const std::string_view mark = kHistoryVersionLine.substr(0, kHistoryVersionLine.find(' ') + 1);
  try {
    if (held_->size() == 0) return {};
    if (held_->readFirst(mark.size()) != mark) {
      throw std::move(RunError(error::kOtherFailure)
                          .because("it is not a TORVA history (its first line is not \"" +
                                   std::string(kHistoryVersionLine) + "\")")
                          .hinting("line 9 of torva.cfg names it; name a file of its own there, "
                                   "or move it aside"));
    }
    const auto tooLarge = [&](std::uint64_t size) {
      return std::move(RunError(error::kOtherFailure)
                           .because("it is " + std::to_string(size) +
                                    " bytes, far more than any history (at most " +
                                    std::to_string(kLargestHistory >> 20) + " MiB)"));
    };
    if (const std::uint64_t size = held_->size(); size > kLargestHistory) throw tooLarge(size);
    std::string text = held_->readFirst(static_cast<std::size_t>(kLargestHistory) + 1);
    if (text.size() > kLargestHistory) throw tooLarge(text.size());
    return text;
  } catch (RunError& failure) {
    damaged(failure);
  }
}

// A file that cannot be made where none was is one the run cannot write.
void HistoryPass::load(Warnings& warnings, IfMissing ifMissing) {
  try {
    held_ = files_.openKept(path_, ifMissing);
    if (!held_) return;
    registerHistory(/*saved=*/false);
  } catch (RunError& failure) {
    if (!files_.identityOf(path_)) {
      failure.about("cannot write " + std::string(kHistorySubject), path_);
      throw;
    }
    failure.about("cannot open " + std::string(kHistorySubject), path_);
    if (failure.number() != error::kAccessDenied) damaged(failure);
    throw;
  }
  std::string text = readSaved();
  // An empty file is one the sysop made for the history to come, or one a
  // run made and held before it had one to write.
  if (text.empty()) return;
  HistoryState saved;
  try {
    saved = parseHistory(text);
  } catch (RunError& failure) {
    damaged(failure);
  }
  if (saved.format != format_ || !sameLog(saved.logPath)) {
    setAside_ = std::move(text);
    warnings.push_back({path_, 0,
                        "it was built from the " + saved.format + " log " + saved.logPath +
                            "; torva.cfg now names the " + format_ + " log " + logPath_ +
                            ", so a new history is started from the logs, and the old one is "
                            "kept beside it as " +
                            setAsidePath()});
    return;
  }
  state_ = std::move(saved);
  // Its room is that of the new text, which is most often as long.
  textRoom_ = std::move(text);
  // The path as torva.cfg now spells it.
  state_.logPath = logPath_;
  findings_.existed = true;
  findings_.savedOffset = state_.offset;
  if (const std::optional<FileStamp> stamp = files_.stampOf(path_)) savedAt_ = stamp->modified;
}

// The log a history was read from is the log torva.cfg names however the
// path is spelt: "./tosser.log", the whole path, a link to it.
bool HistoryPass::sameLog(const std::string& savedPath) const {
  if (savedPath == logPath_) return true;
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path saved = fs::absolute(fs::path(savedPath), failed).lexically_normal();
  const fs::path now = fs::absolute(fs::path(logPath_), failed).lexically_normal();
  if (!failed && saved == now) return true;
  const std::optional<FileIdentity> savedFile = files_.identityOf(savedPath);
  return savedFile && savedFile == files_.identityOf(logPath_);
}

// A free name beside the history for the one set aside: NAME.old, or
// NAME.old.2 and on when that is taken.
std::string HistoryPass::setAsidePath() const {
  std::string name = path_ + ".old";
  for (int number = 2; files_.kindAt(name) != FileKind::kMissing && number < 1000; ++number) {
    name = path_ + ".old." + std::to_string(number);
  }
  return name;
}

bool HistoryPass::sameBytes(const RecordReader& file, std::uint64_t at,
                            const Fingerprint& print) const {
  return Fingerprint::of(bytesOf(file, at, print.length)) == print;
}

// Whether `file` holds, up to the saved offset, the bytes the history was
// read from, as far as its fingerprints tell.
bool HistoryPass::holdsSavedLines(const RecordReader& file) const {
  return file.regularSize() >= state_.offset && state_.offset >= state_.last.length &&
         sameBytes(file, 0, state_.head) &&
         sameBytes(file, state_.offset - state_.last.length, state_.last);
}

void HistoryPass::noteRead(const std::string& name, std::uint64_t begin, std::uint64_t end) {
  if (end <= begin) return;
  findings_.reads.push_back(name + " from byte " + std::to_string(begin) + " to " +
                            std::to_string(end));
  findings_.bytesRead += end - begin;
}

// The traffic lines of this month read that hold a count other than four
// digits under a label, as a read of the whole log tells of them.
void OddCountLines::note(std::string_view record) {
  if (record.size() < LogLine::kMonth.end() || record.front() != kTrafficMark ||
      record.substr(LogLine::kMonth.offset(), LogLine::kMonth.width) != month) {
    return;
  }
  char padded[LogLine::kLength];
  if (record.size() < LogLine::kLength) record = padLogLine(record, padded);
  const LogLine line(record.data());
  if (!holdsOddCount(line) || lines++ > 0) return;
  first = countColumnsOf(record);
}

void OddCountLines::addFollowing(const OddCountLines& later) {
  if (lines == 0) first = later.first;
  lines += later.lines;
}

namespace {

// The records of `part` of `file` into `into`, as a read from the start
// would give them from there; the first part of a file is read by `file`
// itself, so that what it tells of the file's start holds.
void readPart(RecordReader& file, const FilePart& part, TrafficHistory& into, bool& endedAtCtrlZ,
              OddCountLines& odd) {
  FixedColumnHistory history(into, odd.month);
  const auto take = [&](std::string_view line) {
    if (history.take(line)) odd.note(line);
  };
  if (part.begin == 0) {
    if (part.end) file.limitReading(*part.end);
    file.readEachLine(take);
    history.finish();
    endedAtCtrlZ = file.endedAtCtrlZ();
    return;
  }
  RecordReader reader(file.files(), kInputRecordLength);
  reader.openPart(file, part);
  reader.readEachLine(take);
  history.finish();
  endedAtCtrlZ = reader.endedAtCtrlZ();
  reader.close();
}

// A part of a long stretch, with what reading it gave.
struct PartRead {
  FilePart part;
  TrafficHistory traffic;
  bool endedAtCtrlZ = false;
  OddCountLines odd;
  std::exception_ptr failure;
};

}  // namespace

// A long stretch is read in parts side by side, each into a history of its
// own; they are added in log order, up to the part whose Ctrl-Z ends the data.
void HistoryPass::readRange(RecordReader& file, std::uint64_t begin,
                            std::optional<std::uint64_t> end, bool& endedAtCtrlZ) {
  constexpr std::uint64_t kPartsPerThread = 4;
  const FilePart stretch{begin, end};
  const std::uint64_t length =
      end.value_or(file.regularSize()) - std::min(begin, end.value_or(file.regularSize()));
  const PartPlan plan = planParts(length, smallestPart, kPartsPerThread, smallestPart);
  const unsigned threads = plan.threads;
  // On one thread the stretch is read whole: parts would each hold a
  // history of their own, to be added up, for nothing.
  const std::vector<FilePart> parts = plan.parts > 1 && threads > 1
                                          ? file.parts(plan.parts, smallestPart, stretch)
                                          : std::vector<FilePart>(1, stretch);
  if (parts.size() <= 1) {
    readPart(file, stretch, state_.traffic, endedAtCtrlZ, odd_);
    return;
  }
  std::vector<PartRead> reads(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    reads[k].part = parts[k];
    reads[k].odd.month = odd_.month;
  }
  // The first part is read here, by `file` itself, and its failure, the
  // first in log order, is raised once the threads are done; the threads
  // take the others in turn.
  readSideBySide(
      std::span(reads).subspan(1), threads,
      [&] { readPart(file, reads[0].part, reads[0].traffic, reads[0].endedAtCtrlZ, reads[0].odd); },
      [&](PartRead& read, unsigned) {
        readPart(file, read.part, read.traffic, read.endedAtCtrlZ, read.odd);
      });
  endedAtCtrlZ = false;
  for (PartRead& read : reads) {
    if (read.failure) std::rethrow_exception(read.failure);
    state_.traffic.addFollowing(read.traffic);
    odd_.addFollowing(read.odd);
    if (read.endedAtCtrlZ) {
      endedAtCtrlZ = true;
      break;
    }
  }
}

// The start of the line that ends at `end` of `file`, a line start: the last
// line ends at its CR, or at the LF taken with it. Looked for at most a
// fingerprint's length back.
std::uint64_t HistoryPass::startOfLastLine(const RecordReader& file, std::uint64_t end) {
  const std::uint64_t lineEnd = end >= 2 && bytesOf(file, end - 2, 2) == "\r\n" ? end - 1 : end;
  const std::uint64_t reach = end > HistoryState::kLastLength ? end - HistoryState::kLastLength : 0;
  return lineEnd > 0 ? lastLineStart(file, reach, lineEnd - 1).value_or(reach) : 0;
}

// The history may go on from `end`, a place in `file` after the line that
// starts at `lineStart`: the last such place read is where it goes on.
void HistoryPass::keepFrom(const RecordReader& file, std::uint64_t end, std::uint64_t lineStart,
                           bool dataEnded) {
  Place place;
  place.offset = end;
  place.identity = file.identity().value_or(FileIdentity{});
  place.head = Fingerprint::of(bytesOf(file, 0, std::min(end, HistoryState::kHeadLength)));
  const std::uint64_t reach = end > HistoryState::kLastLength ? end - HistoryState::kLastLength : 0;
  const std::uint64_t lastStart = std::max(lineStart, reach);
  place.last = Fingerprint::of(bytesOf(file, lastStart, end - lastStart));
  place.dataEnded = dataEnded;
  place_ = place;
}

namespace {

// Past this many bytes, the unfinished last line of a rotated log is taken
// as a line of its own rather than read with the start of the next file.
constexpr std::uint64_t kMostCarried = 64 * 1024;

// `file` itself, or `joined` made and opened on `carry` followed by the
// whole of it: a reader's buffer is made only where a line was carried.
RecordReader& withCarry(FileSystem& files, RecordReader& file, std::optional<RecordReader>& joined,
                        std::string carry) {
  if (carry.empty()) return file;
  joined.emplace(files, kInputRecordLength);
  joined->openJoined(std::move(carry), file);
  return *joined;
}

}  // namespace

// A rotated log, read from `stretch.begin` to its end, after the unfinished
// last line `carry` of the file before it; gives its own unfinished last
// line, which the next file completes (copytruncate leaves a line in flight
// cut in two).
std::string HistoryPass::readOlder(const Stretch& stretch, std::string carry) {
  RecordReader file(files_, kInputRecordLength, guard_);
  openRotated(file, stretch.log.path, guard_);
  readOlderFiles_ = true;
  const std::uint64_t shift = carry.size();
  std::optional<RecordReader> joined;
  RecordReader& source = withCarry(files_, file, joined, std::move(carry));
  const std::uint64_t size = source.regularSize();
  // A file read after a carried line is read from its start.
  const std::uint64_t begin = shift > 0 ? 0 : stretch.begin;
  std::string tail;
  if (stretch.dataEnded) {
    noteRead(stretch.log.path, size - shift, size - shift);
  } else if (reader_) {
    std::uint64_t end = lastLineEnd(source, begin, size);
    if (size - end > kMostCarried) end = size;
    readLines(source, shift, file, stretch.log.path, begin, end, /*live=*/false);
    tail = bytesOf(source, end, size - end);
  } else {
    std::uint64_t end = lastLineStart(source, begin, size).value_or(begin);
    bool ended = false;
    if (end > begin) readRange(source, begin, end, ended);
    if (!ended && (size - end > kMostCarried || holdsDataEnd(source, end, size))) {
      readRange(source, end, size, ended);
      end = size;
    }
    if (!ended) tail = bytesOf(source, end, size - end);
    noteRead(stretch.log.path, stretch.begin, size - shift);
    if (end > shift) keepFrom(file, end - shift, startOfLastLine(file, end - shift), ended);
  }
  if (joined && joined->isOpen()) joined->close();
  file.close();
  return tail;
}

// The log the tosser writes to: its whole lines from `begin` on, after the
// unfinished last line `carry` of the rotated log before it. A last line
// without its line end is left for the next run, unless the data ends in it.
void HistoryPass::readLive(RecordReader& log, std::uint64_t begin, bool dataEnded,
                           std::string carry) {
  findings_.logSize = log.regularSize();
  const std::uint64_t shift = carry.size();
  std::optional<RecordReader> joined;
  RecordReader& source = withCarry(files_, log, joined, std::move(carry));
  const std::uint64_t size = source.regularSize();
  if (shift > 0) begin = 0;
  // Where the log holds no whole line yet, the history goes on from the
  // rotated log read before it.
  const auto holdsPlace = [&](std::uint64_t end) { return end > shift || !readOlderFiles_; };
  if (reader_) {
    const std::uint64_t end = lastLineEnd(source, begin, size);
    readLines(source, shift, log, logPath_, begin, end, /*live=*/true);
    findings_.waiting = size - end;
  } else {
    std::uint64_t end = begin;
    bool ended = dataEnded;
    if (!dataEnded) {
      end = lastLineStart(source, begin, size).value_or(begin);
      if (end > begin) readRange(source, begin, end, ended);
      if (!ended && holdsDataEnd(source, end, size)) {
        readRange(source, end, size, ended);
        end = size;
      }
      // The LF of a CR LF, skipped by the reading rules, is taken with its line.
      if (!ended && end > begin && end < size && bytesOf(source, end, 1) == "\n") ++end;
      noteRead(logPath_, begin > shift ? begin - shift : 0, end - shift);
    }
    if (holdsPlace(end)) keepFrom(log, end - shift, startOfLastLine(log, end - shift), ended);
    findings_.waiting = ended ? 0 : size - end;
  }
  if (joined && joined->isOpen()) joined->close();
}

// Whole lines of `source` in [begin, end), each handed to the reader; each
// place after a line where the reader holds nothing settles what it handed
// over so far, and is a place the history may go on from. `source` is
// `file`, or `file` after the first `shift` bytes of a line begun before it.
void HistoryPass::readLines(const RecordReader& source, std::uint64_t shift,
                            const RecordReader& file, const std::string& name, std::uint64_t begin,
                            std::uint64_t end, bool live) {
  LineRead read;
  // The history already goes on from the start of a log read alone.
  if (live && !readOlderFiles_ && shift == 0 && reader_->holdsNothing()) read.keptEnd = begin;
  // The LF of a CR LF whose CR ended the line before belongs to that line.
  if (begin > shift && begin < end && bytesOf(source, begin - 1, 2) == "\r\n") ++begin;
  if (begin < end) {
    TextLineReader lines(source);
    lines.restart(begin, end);
    HeldLines held(since_);
    std::uint64_t lineStart = begin;
    while (const auto line = lines.next()) {
      reader_->readLine(*line, held);
      const std::uint64_t after = lines.consumed();
      if (reader_->holdsNothing()) {
        if (!sinceFolded_.days().empty()) counted_.addFollowing(sinceFolded_);
        sinceFolded_ = TrafficHistory();
        for (const TrafficLine& traffic : since_) counted_.take(traffic);
        since_.clear();
        read.keptEnd = after;
        read.keptLineStart = lineStart;
      } else if (since_.size() > kMostHeldLines) {
        for (const TrafficLine& traffic : since_) sinceFolded_.take(traffic);
        since_.clear();
      }
      lineStart = after;
    }
  }
  noteRead(name, begin > shift ? begin - shift : 0, end > shift ? end - shift : 0);
  if (read.keptEnd && *read.keptEnd > shift) {
    keepFrom(file, *read.keptEnd - shift, std::max(read.keptLineStart, shift) - shift, false);
  } else if (read.keptEnd && shift == 0) {
    keepFrom(file, *read.keptEnd, read.keptLineStart, false);
  }
}

// What a run reads, in log order: `older` are rotated logs, read from the
// place given to their end, before the log from `liveBegin`.
void HistoryPass::plan(RecordReader& log, const ReportDate& date, std::vector<Stretch>& older,
                       std::uint64_t& liveBegin, bool& liveDataEnded, Warnings& warnings) {
  using Log = HistoryFindings::Log;
  std::vector<RotatedLog> plain;  // the rotated logs that can be read, the newest first
  std::vector<RotatedLog> compressed;
  for (const RotatedLog& rotated : rotated_)
    (rotated.compressed ? compressed : plain).push_back(rotated);
  const auto newerThanSave = [&](const RotatedLog& rotated) {
    return !savedAt_ || rotated.stamp.modified > *savedAt_;
  };
  liveBegin = 0;
  liveDataEnded = false;

  if (!findings_.existed) {
    // Built anew from every rotated log beside the log, the oldest first, but
    // those last written before this month: nothing in them counts now, and
    // a format without a year would take the same month of an earlier year
    // for this one.
    findings_.log = Log::kNew;
    const auto beforeThisMonth = [&](const RotatedLog& rotated) {
      const CalendarDate written = localDateOf(rotated.stamp.modified / 1'000'000'000);
      return written.year * 12 + written.month <
             static_cast<int>(date.year4.value()) * 12 + monthNumber(date.monthAbbrev.view());
    };
    for (auto it = plain.rbegin(); it != plain.rend(); ++it) {
      if (beforeThisMonth(*it)) {
        beforeThisMonth_.push_back(it->path);
      } else {
        older.push_back({*it, 0, false});
      }
    }
    if (!older.empty() || !compressed.empty()) {
      std::string read;
      for (const Stretch& stretch : older) read += stretch.log.path + ", ";
      std::string note = "the history is built anew from " +
                         (read.empty() ? logPath_ + " alone" : read + "then " + logPath_);
      if (!compressed.empty()) {
        note += " (" + std::to_string(compressed.size()) +
                " compressed rotated logs beside it are not read)";
      }
      warnings.push_back({path_, 0, note});
    }
    return;
  }
  if (state_.offset == 0) {
    // Nothing was kept, as no log held a whole line: every line is new, but
    // those of the rotated logs that were there already.
    for (auto it = plain.rbegin(); it != plain.rend(); ++it) {
      if (newerThanSave(*it)) older.push_back({*it, 0, false});
    }
    findings_.log = older.empty() ? Log::kGrown : Log::kRotated;
    return;
  }
  // The file the history was read from, wherever it now is: the one of its
  // identity first (renamed), then any holding its bytes (a copy).
  std::optional<std::size_t> found;  // in `plain`; none for the log itself
  bool foundLog = false;
  for (const bool byIdentity : {true, false}) {
    if (holdsSavedLines(log) && (!byIdentity || log.identity() == state_.identity)) {
      foundLog = true;
      break;
    }
    for (std::size_t k = 0; k < plain.size() && !found; ++k) {
      if (byIdentity && files_.identityOf(plain[k].path) != state_.identity) continue;
      RecordReader file(files_, kInputRecordLength, guard_);
      rotatedLabel(plain[k].path).run([&] {
        openRotated(file, plain[k].path, guard_);
        if (holdsSavedLines(file)) found = k;
        file.close();
      });
    }
    if (found) break;
  }
  if (foundLog) {
    liveBegin = state_.offset;
    liveDataEnded = state_.dataEnded;
    findings_.log = Log::kGrown;
    return;
  }
  if (found) {
    findings_.log = Log::kRotated;
    older.push_back({plain[*found], state_.offset, state_.dataEnded});
    for (std::size_t k = *found; k-- > 0;) older.push_back({plain[k], 0, false});
    return;
  }
  // The same first bytes, but shorter than where the history stopped: a copy
  // of the log put back. What it holds was counted; what is added to it will
  // be.
  if (log.regularSize() < state_.offset && state_.head.length > 0 &&
      sameBytes(log, 0, state_.head)) {
    findings_.log = Log::kCutBack;
    warnings.push_back(
        {logPath_, 0,
         "it is shorter (" + std::to_string(log.regularSize()) +
             " bytes) than when the history last read it (to byte " +
             std::to_string(state_.offset) +
             ") and starts as it did: it was cut back, as a copy put back from a backup is; its "
             "lines were counted before, so none of it is read again, and the lines added to it "
             "from now on count"});
    return;
  }
  findings_.log = Log::kReplaced;
  std::vector<RotatedLog> unread;
  for (const RotatedLog& rotated : compressed) {
    if (newerThanSave(rotated)) unread.push_back(rotated);
  }
  warnCompressed(unread, warnings);
  for (auto it = plain.rbegin(); it != plain.rend(); ++it) {
    if (newerThanSave(*it)) older.push_back({*it, 0, false});
  }
}

namespace {

// The size of what a gzip file holds, from its last four bytes (modulo
// 2^32); nothing for a file of another compression.
std::optional<std::uint64_t> gzipContentSize(FileSystem& files, const RotatedLog& rotated) {
  if (!rotated.path.ends_with(".gz") || rotated.stamp.size < 18) return std::nullopt;
  RecordReader file(files, kInputRecordLength);
  const std::string last = rotatedLabel(rotated.path).run([&] {
    openRotated(file, rotated.path, nullptr);
    std::string bytes = bytesOf(file, rotated.stamp.size - 4, 4);
    file.close();
    return bytes;
  });
  if (last.size() != 4) return std::nullopt;
  std::uint64_t size = 0;
  for (std::size_t i = 4; i-- > 0;) size = size << 8 | static_cast<unsigned char>(last[i]);
  return size;
}

}  // namespace

// The rest of the log the history was read from is, as far as can be told,
// only in compressed files, which TORVA does not read.
void HistoryPass::warnCompressed(const std::vector<RotatedLog>& compressed,
                                 Warnings& warnings) const {
  if (compressed.empty()) return;
  std::uint64_t lost = 0;
  bool known = true;
  std::string names;
  for (std::size_t k = compressed.size(); k-- > 0;) {
    const RotatedLog& rotated = compressed[k];
    names += (names.empty() ? "" : ", ") + rotated.path;
    const std::optional<std::uint64_t> size = gzipContentSize(files_, rotated);
    known = known && size;
    // The oldest is the log the history was read from, read up to its offset.
    if (size)
      lost += k + 1 == compressed.size() && *size >= state_.offset ? *size - state_.offset : *size;
  }
  warnings.push_back(
      {logPath_, 0,
       "the rest of the log the history last read is only in " + names +
           ", compressed, which TORVA does not read: " +
           (known ? std::to_string(lost) + " bytes" : std::string("what they hold")) +
           " went uncounted; keep delaycompress in the log's logrotate block, so that the newest "
           "rotated log stays as it is until the next rotation"});
}

void HistoryPass::read(RecordReader& log, const ReportDate& date, Warnings& warnings) {
  odd_ = OddCountLines();
  odd_.month = date.monthAbbrev.view();
  if (makeReader_) {
    reader_ = makeReader_();
    counted_ = state_.traffic;
  }
  // The rotated logs beside the log: never the log itself, nor the history.
  const std::optional<FileIdentity> history = files_.identityOf(path_);
  for (RotatedLog& rotated : findRotatedLogs(files_, logPath_, rotatedPattern_)) {
    const std::optional<FileIdentity> identity = files_.identityOf(rotated.path);
    if (identity && (identity == history || identity == log.identity())) continue;
    rotated_.push_back(std::move(rotated));
  }
  if (!findings_.existed) {
    state_ = HistoryState{};
    state_.logPath = logPath_;
    state_.format = format_;
    counted_ = TrafficHistory();
  }
  std::vector<Stretch> older;
  std::uint64_t liveBegin = 0;
  bool liveDataEnded = false;
  plan(log, date, older, liveBegin, liveDataEnded, warnings);
  if (findings_.log == HistoryFindings::Log::kCutBack) {
    // Nothing is read: the history goes on from the log's last line end.
    findings_.logSize = log.regularSize();
    const std::uint64_t size = log.regularSize();
    const std::uint64_t end =
        reader_ ? lastLineEnd(log, 0, size) : lastLineStart(log, 0, size).value_or(0);
    keepFrom(log, end,
             reader_ ? lastLineEnd(log, 0, end > 0 ? end - 1 : 0) : startOfLastLine(log, end),
             false);
    findings_.waiting = size - end;
  } else {
    std::string carry;
    for (const Stretch& stretch : older) {
      planned_.push_back(stretch.log.path);
      carry =
          rotatedLabel(stretch.log.path).run([&] { return readOlder(stretch, std::move(carry)); });
    }
    readLive(log, liveBegin, liveDataEnded, std::move(carry));
  }
  if (findings_.log == HistoryFindings::Log::kGrown && findings_.bytesRead == 0) {
    findings_.log = HistoryFindings::Log::kUnchanged;
  }
  if (place_) {
    state_.identity = place_->identity;
    state_.offset = place_->offset;
    state_.head = place_->head;
    state_.last = place_->last;
    state_.dataEnded = place_->dataEnded;
    kept_ = true;
  }
  findings_.offset = state_.offset;
  noteRotated();
  // What a read of the whole log tells of, told of the lines this run read.
  LogPassNotes notes;
  notes.oddCountLines = odd_.lines;
  notes.firstOddCounts = odd_.first;
  if (const std::optional<Warning> odd =
          oddCountWarning(notes, logPath_, "traffic lines of this month read by this run")) {
    warnings.push_back(*odd);
  }
  if (reader_) {
    // Every line read counts now; what the reader held since it last held
    // nothing is read again by the next run.
    figures_ = counted_;
    figures_->addFollowing(sinceFolded_);
    for (const TrafficLine& traffic : since_) figures_->take(traffic);
    reader_->finish(*figures_);
    figures_->prune(date);
    if (kept_) state_.traffic = std::move(counted_);
  }
  state_.traffic.prune(date);
  findings_.days = state_.traffic.days().size();
  findings_.areas = state_.traffic.areaEntries();
}

// For --check: the names looked for, and each rotated log with what is read
// of it.
void HistoryPass::noteRotated() {
  if (rotatedPattern_.empty()) {
    const std::string name = std::filesystem::path(logPath_).filename().string();
    const std::size_t dot = name.rfind('.');
    const std::string numbered = dot != std::string::npos && dot > 0
                                     ? name.substr(0, dot) + ".0" + name.substr(dot) + ", "
                                     : "";
    findings_.rotatedNames =
        name + ".0, " + name + ".1 and on, " + numbered + name + "-DATE, each also compressed";
  } else {
    findings_.rotatedNames = "rotated=" + rotatedPattern_;
  }
  for (const RotatedLog& rotated : rotated_) {
    std::string line = rotated.path + ", " + std::to_string(rotated.stamp.size) + " bytes: ";
    const auto read = std::find_if(
        findings_.reads.begin(), findings_.reads.end(),
        [&](const std::string& r) { return r.starts_with(rotated.path + " from byte "); });
    if (rotated.compressed) {
      line += "compressed, not read";
    } else if (read != findings_.reads.end()) {
      line += "read" + read->substr(rotated.path.size());
    } else if (std::find(planned_.begin(), planned_.end(), rotated.path) != planned_.end()) {
      line += "nothing new in it";
    } else if (std::find(beforeThisMonth_.begin(), beforeThisMonth_.end(), rotated.path) !=
               beforeThisMonth_.end()) {
      line += "not read: last written before this month";
    } else {
      line += "not read: older than what the history holds";
    }
    findings_.rotated.push_back(std::move(line));
  }
}

void HistoryPass::save() {
  std::string text = std::move(textRoom_);
  historyText(state_, text);
  std::optional<NewFile> written;
  try {
    // The history of another log or format is kept beside it, never lost.
    if (!setAside_.empty()) {
      written = files_.writeTemporaryBeside(path_, setAside_);
      files_.replace(*written, setAsidePath(), nullptr);
      written.reset();
      setAside_.clear();
    }
    written = files_.writeTemporaryBeside(path_, text);
    if (afterStep) afterStep("written");
    files_.replace(*written, path_, held_.get());
    written.reset();
    if (afterStep) afterStep("replaced");
  } catch (RunError& failure) {
    if (written) files_.removeQuietly(*written);
    failure.about("cannot write " + std::string(kHistorySubject), path_);
    throw;
  } catch (...) {
    if (written) files_.removeQuietly(*written);
    throw;
  }
  held_.reset();
  registerHistory(/*saved=*/true);
}

void HistoryPass::probeSave() {
  try {
    files_.probeReplaceBeside(path_);
  } catch (RunError& failure) {
    failure.about("cannot write " + std::string(kHistorySubject), path_);
    throw;
  }
}

}  // namespace torva
