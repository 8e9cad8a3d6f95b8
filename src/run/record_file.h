#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "run/fixed_text.h"
#include "run/system_file.h"

namespace torva {

inline constexpr std::size_t kNameWidth = 35;
inline constexpr std::size_t kMaxRecordLength = 135;

using FileStatus = FixedText<2>;
using FileName = FixedText<kNameWidth>;

// A DOS text file handled as a sequence of fixed-length records, one per line.
//
// readNext() fills the record area with the next line, padded with spaces, and
// sets the status to "00" (a line), "04" (a line ended by a NUL that was the
// file's last byte) or "10" (end of file). write() writes the record area as
// one line: trailing spaces dropped, bytes below ESC escaped with a NUL, CR LF
// added. Every other outcome, a read after the end included, raises RunError;
// callers only ever look at the first status character.
//
// The path is the part of the name field before its first space or NUL, read
// only when a file is opened. Files are locked while open: shared for input,
// exclusive for output.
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
  // other one holds, unless both are for input.
  void pairWith(RecordFile& other);

  void openInput();
  void openOutput();
  void readNext();
  void write();
  void close();

  std::size_t recordLength() const { return recordLength_; }
  std::span<char> record() { return {record_, recordLength_}; }
  std::string_view recordView() const { return {record_, recordLength_}; }
  FileName& name() { return name_; }
  const FileName& name() const { return name_; }
  OpenMode openMode() const { return openMode_; }
  const FileStatus& status() const { return status_; }
  bool atEnd() const { return status_[0] == '1'; }

  // The path that the name field gives, as an open would use it.
  static std::string pathOf(const FileName& name);

 private:
  void refuseIfHeldByPeer(const std::string& path, OpenMode mode) const;
  void deliver(std::size_t stored, const char* status);
  bool ensureAvailable(std::size_t count);
  bool readFast();
  void readSlow();
  int peekByte();
  void flushOutput();

  std::size_t recordLength_;
  char record_[kMaxRecordLength];
  FileName name_;
  OpenMode openMode_ = OpenMode::kClosed;
  FileStatus status_{"00"};
  bool endReported_ = false;
  std::size_t fastStored_ = 0;  // plain bytes readFast() stored before handing over

  RecordFile* peer_ = nullptr;
  std::string openPath_;
  SystemFile file_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // next unread byte (input) or first free byte (output)
  std::size_t filled_ = 0;    // bytes of the buffer holding data (input)
  bool dataEnded_ = false;    // the system reported the end of the file
};

}  // namespace torva
