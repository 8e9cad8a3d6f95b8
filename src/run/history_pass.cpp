#include "run/history_pass.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "base/run_error.h"
#include "port/cores.h"
#include "record/line_start.h"
#include "record/read_each_line.h"

namespace torva {
namespace {

constexpr std::string_view kHistorySubject = "the history";
constexpr std::string_view kRotatedSubject = "the rotated tosser log";

std::string bytesOf(const RecordReader& file, std::uint64_t at, std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  bytes.resize(file.readAt(at, bytes));
  return bytes;
}

std::string rotatedName(const std::string& log, int number) {
  return log + "." + std::to_string(number);
}

}  // namespace

HistoryPass::HistoryPass(std::string historyPath, std::string logPath, std::string format)
    : path_(std::move(historyPath)), logPath_(std::move(logPath)), format_(std::move(format)) {}

void HistoryPass::damaged(RunError& failure) const {
  failure.about("cannot read " + std::string(kHistorySubject), path_)
      .hinting(
          "move it aside (or delete it), and the next run builds it again from the whole "
          "tosser log");
  throw failure;
}

void HistoryPass::load(Warnings& warnings) {
  std::string text;
  try {
    if (!held_.open(path_)) return;
    text = held_.readAll();
  } catch (RunError& failure) {
    failure.about("cannot open " + std::string(kHistorySubject), path_);
    if (failure.number() != error::kAccessDenied) damaged(failure);
    throw;
  }
  // An empty file is one the sysop made for the history to come.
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

// The records of [begin, end) of `file` into `into`, as a read from the start
// would give them from there; the first piece of a file is read by `file`
// itself, so that what it tells of the file's start holds.
void readPiece(RecordReader& file, std::uint64_t begin, std::optional<std::uint64_t> end,
               TrafficHistory& into, bool& endedAtCtrlZ) {
  const auto take = [&](std::string_view line) { takeFixedColumnRecord(line, into); };
  if (begin == 0) {
    if (end) file.limitReading(*end);
    file.readEachLine(take);
    endedAtCtrlZ = file.endedAtCtrlZ();
    return;
  }
  RecordReader part(kInputRecordLength);
  part.openPart(file, FilePart{begin, end});
  part.readEachLine(take);
  endedAtCtrlZ = part.endedAtCtrlZ();
  part.close();
}

// A piece of a long stretch after the first, with what reading it gave.
struct Piece {
  std::uint64_t begin = 0;
  std::optional<std::uint64_t> end;
  TrafficHistory traffic;
  bool endedAtCtrlZ = false;
  std::exception_ptr failure;
};

void readPieces(RecordReader& file, std::vector<Piece>& pieces, std::atomic<std::size_t>& next) {
  for (std::size_t taken; (taken = next.fetch_add(1)) < pieces.size();) {
    Piece& piece = pieces[taken];
    try {
      readPiece(file, piece.begin, piece.end, piece.traffic, piece.endedAtCtrlZ);
    } catch (...) {
      piece.failure = std::current_exception();
    }
  }
}

}  // namespace

// The starts of the pieces after the first: line starts, where reading
// starts afresh, so that the pieces give the records of one read.
std::vector<std::uint64_t> HistoryPass::pieceStarts(const RecordReader& file, std::uint64_t begin,
                                                    std::uint64_t end) const {
  constexpr std::uint64_t kPiecesPerThread = 4;
  const std::uint64_t length = end > begin ? end - begin : 0;
  const std::uint64_t pieces = std::min<std::uint64_t>(
      kMostThreads * kPiecesPerThread, length / std::max<std::uint64_t>(smallestPiece, 1));
  std::vector<std::uint64_t> starts;
  for (std::uint64_t k = 1; k < pieces; ++k) {
    const std::uint64_t from = starts.empty() ? begin : starts.back();
    const std::optional<std::uint64_t> start =
        lastLineStart(file, from, begin + length / pieces * k);
    if (start && *start < end) starts.push_back(*start);
  }
  return starts;
}

// A long stretch is read in pieces side by side, each into a history of its
// own; they are added in log order, up to the piece whose Ctrl-Z ends the data.
void HistoryPass::readRange(RecordReader& file, std::uint64_t begin,
                            std::optional<std::uint64_t> end, bool& endedAtCtrlZ) {
  const unsigned threads = std::min(usableCores(), kMostThreads);
  const std::vector<std::uint64_t> starts =
      threads > 1 ? pieceStarts(file, begin, end.value_or(file.regularSize()))
                  : std::vector<std::uint64_t>();
  if (starts.empty()) {
    readPiece(file, begin, end, state_.traffic, endedAtCtrlZ);
    return;
  }
  std::vector<Piece> pieces(starts.size() + 1);
  pieces[0].begin = begin;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    pieces[k].end = starts[k];
    pieces[k + 1].begin = starts[k];
  }
  pieces.back().end = end;
  // The first piece is read here, by `file` itself; the threads take the
  // others in turn.
  std::atomic<std::size_t> next{1};
  {
    std::vector<std::jthread> helpers;
    try {
      for (unsigned t = 1; t < threads; ++t) {
        helpers.emplace_back([&] { readPieces(file, pieces, next); });
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the pieces are read by the others.
    }
    try {
      readPiece(file, pieces[0].begin, pieces[0].end, pieces[0].traffic, pieces[0].endedAtCtrlZ);
    } catch (...) {
      pieces[0].failure = std::current_exception();
    }
    readPieces(file, pieces, next);
  }  // the threads are joined here
  endedAtCtrlZ = false;
  for (Piece& piece : pieces) {
    if (piece.failure) std::rethrow_exception(piece.failure);
    state_.traffic.addFollowing(piece.traffic);
    if (piece.endedAtCtrlZ) {
      endedAtCtrlZ = true;
      break;
    }
  }
}

// The log the tosser writes to: its whole lines from `begin` on. A last line
// without its line end is left for the next run, unless the data ends in it.
void HistoryPass::readLive(RecordReader& log, std::uint64_t begin) {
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
  state_.offset = end;
  state_.identity = log.identity().value_or(FileIdentity{});
  state_.head = Fingerprint::of(bytesOf(log, 0, std::min(end, HistoryState::kHeadLength)));
  const std::uint64_t reach = end > HistoryState::kLastLength ? end - HistoryState::kLastLength : 0;
  // The last line ends at its CR, or at the LF taken with it.
  const std::uint64_t lineEnd = end >= 2 && bytesOf(log, end - 2, 2) == "\r\n" ? end - 1 : end;
  const std::uint64_t lastStart =
      lineEnd > 0 ? lastLineStart(log, reach, lineEnd - 1).value_or(reach) : 0;
  state_.last = Fingerprint::of(bytesOf(log, lastStart, end - lastStart));
  findings_.offset = end;
  findings_.waiting = state_.dataEnded ? 0 : size - end;
}

// A rotated file is read to its end: it is no longer written to.
void HistoryPass::readRotated(int number, std::uint64_t begin) {
  const std::string name = rotatedName(logPath_, number);
  RecordReader file(kInputRecordLength);
  file.openInput(FilePath(std::string_view(name)), kRotatedSubject);
  bool ended = false;
  readRange(file, begin, std::nullopt, ended);
  noteRead(name, begin, file.regularSize());
  file.close();
}

void HistoryPass::read(RecordReader& log, const ReportDate& date) {
  using Log = HistoryFindings::Log;
  if (!findings_.existed) {
    state_ = HistoryState{};
    state_.logPath = logPath_;
    state_.format = format_;
    findings_.log = Log::kNew;
    readLive(log, 0);
  } else if (log.identity() == state_.identity && holdsSavedLines(log)) {
    const std::uint64_t from = state_.offset;
    readLive(log, from);
    findings_.log = findings_.bytesRead > 0 ? Log::kGrown : Log::kUnchanged;
  } else {
    // The file the history was read from is looked for beside the log, the
    // most recently rotated first; the files rotated after it are read whole.
    int found = 0;
    for (int number = 1; number <= kRotatedFiles && found == 0; ++number) {
      const std::string name = rotatedName(logPath_, number);
      if (!SystemFile::identityOf(name)) break;
      RecordReader file(kInputRecordLength);
      file.openInput(FilePath(std::string_view(name)), kRotatedSubject);
      if (holdsSavedLines(file)) found = number;
      file.close();
    }
    if (found > 0) {
      findings_.log = Log::kRotated;
      if (!state_.dataEnded) readRotated(found, state_.offset);
      for (int number = found - 1; number >= 1; --number) readRotated(number, 0);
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
  state_.traffic.prune(date);
  findings_.days = state_.traffic.days().size();
  findings_.areas = state_.traffic.areaEntries();
}

void HistoryPass::save() {
  const std::string text = historyText(state_);
  const std::string temporary = temporaryPath();
  try {
    writeDurably(temporary, text);
    if (afterStep) afterStep("written");
    replaceFile(temporary, path_, held_);
    if (afterStep) afterStep("replaced");
  } catch (RunError& failure) {
    failure.about("cannot write " + std::string(kHistorySubject), path_);
    throw;
  }
  held_.release();
}

}  // namespace torva
