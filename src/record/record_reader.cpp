#include "record/record_reader.h"

#include <algorithm>
#include <cstring>

#include "base/run_error.h"

namespace torva {
namespace {

constexpr FileStatus kSuccess{"00"};
constexpr FileStatus kNulAtEnd{"04"};
constexpr FileStatus kEndOfFile{"10"};

}  // namespace

RecordReader::RecordReader(std::size_t recordLength, FileGuard* guard, std::size_t bufferSize)
    : decoder_(std::min(recordLength, kMaxRecordLength)),
      guard_(guard),
      bufferSize_(std::max(bufferSize, kMinBufferSize)),
      buffer_(new char[bufferSize_ + LineDecoder::kScanWindow]()) {
  static_assert(kMinBufferSize > kMaxRecordLength + 2 * LineDecoder::kScanWindow,
                "the buffer holds the reach of the longest ordinary line");
  std::memset(record_, ' ', sizeof record_);
}

void RecordReader::fail(RunError& failure, std::string_view doing) const {
  describeFileFailure(failure, doing, subject_, path_);
  throw failure;
}

void RecordReader::openInput(const FilePath& path, std::string_view subject) {
  if (open_) throw RunError(error::kAlreadyOpen);
  subject_ = subject;
  path_ = path.text;
  firstFillPending_ = false;
  firstLineEndsWithLfAlone_ = false;
  startsWithByteOrderMark_ = false;
  try {
    FileGuard::checkPath(path);
    SystemFile::Admission admit;
    if (guard_ != nullptr) {
      guard_->checkInput(path_, subject_);
      admit = [&](const std::optional<FileIdentity>& identity) {
        guard_->admitInput(identity, path_, subject_);
      };
    }
    file_.openInput(path_, admit);
  } catch (RunError& failure) {
    fail(failure, "cannot open");
  }
  if (guard_ != nullptr) guard_->openedInput(path_, file_.identity(), subject_);
  startReading();
  firstFillPending_ = true;
}

void RecordReader::openPart(const RecordReader& whole, std::uint64_t begin,
                            std::optional<std::uint64_t> end) {
  if (open_) throw RunError(error::kAlreadyOpen);
  if (!whole.open_) throw RunError(error::kNotOpenForInput);
  subject_ = whole.subject_;
  path_ = whole.path_;
  try {
    file_.openPart(whole.file_, begin, end);
  } catch (RunError& failure) {
    fail(failure, "cannot open");
  }
  startReading();
}

void RecordReader::startReading() {
  open_ = true;
  position_ = filled_ = 0;
  decoder_.forgetSearch();
  dataEnded_ = false;
  endedAtCtrlZ_ = false;
  status_ = kSuccess;
}

void RecordReader::close() {
  if (!open_) throw RunError(error::kNotOpen);
  open_ = false;
  if (guard_ != nullptr) guard_->closedInput();
  try {
    file_.close();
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
  if (fill(decoder_.reach() + 1)) {
    std::string_view line;
    if (decoder_.takeOrdinaryLine(buffer_.get(), position_, filled_ - decoder_.reach(), line)) {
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

bool RecordReader::fill(std::size_t count) {
  if (filled_ - position_ >= count) return true;
  if (dataEnded_) return false;
  std::memmove(buffer_.get(), buffer_.get() + position_, filled_ - position_);
  filled_ -= position_;
  position_ = 0;
  decoder_.forgetSearch();
  try {
    while (filled_ < count) {
      const std::size_t got = file_.read({buffer_.get() + filled_, bufferSize_ - filled_});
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
    firstLineEndsWithLfAlone_ = LineDecoder::firstLineEndIsLfAlone(start);
  }
  return filled_ >= count;
}

}  // namespace torva
