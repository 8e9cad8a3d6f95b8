#include "run/history_pass.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <span>

#include "base/run_error.h"
#include "port/cores.h"
#include "record/line_start.h"
#include "record/read_each_line.h"
#include "record/side_by_side.h"
#include "record/text_line_reader.h"

namespace torva {
namespace {

constexpr std::string_view kHistorySubject = "the history";
constexpr std::string_view kRotatedSubject = "the rotated tosser log";
constexpr std::string_view kLogSubject = "the tosser log";

std::string bytesOf(const RecordReader& file, std::uint64_t at, std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  bytes.resize(file.readAt(at, bytes));
  return bytes;
}

std::string rotatedName(const std::string& log, int number) {
  return log + "." + std::to_string(number);
}

// Whether `name` is `pattern`, its one "*" standing for any text.
bool matches(std::string_view name, std::string_view pattern) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return name == pattern;
  const std::string_view head = pattern.substr(0, star);
  const std::string_view tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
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

// A read of whole lines: where the reader last held nothing, when that was
// in the log itself, and the start of the line before that place.
struct HistoryPass::LineRead {
  bool live = false;
  std::optional<std::uint64_t> keptEnd;
  std::uint64_t keptLineStart = 0;
};

HistoryPass::HistoryPass(std::string historyPath, std::string logPath, std::string format,
                         ReaderMaker makeReader, FileGuard* guard, FileSystem& files)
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
  guard_->openedInput(path_, saved ? files_.identityOf(path_) : std::nullopt, "the history");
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
  const std::string text = readSaved();
  // An empty file is one the sysop made for the history to come, or one a
  // run made and held before it had one to write.
  if (text.empty()) return;
  HistoryState saved;
  try {
    saved = parseHistory(text);
  } catch (RunError& failure) {
    damaged(failure);
  }
  if (saved.logPath != logPath_ || saved.format != format_) {
    warnings.push_back({path_, 0,
                        "it was built from the " + saved.format + " log " + saved.logPath +
                            "; torva.cfg now names the " + format_ + " log " + logPath_ +
                            ", so a new history is started from the whole of it"});
    return;
  }
  state_ = std::move(saved);
  findings_.existed = true;
  findings_.savedOffset = state_.offset;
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

namespace {

constexpr unsigned kMostThreads = 4;

// The records of `part` of `file` into `into`, as a read from the start
// would give them from there; the first part of a file is read by `file`
// itself, so that what it tells of the file's start holds.
void readPart(RecordReader& file, const FilePart& part, TrafficHistory& into, bool& endedAtCtrlZ) {
  const auto take = [&](std::string_view line) { takeFixedColumnRecord(line, into); };
  if (part.begin == 0) {
    if (part.end) file.limitReading(*part.end);
    file.readEachLine(take);
    endedAtCtrlZ = file.endedAtCtrlZ();
    return;
  }
  RecordReader reader(kInputRecordLength);
  reader.openPart(file, part);
  reader.readEachLine(take);
  endedAtCtrlZ = reader.endedAtCtrlZ();
  reader.close();
}

// A part of a long stretch, with what reading it gave.
struct PartRead {
  FilePart part;
  TrafficHistory traffic;
  bool endedAtCtrlZ = false;
  std::exception_ptr failure;
};

}  // namespace

// A long stretch is read in parts side by side, each into a history of its
// own; they are added in log order, up to the part whose Ctrl-Z ends the data.
void HistoryPass::readRange(RecordReader& file, std::uint64_t begin,
                            std::optional<std::uint64_t> end, bool& endedAtCtrlZ) {
  constexpr std::uint64_t kPartsPerThread = 4;
  const unsigned threads = std::min(usableCores(), kMostThreads);
  const FilePart stretch{begin, end};
  const std::vector<FilePart> parts =
      threads > 1 ? file.parts(kMostThreads * kPartsPerThread, smallestPart, stretch)
                  : std::vector<FilePart>(1, stretch);
  if (parts.size() <= 1) {
    readPart(file, stretch, state_.traffic, endedAtCtrlZ);
    return;
  }
  std::vector<PartRead> reads(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) reads[k].part = parts[k];
  // The first part is read here, by `file` itself, and its failure, the
  // first in log order, is raised once the threads are done; the threads
  // take the others in turn.
  readSideBySide(
      std::span(reads).subspan(1), threads,
      [&] { readPart(file, reads[0].part, reads[0].traffic, reads[0].endedAtCtrlZ); },
      [&](PartRead& read, unsigned) {
        readPart(file, read.part, read.traffic, read.endedAtCtrlZ);
      });
  endedAtCtrlZ = false;
  for (PartRead& read : reads) {
    if (read.failure) std::rethrow_exception(read.failure);
    state_.traffic.addFollowing(read.traffic);
    if (read.endedAtCtrlZ) {
      endedAtCtrlZ = true;
      break;
    }
  }
}

// The history goes on from `end`, a place in the log after the line that
// starts at `lineStart`.
void HistoryPass::keepFrom(const RecordReader& log, std::uint64_t end, std::uint64_t lineStart) {
  state_.offset = end;
  state_.identity = log.identity().value_or(FileIdentity{});
  state_.head = Fingerprint::of(bytesOf(log, 0, std::min(end, HistoryState::kHeadLength)));
  const std::uint64_t reach = end > HistoryState::kLastLength ? end - HistoryState::kLastLength : 0;
  const std::uint64_t lastStart = std::max(lineStart, reach);
  state_.last = Fingerprint::of(bytesOf(log, lastStart, end - lastStart));
}

// The log the tosser writes to: its whole lines from `begin` on. A last line
// without its line end is left for the next run, unless the data ends in it.
void HistoryPass::readLive(RecordReader& log, std::uint64_t begin) {
  if (reader_) {
    readLiveLines(log, begin);
    return;
  }
  const std::uint64_t size = log.regularSize();
  findings_.logSize = size;
  std::uint64_t end = begin;
  if (!state_.dataEnded) {
    end = lastLineStart(log, begin, size).value_or(begin);
    bool ended = false;
    if (end > begin) readRange(log, begin, end, ended);
    if (!ended && holdsDataEnd(log, end, size)) {
      readRange(log, end, size, ended);
      end = size;
    }
    // The LF of a CR LF, skipped by the reading rules, is taken with its line.
    if (!ended && end > begin && end < size && bytesOf(log, end, 1) == "\n") ++end;
    state_.dataEnded = ended;
    noteRead(logPath_, begin, end);
  }
  // The last line ends at its CR, or at the LF taken with it.
  const std::uint64_t lineEnd = end >= 2 && bytesOf(log, end - 2, 2) == "\r\n" ? end - 1 : end;
  const std::uint64_t reach = end > HistoryState::kLastLength ? end - HistoryState::kLastLength : 0;
  keepFrom(log, end, lineEnd > 0 ? lastLineStart(log, reach, lineEnd - 1).value_or(reach) : 0);
  findings_.offset = end;
  findings_.waiting = state_.dataEnded ? 0 : size - end;
}

// Whole lines of `file` in [begin, end), each handed to the reader; each
// place after a line where the reader holds nothing settles what it handed
// over so far.
void HistoryPass::readLines(const RecordReader& file, const std::string& name, std::uint64_t begin,
                            std::uint64_t end, LineRead& read) {
  // The LF of a CR LF whose CR ended the line before belongs to that line.
  if (begin > 0 && begin < end && bytesOf(file, begin - 1, 2) == "\r\n") ++begin;
  if (begin >= end) return;
  TextLineReader lines(file, read.live ? kLogSubject : kRotatedSubject, name);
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
      if (read.live) {
        read.keptEnd = after;
        read.keptLineStart = lineStart;
      }
    } else if (since_.size() > kMostHeldLines) {
      for (const TrafficLine& traffic : since_) sinceFolded_.take(traffic);
      since_.clear();
    }
    lineStart = after;
  }
  noteRead(name, begin, end);
}

