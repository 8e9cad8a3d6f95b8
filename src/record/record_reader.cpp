#include "record/record_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"

namespace torva {
namespace {

constexpr FileStatus kSuccess{"00"};
constexpr FileStatus kNulAtEnd{"04"};
constexpr FileStatus kEndOfFile{"10"};

// The smallest part a file is cut into unless the caller says otherwise. The
// fuzz build makes it small, so that short inputs are cut as well.
#ifdef TORVA_SMALLEST_PART
constexpr std::uint64_t kSmallestPart = TORVA_SMALLEST_PART;
#else
constexpr std::uint64_t kSmallestPart = 256 * 1024;
#endif

// How far around a cut the file is searched for a line end: back, for the
// run of NULs before it, and ahead; the first few KiB ahead, which hold the
// line end of any line but a very long one, are read first.
constexpr std::size_t kLookBehind = 4 * 1024;
constexpr std::size_t kLookAhead = 28 * 1024;
constexpr std::size_t kFirstLookAhead = 4 * 1024;

// A few bytes held in memory and, after them, the whole of an open file, read
// as one file: the unfinished last line of a rotated log with the start of
// the log that took its rest. Offsets are those of the joined bytes.
class JoinedFile final : public OpenFile {
 public:
  JoinedFile(std::shared_ptr<const std::string> head, const OpenFile& rest, std::uint64_t begin,
             std::optional<std::uint64_t> end)
      : head_(std::move(head)), rest_(rest), offset_(begin), limit_(end.value_or(kNoLimit)) {}

  std::optional<FileIdentity> identity() const override { return rest_.identity(); }
  FileKind kind() const override { return rest_.kind(); }
  std::uint64_t regularSize() const override {
    return rest_.kind() == FileKind::kRegular ? head_->size() + rest_.regularSize() : 0;
  }
  std::size_t read(std::span<char> buffer) override {
    if (offset_ >= limit_) return 0;
    if (limit_ - offset_ < buffer.size()) {
      buffer = buffer.first(static_cast<std::size_t>(limit_ - offset_));
    }
    const std::size_t n = readAt(offset_, buffer);
    offset_ += n;
    return n;
  }
  std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const override {
    const std::uint64_t held = head_->size();
    if (offset >= held) return rest_.readAt(offset - held, buffer);
    const std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(held - offset));
    std::memcpy(buffer.data(), head_->data() + offset, n);
    return n == buffer.size() ? n : n + rest_.readAt(0, buffer.subspan(n));
  }
  void limitReading(std::uint64_t end) override { limit_ = end; }
  std::unique_ptr<OpenFile> openPart(std::uint64_t begin,
                                     std::optional<std::uint64_t> end) const override {
    return std::make_unique<JoinedFile>(head_, rest_, begin, end);
  }
  void writeAll(std::span<const char>) override { throw RunError(error::kNotOpenForOutput); }
  void close() override {}
  void abandon() override {}

 private:
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

  std::shared_ptr<const std::string> head_;
  const OpenFile& rest_;
  std::uint64_t offset_;
  std::uint64_t limit_;
};

}  // namespace

RecordReader::RecordReader(FileSystem& files, std::size_t recordLength, FileGuard* guard,
                           std::size_t bufferSize)
    : decoder_(std::min(recordLength, kMaxRecordLength)),
      guard_(guard),
      files_(files),
      bufferSize_(std::max(bufferSize, kMinBufferSize)),
      buffer_(new char[bufferSize_ + LineDecoder::kScanWindow]()) {
  static_assert(kMinBufferSize > kMaxRecordLength + 2 * LineDecoder::kScanWindow,
                "the buffer holds the reach of the longest ordinary line");
  std::memset(record_, ' ', sizeof record_);
}

void RecordReader::fail(RunError& failure, std::string_view doing) const {
  failure.doing(std::string(doing));
  throw failure;
}

void RecordReader::openInput(const FilePath& path) {
  if (open_) throw RunError(error::kAlreadyOpen);
  firstFillPending_ = false;
  startsWithByteOrderMark_ = false;
  try {
    FileGuard::checkPath(path);
    FileAdmission admit;
    if (guard_ != nullptr) {
      guard_->checkInput(path.text);
      admit = [&](const std::optional<FileIdentity>& identity) {
        guard_->admitInput(identity, path.text);
      };
    }
    file_ = files_.openInput(path.text, admit);
  } catch (RunError& failure) {
    fail(failure, "cannot open");
  }
  if (guard_ != nullptr) guard_->openedInput(path.text, file_->identity());
  startReading();
  firstFillPending_ = true;
}

