#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/control_bytes.h"
#include "base/fixed_text.h"
#include "base/run_error.h"
#include "port/system_file.h"
#include "record/file_path.h"

namespace torva {

inline constexpr std::size_t kMaxRecordLength = 135;

using FileStatus = FixedText<2>;

// A DOS text file handled as a sequence of fixed-length records, one per line.
//
// readNext() fills the record area with the next line, padded with spaces, and
// sets the status to "00" (a line), "04" (a line ended by a NUL that was the
// file's last byte) or "10" (end of file). write() writes the record area as
// one line: trailing spaces dropped, bytes below ESC escaped with a NUL, CR LF
// added. Every other outcome, a read after the end included, raises RunError;
// callers only ever look at the first status character.
//
// Each open names its path and what the file is to the sysop ("the tosser
// log"), which every error raised while it is open carries. Files are locked
// while open: shared for input, exclusive for output.
class RecordFile {
 public:
  enum class OpenMode { kClosed, kInput, kOutput };

  static constexpr std::size_t kDefaultBufferSize = 128 * 1024;
  static constexpr std::size_t kMinBufferSize = 2 * (kMaxRecordLength + 1);

  // Binds the record area of `recordLength` characters (at most 135). The
  // block buffer is `bufferSize` bytes, at least kMinBufferSize.
  explicit RecordFile(std::size_t recordLength, std::size_t bufferSize = kDefaultBufferSize);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // The other record file of the program: an open never takes a file that the
  // other one holds, unless both are for input, and an output open never takes
  // a file that either of them has read in this run, by any name (141).
  void pairWith(RecordFile& other);

  // A cut path is refused with 004 before anything is opened.
  void openInput(const FilePath& path, std::string_view subject);
  void openOutput(const FilePath& path, std::string_view subject);
  // Raises what openOutput() would raise for `path` when the cause can be
  // seen beforehand (a cut path, an input, a missing or unwritable
  // directory), without creating or changing anything.
  void probeOutput(const FilePath& path, std::string_view subject);
  // Opens this file for input on the bytes [begin, end) of the file `whole`
  // has open for input, as if they were a file of their own; `whole` must stay
  // open meanwhile. A long log is read in such parts side by side.
  void openInputPart(const RecordFile& whole, std::uint64_t begin, std::uint64_t end);
  // Reading stops at byte `end` of the file, as if it ended there.
  void limitReading(std::uint64_t end) { file_.limitReading(end); }
  void readNext();

  // Reads every record up to the end of the file, handing each to
  // visit(line): the characters readNext() would store, without the padding,
  // valid during the call. Afterwards the status is "10".
  // Ordinary lines are taken in one tight loop, without a call per line.
  template <class Visit>
  void readEachLine(Visit&& visit);

  void write();
  void close();

  std::size_t recordLength() const { return recordLength_; }
  std::span<char> record() { return {record_, recordLength_}; }
  std::string_view recordView() const { return {record_, recordLength_}; }
  // The path of the open file, as it was opened.
  const std::string& path() const { return openPath_; }
  OpenMode openMode() const { return openMode_; }
  const FileStatus& status() const { return status_; }
  bool atEnd() const { return status_[0] == '1'; }
  // Whether the end was reported at a Ctrl-Z, which ends the data, rather
  // than at the end of the file.
  bool endedAtCtrlZ() const { return endedAtCtrlZ_; }
  // Whether the first line end that reading met in the file (since it was
  // opened from its start) was an LF alone: a file saved with Unix line ends,
  // which the reading rules take as one long line.
  bool firstLineEndsWithLfAlone() const { return firstLineEnd_ == LineEnd::kLfAlone; }
  // Whether the file read since it was opened starts with the bytes of a
  // UTF-8 byte-order mark, which the reading rules take as data.
  bool startsWithByteOrderMark() const { return startsWithByteOrderMark_; }
  // The size of the open input file when it is a regular file, else 0.
  std::uint64_t regularSize() const { return file_.regularSize(); }
  // Reads up to `size` bytes at `offset` of the open file, leaving the
  // reading position alone.
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    return file_.readAt(offset, buffer, size);
  }

 private:
  // A file opened for input in this run, which no output open may take.
  struct ReadInput {
    std::string path;
    FileIdentity identity;
    std::string subject;
  };
  enum class LineEnd { kNotYetSeen, kCr, kLfAlone, kNotLooked };

  // Reads the next record as readNext() does, but hands back the characters
  // it stored (the record without its padding) instead of filling the record
  // area: an ordinary line straight from the block buffer. The view holds
  // until the next operation on the file.
  std::string_view readNextLine();
  void startInput();
  void refuseIfHeldByPeer(const std::string& path, OpenMode mode) const;
  void refuseInputsRead(const std::string& path) const;
  // Starts an open: refuses a cut path and notes what the file is.
  const std::string& beginOpen(const FilePath& path, std::string_view subject);
  // Completes `failure` with what this file is and its path.
  void describe(RunError& failure, std::string_view doing) const;
  void noteFirstLineEnd();
  std::string_view deliver(std::size_t stored, const FileStatus& status);
  bool ensureAvailable(std::size_t count);
  // The control bytes of the buffer are found 64 at a time; the last window
  // may reach this far past the data.
  static constexpr std::size_t kScanWindow = 64;
  static constexpr FileStatus kSuccess{"00"};

