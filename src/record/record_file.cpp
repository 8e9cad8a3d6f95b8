#include "record/record_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/control_bytes.h"
#include "base/run_error.h"

namespace torva {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kTab = '\t';
constexpr char kCtrlZ = '\x1a';
constexpr char kNul = '\0';
constexpr std::size_t kTabStop = 8;

constexpr FileStatus kNulAtEnd{"04"};
constexpr FileStatus kEndOfFile{"10"};

}  // namespace

RecordFile::RecordFile(std::size_t recordLength, std::size_t bufferSize)
    : recordLength_(std::min(recordLength, kMaxRecordLength)),
      bufferSize_(std::max(bufferSize, kMinBufferSize)),
      buffer_(new char[bufferSize_ + kScanWindow]()) {
  static_assert(kMinBufferSize > kMaxRecordLength + 2 * kScanWindow,
                "the buffer holds the reach of the longest ordinary line");
  std::memset(record_, ' ', sizeof record_);
}

RecordFile::~RecordFile() = default;

void RecordFile::pairWith(RecordFile& other) {
  peer_ = &other;
  other.peer_ = this;
}

std::string RecordFile::pathOf(const FileName& name) {
  const std::string_view text = name.view();
  return std::string(text.substr(0, text.find_first_of(std::string_view(" \0", 2))));
}

void RecordFile::refuseIfHeldByPeer(const std::string& path, OpenMode mode) const {
  if (peer_ == nullptr || peer_->openMode_ == OpenMode::kClosed) return;
  if (mode == OpenMode::kInput && peer_->openMode_ == OpenMode::kInput) return;
  if (path == peer_->openPath_) throw RunError(error::kAlreadyOpen);
  // The same file under another name (./log.txt, a hard link) must not be
  // cut either; this is checked before anything is created.
  FileIdentity identity;
  if (SystemFile::identityOf(path, identity) && identity == peer_->file_.identity()) {
    throw RunError(error::kAlreadyOpen);
  }
}

void RecordFile::openInput() {
  if (openMode_ != OpenMode::kClosed) throw RunError(error::kAlreadyOpen);
  std::string path = pathOf(name_);
  refuseIfHeldByPeer(path, OpenMode::kInput);
  file_.openInput(path);
  openPath_ = std::move(path);
  startInput();
}

void RecordFile::openInputPart(const RecordFile& whole, std::uint64_t begin, std::uint64_t end) {
  if (openMode_ != OpenMode::kClosed) throw RunError(error::kAlreadyOpen);
  if (whole.openMode_ != OpenMode::kInput) throw RunError(error::kNotOpenForInput);
  file_.openPart(whole.file_, begin, end);
  openPath_ = whole.openPath_;
  startInput();
}

void RecordFile::startInput() {
  openMode_ = OpenMode::kInput;
  position_ = filled_ = 0;
  scanValid_ = false;
  dataEnded_ = false;
  endedAtCtrlZ_ = false;
  status_ = kSuccess;
}

void RecordFile::openOutput() {
  if (openMode_ != OpenMode::kClosed) throw RunError(error::kAlreadyOpen);
  std::string path = pathOf(name_);
  refuseIfHeldByPeer(path, OpenMode::kOutput);
  file_.openOutput(path);
  openPath_ = std::move(path);
  openMode_ = OpenMode::kOutput;
  position_ = filled_ = 0;
  status_ = kSuccess;
}

void RecordFile::close() {
  if (openMode_ == OpenMode::kClosed) throw RunError(error::kNotOpen);
  const OpenMode mode = openMode_;
  openMode_ = OpenMode::kClosed;
  openPath_.clear();
  if (mode == OpenMode::kOutput) {
    try {
      flushOutput();
    } catch (...) {
      position_ = 0;
      file_.abandon();
      throw;
    }
  }
  file_.close();
  status_ = kSuccess;
}

std::string_view RecordFile::deliver(std::size_t stored, const FileStatus& status) {
  std::memset(record_ + stored, ' ', recordLength_ - stored);
  status_ = status;
  return {record_, stored};
}

std::string_view RecordFile::readNextLine() {
  if (openMode_ != OpenMode::kInput) throw RunError(error::kNotOpenForInput);
  if (atEnd()) throw RunError(error::kReadAfterEnd);
  std::string_view line;
  std::size_t stored = 0;
  if (!readFast(line, stored)) line = readSlow(stored);
  return line;
}