std::uint64_t RecordReader::smallestPart() { return kSmallestPart; }

std::vector<FilePart> RecordReader::parts(std::uint64_t most, std::uint64_t smallest) const {
  return parts(most, smallest, FilePart{});
}

std::vector<FilePart> RecordReader::parts(std::uint64_t most, std::uint64_t smallest,
                                          const FilePart& range) const {
  const std::uint64_t end = range.end.value_or(regularSize());
  const std::uint64_t size = end > range.begin ? end - range.begin : 0;
  const std::uint64_t count = std::min(most, size / std::max<std::uint64_t>(smallest, 1));
  std::vector<std::uint64_t> targets;
  for (std::uint64_t k = 1; k < count; ++k) targets.push_back(range.begin + size / count * k);
  return cutAfter(targets, range);
}

std::vector<FilePart> RecordReader::partsAfter(std::span<const std::uint64_t> targets) const {
  return cutAfter(targets, FilePart{});
}

std::vector<FilePart> RecordReader::cutAfter(std::span<const std::uint64_t> targets,
                                             const FilePart& range) const {
  const std::uint64_t end = range.end.value_or(regularSize());
  std::vector<FilePart> parts(1, range);
  std::vector<char> window(kLookBehind + kLookAhead);
  for (const std::uint64_t target : targets) {
    if (target <= range.begin || target >= end) continue;
    const std::optional<std::uint64_t> start = lineStartAfter(target, window);
    if (!start || *start <= parts.back().begin || *start >= end) continue;
    parts.back().end = *start;
    parts.push_back({*start, range.end});
  }
  return parts;
}

// A line start found in the shorter window is the one the whole window
// gives: the search takes the first line end it meets, and the shorter
// window is the start of the whole one.
std::optional<std::uint64_t> RecordReader::lineStartAfter(std::uint64_t target,
                                                          std::span<char> window) const {
  const std::uint64_t from = target > kLookBehind ? target - kLookBehind : 0;
  const auto behind = static_cast<std::size_t>(target - from);
  for (const std::size_t size : {behind + kFirstLookAhead, window.size()}) {
    const std::size_t got = readAt(from, window.first(std::min(size, window.size())));
    const std::optional<std::size_t> start =
        LineDecoder::lineStartAfter(std::string_view(window.data(), got), behind, from == 0);
    if (start) return from + *start;
    if (got < size) break;  // the file ends in the window: the longer one holds no more
  }
  return std::nullopt;
}

std::size_t RecordReader::readAt(std::uint64_t offset, std::span<char> buffer) const {
  try {
    return file_->readAt(offset, buffer);
  } catch (RunError& failure) {
    fail(failure, "cannot read");
  }
}

void RecordReader::openPart(const RecordReader& whole, const FilePart& part) {
  if (open_) throw RunError(error::kAlreadyOpen);
  if (!whole.open_) throw RunError(error::kNotOpenForInput);
  try {
    file_ = whole.file_->openPart(part.begin, part.end);
  } catch (RunError& failure) {
    fail(failure, "cannot open");
  }
  startReading();
}

void RecordReader::openJoined(std::string head, const RecordReader& rest) {
  if (open_) throw RunError(error::kAlreadyOpen);
  if (!rest.open_) throw RunError(error::kNotOpenForInput);
  file_ = std::make_unique<JoinedFile>(std::make_shared<const std::string>(std::move(head)),
                                       *rest.file_, 0, std::nullopt);
  startReading();
}

void RecordReader::exchangeBuffers(RecordReader& other) {
  if ((open_ && !atEnd()) || (other.open_ && !other.atEnd())) throw RunError(error::kAlreadyOpen);
  std::swap(buffer_, other.buffer_);
  std::swap(bufferSize_, other.bufferSize_);
  for (RecordReader* reader : {this, &other}) {
    reader->position_ = reader->filled_ = 0;
    reader->decoder_.forgetSearch();
  }
}

void RecordReader::startReading() {
  open_ = true;
  position_ = filled_ = 0;
  decoder_.forgetSearch();
  dataEnded_ = false;
  endedAtCtrlZ_ = false;
  lineGoesOn_ = false;
  status_ = kSuccess;
}

