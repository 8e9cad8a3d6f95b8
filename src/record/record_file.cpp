/*
 * Turns a file's bytes into records of at most recordLength_ columns and records back into lines,
 * through one buffer that serves either direction. Reading goes from readNextLine() to readFast(),
 * which hands out a line where it lies in the buffer, and on to readSlow(), which applies the
 * rules byte by byte; both refill through ensureAvailable(). Writing collects lines in the buffer
 * until it runs short of room or close() flushes it. openMode_ decides which calls are allowed,
 * and position_ is the reading place for input but the fill level for output. Opens also consult
 * the paired file, so that an output cannot overwrite an input.
 */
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

// A record length that is too large is cut to the maximum and a buffer that is too small is raised
// to the minimum, without an error. The extra kScanWindow bytes lie past what ensureAvailable()
// fills, so a window begun near the end of the data stays inside the allocation.
RecordFile::RecordFile(std::size_t recordLength, std::size_t bufferSize)
    : recordLength_(std::min(recordLength, kMaxRecordLength)),
      bufferSize_(std::max(bufferSize, kMinBufferSize)),
      buffer_(new char[bufferSize_ + kScanWindow]()) {
  static_assert(kMinBufferSize > kMaxRecordLength + 2 * kScanWindow,
                "the buffer holds the reach of the longest ordinary line");
  std::memset(record_, ' ', sizeof record_);
}

RecordFile::~RecordFile() = default;

// Both sides keep plain pointers that nothing here resets, so neither file may be opened after the
// other is destroyed.
void RecordFile::pairWith(RecordFile& other) {
  peer_ = &other;
  other.peer_ = this;
}

void RecordFile::describe(RunError& failure, std::string_view doing) const {
  // A file known by its fixed name (echo.lst) needs no path besides.
  failure.about(std::string(doing) + " " + subject_, openPath_ == subject_ ? "" : openPath_);
}

const std::string& RecordFile::beginOpen(const FilePath& path, std::string_view subject) {
  if (openMode_ != OpenMode::kClosed) throw RunError(error::kAlreadyOpen);
  // Subject and path are stored before the checks below, because the callers' handlers name the
  // file from them through describe().
  subject_ = subject;
  openPath_ = path.text;
  firstLineEnd_ = LineEnd::kNotLooked;
  startsWithByteOrderMark_ = false;
  // A cut path is refused rather than tried, since the shortened text could name a different file.
  if (path.cut) {
    throw RunError(error::kIllegalName)
        .because("the path runs past column 35 of " + path.origin)
        .hinting(
            "a path is at most 35 characters; a shorter name (a link, or a directory "
            "nearer the root) reaches the file");
  }
  if (path.text.empty() && !path.origin.empty()) {
    throw RunError(error::kIllegalName).because(path.origin + " gives no path");
  }
  return openPath_;
}

// Two inputs may share a file; any pairing with an output is refused.
void RecordFile::refuseIfHeldByPeer(const std::string& path, OpenMode mode) const {
  if (peer_ == nullptr || peer_->openMode_ == OpenMode::kClosed) return;
  if (mode == OpenMode::kInput && peer_->openMode_ == OpenMode::kInput) return;
  const auto refuse = [&] {
    return RunError(error::kAlreadyOpen).because("it is " + peer_->subject_ + ", open meanwhile");
  };
  if (path == peer_->openPath_) throw refuse();
  // The same file under another name (./log.txt, a hard link) must not be
  // cut either; this is checked before anything is created.
  FileIdentity identity;
  // Without an identity for the path, the comparison of names above is the only test.
  if (SystemFile::identityOf(path, identity) && identity == peer_->file_.identity()) {
    throw refuse();
  }
}

// A bulletin never replaces a file the run reads, whatever name it is given:
// the inputs are compared by path and by identity, open or not.
void RecordFile::refuseInputsRead(const std::string& path) const {
  FileIdentity identity;
  // The identity counts only when the lookup succeeded; otherwise names alone are compared.
  const bool exists = SystemFile::identityOf(path, identity);
  // close() leaves inputsRead_ as it is, so a file read and closed earlier is still protected. The
  // cast gives both list elements one type, and an unpaired file has a null peer.
  for (const RecordFile* file : {this, static_cast<const RecordFile*>(peer_)}) {
    if (file == nullptr) continue;
    for (const ReadInput& input : file->inputsRead_) {
      if (input.path == path || (exists && identity == input.identity)) {
        throw RunError(error::kAlreadyOpen)
            .because("it names " + input.subject + " (" + input.path +
                     "), which TORVA reads and never writes");
      }
    }
  }
}

void RecordFile::openInput(const FilePath& path, std::string_view subject) {
  try {
    const std::string& text = beginOpen(path, subject);
    refuseIfHeldByPeer(text, OpenMode::kInput);
    file_.openInput(text);
  } catch (RunError& failure) {
    // describe() reads openPath_, so the path is cleared only afterwards.
    describe(failure, "cannot open");
    openPath_.clear();
    throw;
  }
  inputsRead_.push_back({openPath_, file_.identity(), subject_});
  startInput();
  // Set after startInput() so that the first fill of the buffer, and only that one, looks for the
  // line end.
  firstLineEnd_ = LineEnd::kNotYetSeen;
}