// The whole lines the log gained; the history goes on from the last place
// among them where the reader held nothing, or stays where it was.
void HistoryPass::readLiveLines(RecordReader& log, std::uint64_t begin) {
  const std::uint64_t size = log.regularSize();
  findings_.logSize = size;
  const std::uint64_t end = lastLineEnd(log, begin, size);
  LineRead read{true, std::nullopt, 0};
  if (reader_->holdsNothing()) read.keptEnd = begin;
  readLines(log, logPath_, begin, end, read);
  if (read.keptEnd) {
    keepFrom(log, *read.keptEnd, read.keptLineStart);
    kept_ = true;
  }
  findings_.offset = state_.offset;
  findings_.waiting = size - end;
}

std::vector<std::string> HistoryPass::rotatedNames() const {
  std::vector<std::string> names;
  if (rotatedPattern_.empty()) {
    for (int number = 1; number <= kRotatedFiles; ++number) {
      const std::string name = rotatedName(logPath_, number);
      if (!files_.identityOf(name)) break;
      names.push_back(name);
    }
    return names;
  }
  namespace fs = std::filesystem;
  const fs::path log(logPath_);
  const fs::path directory = log.has_parent_path() ? log.parent_path() : fs::path(".");
  for (const std::string& name : files_.namesIn(directory.string())) {
    if (matches(name, rotatedPattern_) && name != log.filename().string()) {
      names.push_back(log.has_parent_path() ? (log.parent_path() / name).string() : name);
    }
  }
  // dateext's names, and numbers of one digit, sort newest last.
  std::sort(names.rbegin(), names.rend());
  if (names.size() > static_cast<std::size_t>(kRotatedFiles)) names.resize(kRotatedFiles);
  return names;
}