  // Where the search for bytes below ESC stands: `bits` marks them among the
  // 64 bytes from `base`, and none lies between `position` and `base`.
  struct LineScan {
    const char* buffer;
    std::size_t position;
    std::size_t base;
    std::uint64_t bits;
  };
  // An ordinary line is taken only when more than this many bytes from the
  // reading position are in the buffer: its record, the byte after it and
  // every window the search may look at.
  std::size_t lineReach() const { return recordLength_ + 2 * kScanWindow; }
  LineScan startScan() const;
  void endScan(const LineScan& scan);
  // Takes the ordinary line at scan.position: plain bytes up to their CR, or
  // a full record of plain bytes. Otherwise leaves the position and sets
  // `plain` to the count of plain bytes before the byte that needs the rules.
  static bool takeOrdinaryLine(LineScan& scan, std::size_t length, std::string_view& line,
                               std::size_t& plain);
  bool readFast(std::string_view& line, std::size_t& stored);
  std::string_view readSlow(std::size_t stored);
  int peekByte();
  void skipLineEnd();
  void flushOutput();

  std::size_t recordLength_;
  char record_[kMaxRecordLength];
  OpenMode openMode_ = OpenMode::kClosed;
  FileStatus status_{"00"};
  bool endedAtCtrlZ_ = false;

  LineEnd firstLineEnd_ = LineEnd::kNotLooked;
  bool startsWithByteOrderMark_ = false;

  RecordFile* peer_ = nullptr;
  std::string openPath_;
  std::string subject_;
  std::vector<ReadInput> inputsRead_;
  SystemFile file_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // next unread byte (input) or first free byte (output)
  std::size_t filled_ = 0;    // bytes of the buffer holding data (input)
  bool dataEnded_ = false;    // the system reported the end of the file
  // The bytes below ESC in the 64 bytes from scanBase_, one bit each.
  std::size_t scanBase_ = 0;
  std::uint64_t controlBits_ = 0;
  bool scanValid_ = false;
};

inline RecordFile::LineScan RecordFile::startScan() const {
  const char* buffer = buffer_.get();
  if (scanValid_) return {buffer, position_, scanBase_, controlBits_};
  return {buffer, position_, position_, controlBitsOf(buffer + position_)};
}

inline void RecordFile::endScan(const LineScan& scan) {
  position_ = scan.position;
  scanBase_ = scan.base;
  controlBits_ = scan.bits;
  scanValid_ = true;
}

inline bool RecordFile::takeOrdinaryLine(LineScan& scan, std::size_t length, std::string_view& line,
                                         std::size_t& plain) {
  if (scan.position >= scan.base + kScanWindow) {
    scan.base = scan.position;
    scan.bits = controlBitsOf(scan.buffer + scan.base);
  }
  // The next byte below ESC, or a place past the record when there is none
  // within it.
  std::size_t control;
  for (;;) {
    const std::size_t skip = scan.position > scan.base ? scan.position - scan.base : 0;
    const std::uint64_t ahead = scan.bits >> skip << skip;
    if (ahead != 0) {
      control = scan.base + static_cast<std::size_t>(std::countr_zero(ahead)) - scan.position;
      break;
    }
    scan.base += kScanWindow;
    scan.bits = controlBitsOf(scan.buffer + scan.base);
    if (scan.base > scan.position + length) {
      control = scan.base - scan.position;
      break;
    }
  }
  const char* bytes = scan.buffer + scan.position;
  if (control < length && bytes[control] != '\r') {
    plain = control;
    return false;
  }
  const std::size_t taken = control < length ? control : length;
  scan.position += taken;
  // A record that filled up exactly before its line end still owns that CR;
  // the LF after a CR would be skipped by the next read anyway.
  if (control == taken && bytes[taken] == '\r') {
    ++scan.position;
    if (scan.buffer[scan.position] == '\n') ++scan.position;
  }
  line = {bytes, taken};
  return true;
}

template <class Visit>
void RecordFile::readEachLine(Visit&& visit) {
  for (;;) {
    if (openMode_ == OpenMode::kInput && !atEnd() && filled_ - position_ > lineReach()) {
      // Ordinary lines in one loop over the buffer.
      const std::size_t end = filled_ - lineReach();
      LineScan scan = startScan();
      status_ = kSuccess;
      std::string_view line;
      std::size_t plain = 0;
      while (scan.position < end && takeOrdinaryLine(scan, recordLength_, line, plain)) visit(line);
      endScan(scan);
    }
    // Everything else, one line at a time.
    const std::string_view line = readNextLine();
    if (atEnd()) return;
    visit(line);
  }
}

}  // namespace torva