// Reads the bytes from `begin` to `end` of a file that must itself be open for input. No peer
// check is made and no input is recorded here.
void RecordFile::openInputPart(const RecordFile& whole, std::uint64_t begin, std::uint64_t end) {
  if (openMode_ != OpenMode::kClosed) throw RunError(error::kAlreadyOpen);
  if (whole.openMode_ != OpenMode::kInput) throw RunError(error::kNotOpenForInput);
  subject_ = whole.subject_;
  openPath_ = whole.openPath_;
  try {
    file_.openPart(whole.file_, begin, end);
  } catch (RunError& failure) {
    describe(failure, "cannot open");
    throw;
  }
  startInput();
  firstLineEnd_ = LineEnd::kNotLooked;
}

// Empties the buffer, which makes the first read fetch from the file, and drops the scan and end
// marks left by an earlier file.
void RecordFile::startInput() {
  openMode_ = OpenMode::kInput;
  position_ = filled_ = 0;
  scanValid_ = false;
  dataEnded_ = false;
  endedAtCtrlZ_ = false;
  status_ = kSuccess;
}

void RecordFile::openOutput(const FilePath& path, std::string_view subject) {
  try {
    const std::string& text = beginOpen(path, subject);
    refuseIfHeldByPeer(text, OpenMode::kOutput);
    // Both refusals come before the file is opened for output, so a refused name leaves the file
    // on disk untouched.
    refuseInputsRead(text);
    file_.openOutput(text);
  } catch (RunError& failure) {
    describe(failure, "cannot create");
    openPath_.clear();
    throw;
  }
  openMode_ = OpenMode::kOutput;
  position_ = filled_ = 0;
  status_ = kSuccess;
}

// Makes the same checks as openOutput() but leaves the object closed, so that a real open can
// follow.
void RecordFile::probeOutput(const FilePath& path, std::string_view subject) {
  try {
    const std::string& text = beginOpen(path, subject);
    refuseIfHeldByPeer(text, OpenMode::kOutput);
    refuseInputsRead(text);
    SystemFile::probeOutput(text);
  } catch (RunError& failure) {
    describe(failure, "cannot create");
    openPath_.clear();
    throw;
  }
  openPath_.clear();
}

void RecordFile::close() {
  if (openMode_ == OpenMode::kClosed) throw RunError(error::kNotOpen);
  const OpenMode mode = openMode_;
  // Marked closed before anything can fail: after an error the object can be opened again, and a
  // second close() reports kNotOpen.
  openMode_ = OpenMode::kClosed;
  try {
    if (mode == OpenMode::kOutput) {
      try {
        flushOutput();
      } catch (...) {
        position_ = 0;
        // When the last flush fails, the file is abandoned and the file_.close() below is not
        // reached.
        file_.abandon();
        throw;
      }
    }
    file_.close();
  } catch (RunError& failure) {
    describe(failure, "cannot close");
    openPath_.clear();
    throw;
  }
  openPath_.clear();
  status_ = kSuccess;
}

// The record is padded with blanks to its full length, but the view covers only the stored bytes:
// with 3 stored of 80, columns 4 to 80 are blank and the view has size 3.
std::string_view RecordFile::deliver(std::size_t stored, const FileStatus& status) {
  std::memset(record_ + stored, ' ', recordLength_ - stored);
  status_ = status;
  return {record_, stored};
}

// The view points into the buffer or into record_, so it holds only until the next read. The read
// that meets the end returns an empty line with kEndOfFile; a further one throws.
std::string_view RecordFile::readNextLine() {
  if (openMode_ != OpenMode::kInput) throw RunError(error::kNotOpenForInput);
  if (atEnd()) {
    RunError failure(error::kReadAfterEnd);
    describe(failure, "read past the end of");
    throw failure;
  }
  std::string_view line;
  std::size_t stored = 0;
  if (!readFast(line, stored)) line = readSlow(stored);
  return line;
}

void RecordFile::readNext() {
  const std::string_view line = readNextLine();
  // A line already in record_ was padded by deliver(); one still in the buffer is copied and
  // padded here.
  if (line.data() != record_) {
    std::memcpy(record_, line.data(), line.size());
    std::memset(record_ + line.size(), ' ', recordLength_ - line.size());
  }
}