void RecordFile::readNext() {
  const std::string_view line = readNextLine();
  if (line.data() != record_) {
    std::memcpy(record_, line.data(), line.size());
    std::memset(record_ + line.size(), ' ', recordLength_ - line.size());
  }
}

bool RecordFile::ensureAvailable(std::size_t count) {
  if (filled_ - position_ >= count) return true;
  if (dataEnded_) return false;
  std::memmove(buffer_.get(), buffer_.get() + position_, filled_ - position_);
  filled_ -= position_;
  position_ = 0;
  scanValid_ = false;
  while (filled_ < count) {
    const std::size_t got = file_.read(buffer_.get() + filled_, bufferSize_ - filled_);
    if (got == 0) {
      dataEnded_ = true;
      return false;
    }
    filled_ += got;
  }
  return true;
}

// An ordinary line is handed out where it lies in the buffer; anything else
// is left to readSlow(), which continues from the `stored` plain bytes put in
// the record here.
bool RecordFile::readFast(std::string_view& line, std::size_t& stored) {
  if (!ensureAvailable(lineReach() + 1)) return false;
  LineScan scan = startScan();
  std::size_t plain = 0;
  const bool taken = takeOrdinaryLine(scan, recordLength_, line, plain);
  endScan(scan);
  if (taken) {
    status_ = kSuccess;
    return true;
  }
  std::memcpy(record_, buffer_.get() + position_, plain);
  position_ += plain;
  stored = plain;
  return false;
}

// Steps over the CR at the reading position and the LF after it, if that is
// in the buffer: the next read would skip the LF anyway, and starting it on
// the line's first byte keeps it on the fast path.
void RecordFile::skipLineEnd() {
  ++position_;
  if (position_ < filled_ && buffer_[position_] == kLf) ++position_;
}

int RecordFile::peekByte() {
  if (!ensureAvailable(1)) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

std::string_view RecordFile::readSlow(std::size_t stored) {
  const std::size_t length = recordLength_;
  for (;;) {
    if (stored == length) {
      if (peekByte() == kCr) skipLineEnd();
      return deliver(stored, kSuccess);
    }
    const int byte = peekByte();
    if (byte < 0) return deliver(stored, stored > 0 ? kSuccess : kEndOfFile);
    switch (static_cast<char>(byte)) {
      case kCr:
        skipLineEnd();
        return deliver(stored, kSuccess);
      case kLf:
        ++position_;
        break;
      case kTab: {
        ++position_;
        const std::size_t stop = std::min((stored / kTabStop + 1) * kTabStop, length);
        std::memset(record_ + stored, ' ', stop - stored);
        stored = stop;
        // A tab that fills the record completes it; the byte after the tab
        // starts the next read, even when it is a CR.
        if (stored == length) return deliver(stored, kSuccess);
        break;
      }
      case kCtrlZ:
        // The end of the data; left in place so that every later read meets it.
        endedAtCtrlZ_ = stored == 0;
        return deliver(stored, stored > 0 ? kSuccess : kEndOfFile);
      case kNul: {
        ++position_;
        const int escaped = peekByte();
        if (escaped < 0) return deliver(stored, kNulAtEnd);
        record_[stored++] = static_cast<char>(escaped);
        ++position_;
        break;
      }
      default:
        record_[stored++] = static_cast<char>(byte);
        ++position_;
        break;
    }
  }
}

void RecordFile::write() {
  if (openMode_ != OpenMode::kOutput) throw RunError(error::kNotOpenForOutput);
  std::size_t size = recordLength_;
  while (size > 0 && record_[size - 1] == ' ') --size;
  if (position_ + 2 * size + 2 > bufferSize_) flushOutput();
  char* out = buffer_.get() + position_;
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(record_[i]) < kFirstPlainByte) *out++ = kNul;
    *out++ = record_[i];
  }
  *out++ = kCr;
  *out++ = kLf;
  position_ = static_cast<std::size_t>(out - buffer_.get());
  status_ = kSuccess;
}

void RecordFile::flushOutput() {
  const std::size_t size = position_;
  position_ = 0;
  file_.writeAll(buffer_.get(), size);
}

}  // namespace torva