void RecordReader::close() {
  if (!open_) throw RunError(error::kNotOpen);
  open_ = false;
  if (guard_ != nullptr) guard_->closedInput();
  try {
    file_->close();
  } catch (RunError& failure) {
    fail(failure, "cannot close");
  }
  status_ = kSuccess;
}

std::string_view RecordReader::readNext() {
  const std::string_view line = readLine();
  if (line.data() != record_) {
    std::memcpy(record_, line.data(), line.size());
    std::memset(record_ + line.size(), ' ', recordLength() - line.size());
  }
  return recordView();
}

std::string_view RecordReader::deliver(std::size_t stored, const FileStatus& status) {
  std::memset(record_ + stored, ' ', recordLength() - stored);
  status_ = status;
  return {record_, stored};
}

std::string_view RecordReader::readLine() {
  if (!open_) throw RunError(error::kNotOpenForInput);
  if (atEnd()) {
    RunError failure(error::kReadAfterEnd);
    fail(failure, "read past the end of");
  }
  // An ordinary line is handed out where it lies in the buffer.
  std::size_t stored = 0;
  lineGoesOn_ = false;
  if (fill(decoder_.reach() + 1)) {
    std::string_view line;
    if (decoder_.takeOrdinaryLine(buffer_.get(), position_, filled_ - decoder_.reach(), line,
                                  lineGoesOn_)) {
      status_ = kSuccess;
      return line;
    }
    // The rules go on from the plain bytes the line starts with.
    stored = decoder_.plainBytes();
    std::memcpy(record_, buffer_.get() + position_, stored);
    position_ += stored;
  }
  for (;;) {
    switch (decoder_.decode(buffer_.get(), position_, filled_, dataEnded_, record_, stored)) {
      case LineDecoder::Outcome::kLineGoesOn:
        lineGoesOn_ = true;
        return deliver(stored, kSuccess);
      case LineDecoder::Outcome::kLine:
        return deliver(stored, kSuccess);
      case LineDecoder::Outcome::kNulAtEnd:
        return deliver(stored, kNulAtEnd);
      case LineDecoder::Outcome::kEndAtCtrlZ:
        endedAtCtrlZ_ = true;
        return deliver(0, kEndOfFile);
      case LineDecoder::Outcome::kEnd:
        return deliver(0, kEndOfFile);
      case LineDecoder::Outcome::kNeedsMore:
        fill(filled_ - position_ + 1);
        break;
    }
  }
}

bool RecordReader::skipRestOfLine() {
  if (!open_) throw RunError(error::kNotOpenForInput);
  bool dropped = false;
  char rest[kMaxRecordLength];
  while (lineGoesOn_) {
    // The rest of the line, a record at a time, decoded past the record area.
    std::size_t stored = 0;
    LineDecoder::Outcome outcome;
    while ((outcome = decoder_.decode(buffer_.get(), position_, filled_, dataEnded_, rest,
                                      stored)) == LineDecoder::Outcome::kNeedsMore) {
      fill(filled_ - position_ + 1);
    }
    dropped =
        dropped || std::string_view(rest, stored).find_first_not_of(' ') != std::string_view::npos;
    lineGoesOn_ = outcome == LineDecoder::Outcome::kLineGoesOn;
  }
  return dropped;
}

bool RecordReader::fill(std::size_t count) {
  if (filled_ - position_ >= count) return true;
  if (dataEnded_) return false;
  std::memmove(buffer_.get(), buffer_.get() + position_, filled_ - position_);
  filled_ -= position_;
  position_ = 0;
  decoder_.forgetSearch();
  try {
    while (filled_ < count) {
      const std::size_t got = file_->read({buffer_.get() + filled_, bufferSize_ - filled_});
      if (got == 0) {
        dataEnded_ = true;
        break;
      }
      filled_ += got;
    }
  } catch (RunError& failure) {
    fail(failure, "cannot read");
  }
  // What the file starts with is seen in its first fill; a first line longer
  // than the buffer tells nothing.
  if (firstFillPending_) {
    firstFillPending_ = false;
    const std::string_view start(buffer_.get(), filled_);
    startsWithByteOrderMark_ = start.starts_with("\xEF\xBB\xBF");
  }
  return filled_ >= count;
}

}  // namespace torva