// Makes `count` unread bytes available, or returns false at the end of the data, where fewer may
// still remain to be read. It may move the buffer's contents, so pointers into the buffer do not
// survive it.
bool RecordFile::ensureAvailable(std::size_t count) {
  if (filled_ - position_ >= count) return true;
  if (dataEnded_) return false;
  // With position_ 5000 and filled_ 5100, the 100 unread bytes move to the front and reading
  // resumes at 0. The saved scan refers to the old places and is dropped.
  std::memmove(buffer_.get(), buffer_.get() + position_, filled_ - position_);
  filled_ -= position_;
  position_ = 0;
  scanValid_ = false;
  try {
    // One read may bring less than asked, so only a read of 0 bytes counts as the end.
    while (filled_ < count) {
      const std::size_t got = file_.read(buffer_.get() + filled_, bufferSize_ - filled_);
      if (got == 0) {
        dataEnded_ = true;
        break;
      }
      filled_ += got;
    }
  } catch (RunError& failure) {
    describe(failure, "cannot read");
    throw;
  }
  if (firstLineEnd_ == LineEnd::kNotYetSeen) noteFirstLineEnd();
  return filled_ >= count;
}

// Looks for the first line end in what the first fill brought, a byte that a
// NUL makes data passed over; a first line longer than the buffer tells
// nothing.
void RecordFile::noteFirstLineEnd() {
  // Set first, so that this runs once per open and every return without a find leaves this value.
  firstLineEnd_ = LineEnd::kNotLooked;
  const char* bytes = buffer_.get();
  startsWithByteOrderMark_ = filled_ >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
  for (std::size_t i = 0; i < filled_; ++i) {
    if (bytes[i] == kNul) {
      // Together with the loop's own step this passes the NUL and the byte after it: in NUL CR LF
      // the CR is data and the LF is what gets noted.
      ++i;
    } else if (bytes[i] == kCr) {
      firstLineEnd_ = LineEnd::kCr;
      return;
    } else if (bytes[i] == kLf) {
      firstLineEnd_ = LineEnd::kLfAlone;
      return;
    } else if (bytes[i] == kCtrlZ) {
      return;
    }
  }
}

// An ordinary line is handed out where it lies in the buffer; anything else
// is left to readSlow(), which continues from the `stored` plain bytes put in
// the record here.
bool RecordFile::readFast(std::string_view& line, std::size_t& stored) {
  // Close to the end of the data the reach is not there, and the last lines go to readSlow() with
  // nothing stored.
  if (!ensureAvailable(lineReach() + 1)) return false;
  LineScan scan = startScan();
  std::size_t plain = 0;
  const bool taken = takeOrdinaryLine(scan, recordLength_, line, plain);
  endScan(scan);
  if (taken) {
    status_ = kSuccess;
    return true;
  }
  // For AB, a tab and C with `plain` at 2, AB goes into the record and position_ stops at the tab,
  // which readSlow() then expands from column 2.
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
  // The unsigned cast keeps a byte of 0xFF apart from the -1 that means no more data.
  return static_cast<unsigned char>(buffer_[position_]);
}

std::string_view RecordFile::readSlow(std::size_t stored) {
  const std::size_t length = recordLength_;
  for (;;) {
    if (stored == length) {
      // A CR right after a full record belongs to it; left in place it would give an extra empty
      // record. With length 80, 80 plain bytes and CR LF make one record, 81 make two.
      if (peekByte() == kCr) skipLineEnd();
      return deliver(stored, kSuccess);
    }
    const int byte = peekByte();
    // Bytes not closed by a line end still make a record; the next read then finds nothing stored
    // and reports the end.
    if (byte < 0) return deliver(stored, stored > 0 ? kSuccess : kEndOfFile);
    switch (static_cast<char>(byte)) {
      case kCr:
        skipLineEnd();
        return deliver(stored, kSuccess);
      // An LF met here is dropped without ending the record: AB, LF, CD, CR gives ABCD.
      case kLf:
        ++position_;
        break;
      case kTab: {
        ++position_;
        // Goes to the next multiple of 8, even from one: 3 gives 8 and 8 gives 16. With length 12,
        // a tab at 9 is held to 12.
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
      // The byte after a NUL is stored as it is, so a CR, tab or Ctrl-Z there takes one column and
      // has no effect of its own. A NUL with nothing after it is dropped and reported through
      // kNulAtEnd.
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

// Trailing blanks are not written, so a blank record becomes a bare CR LF.
void RecordFile::write() {
  if (openMode_ != OpenMode::kOutput) throw RunError(error::kNotOpenForOutput);
  std::size_t size = recordLength_;
  while (size > 0 && record_[size - 1] == ' ') --size;
  // In the worst case each byte needs a NUL before it: 80 columns may take 162 bytes. The flush
  // resets position_, so `out` is taken after it.
  if (position_ + 2 * size + 2 > bufferSize_) flushOutput();
  char* out = buffer_.get() + position_;
  for (std::size_t i = 0; i < size; ++i) {
    // The NUL makes readSlow() take the byte back as data. The unsigned cast keeps bytes from 0x80
    // up from comparing as negative.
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
  // Reset before writing, so that bytes whose write failed are not sent again by a later flush.
  position_ = 0;
  try {
    file_.writeAll(buffer_.get(), size);
  } catch (RunError& failure) {
    describe(failure,
             failure.number() == error::kDiskFull ? "the disk is full writing" : "cannot write");
    throw;
  }
}

}  // namespace torva