// A rotated file is read to its end: it is no longer written to.
void HistoryPass::readRotated(const std::string& name, std::uint64_t begin) {
  RecordReader file(files_, kInputRecordLength, guard_);
  file.openInput(FilePath(std::string_view(name)), kRotatedSubject);
  if (reader_) {
    LineRead read;
    readLines(file, name, begin, file.regularSize(), read);
  } else {
    bool ended = false;
    readRange(file, begin, std::nullopt, ended);
    noteRead(name, begin, file.regularSize());
  }
  file.close();
}

void HistoryPass::read(RecordReader& log, const ReportDate& date) {
  using Log = HistoryFindings::Log;
  if (makeReader_) {
    reader_ = makeReader_();
    counted_ = state_.traffic;
  }
  if (!findings_.existed) {
    state_ = HistoryState{};
    state_.logPath = logPath_;
    state_.format = format_;
    counted_ = TrafficHistory();
    findings_.log = Log::kNew;
    readLive(log, 0);
  } else if (log.identity() == state_.identity && holdsSavedLines(log)) {
    const std::uint64_t from = state_.offset;
    readLive(log, from);
    findings_.log = findings_.bytesRead > 0 ? Log::kGrown : Log::kUnchanged;
  } else {
    // The file the history was read from is looked for beside the log, the
    // most recently rotated first; the files rotated after it are read whole.
    const std::vector<std::string> names = rotatedNames();
    std::size_t found = names.size();
    for (std::size_t k = 0; k < names.size() && found == names.size(); ++k) {
      RecordReader file(files_, kInputRecordLength, guard_);
      file.openInput(FilePath(std::string_view(names[k])), kRotatedSubject);
      if (holdsSavedLines(file)) found = k;
      file.close();
    }
    if (found < names.size()) {
      findings_.log = Log::kRotated;
      if (!state_.dataEnded) readRotated(names[found], state_.offset);
      for (std::size_t k = found; k-- > 0;) readRotated(names[k], 0);
      state_.dataEnded = false;
      readLive(log, 0);
    } else if (holdsSavedLines(log)) {
      // The same lines in another file (copied back, restored): it grew.
      readLive(log, state_.offset);
      findings_.log = findings_.bytesRead > 0 ? Log::kGrown : Log::kUnchanged;
    } else {
      findings_.log = Log::kReplaced;
      state_.dataEnded = false;
      readLive(log, 0);
    }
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

void HistoryPass::save() {
  const std::string text = historyText(state_);
  std::optional<NewFile> written;
  try {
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
