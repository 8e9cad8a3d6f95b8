#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"
#include "base/fixed_text.h"
#include "base/line_io.h"
#include "port/file_system.h"
#include "record/file_guard.h"
#include "record/line_decoder.h"

namespace torva {

using FileStatus = FixedText<2>;

// A part of a file: its bytes from `begin` up to `end`, or to the file's end.
struct FilePart {
  std::uint64_t begin = 0;
  std::optional<std::uint64_t> end;
};

// A text file read as a sequence of fixed-length records, one per line,
// through a block buffer: the reading side of a record file.
//
// readNext() fills the record area with the next line, padded with spaces,
// and sets the status to "00" (a line), "04" (a line ended by a NUL that was
// the file's last byte) or "10" (end of file). Every other outcome, a read
// after the end included, raises RunError with its number, what was being
// done ("cannot read", "read past the end of") and the system's reason;
// which file that was, and its path, is for the code that opened it to add
// (FileLabel), here and on the readers of its parts alike. Callers only ever
// look at the first status character. The file is locked for reading while
// open: others may read it but not write it.
class RecordReader : public RecordSource {
 public:
  static constexpr std::size_t kDefaultBufferSize = 128 * 1024;
  static constexpr std::size_t kMinBufferSize = 2 * (kMaxRecordLength + 1);

  // Binds the record area of `recordLength` characters (at most kMaxRecordLength). Files
  // are opened in `files`, and opens are checked with `guard`, when there is
  // one. The block buffer is `bufferSize` bytes, at least kMinBufferSize.
  RecordReader(FileSystem& files, std::size_t recordLength, FileGuard* guard = nullptr,
               std::size_t bufferSize = kDefaultBufferSize);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens the existing file at `path`. A cut path is refused with 004 before
  // anything is opened.
  void openInput(const FilePath& path);
  // The open file, when it is a regular file, cut into at most `most` parts
  // of at least `smallest` bytes, in file order. Each part but the first
  // begins right after a line end, where reading starts afresh, so that the
  // parts read one after the other give exactly the records of one read from
  // start to end. A file too small to cut, or not a regular file, is one
  // part. A long log is read in parts side by side.
  std::vector<FilePart> parts(std::uint64_t most, std::uint64_t smallest) const;
  // The same for `range` of the file, which begins at a line start: its
  // parts begin at range.begin and end at range.end.
  std::vector<FilePart> parts(std::uint64_t most, std::uint64_t smallest,
                              const FilePart& range) const;
  // The open file cut as parts() cuts it, each part after the first
  // beginning right after the first line end at or after one of `targets`
  // (offsets in increasing order); a target that would give an empty part
  // cuts nothing.
  std::vector<FilePart> partsAfter(std::span<const std::uint64_t> targets) const;
  // The smallest part the build cuts a log into: 256 KiB, a few bytes in the
  // fuzz build, so that short inputs are cut as well.
  static std::uint64_t smallestPart();
  // Opens this reader on `part` of the file `whole` has open, as if it were a
  // file of its own; `whole` must stay open meanwhile. Its failures are
  // those of `whole`'s file, which its opener labels, on whichever thread
  // they are raised.
  void openPart(const RecordReader& whole, const FilePart& part);
  // Opens this reader on `head` followed by the whole of the file `rest` has
  // open, as one file whose offsets are those of the joined bytes: the
  // unfinished last line of a rotated log read with the start of the log
  // that took its rest. `rest` must stay open meanwhile.
  void openJoined(std::string head, const RecordReader& rest);
  // Reading stops at byte `end` of the file, as if it ended there: the end
  // of the first part, when the file itself reads it.
  void limitReading(std::uint64_t end) { file_->limitReading(end); }
  // Exchanges the block buffers of this reader and `other`, neither of which
  // may hold bytes still to be read: each is closed or has reached its end.
  // A reader that has read its part lends its buffer to one that reads the
  // next.
  void exchangeBuffers(RecordReader& other);

  // Reads the next record into the record area and returns it.
  std::string_view readNext() override;
  bool atEnd() const override { return status_[0] == '1'; }
  // Whether the last record filled up before its line ended: the next
  // record holds the rest of the line.
  bool lineGoesOn() const { return lineGoesOn_; }
  // Skips the rest of the line of the last record, when that line goes on,
  // up to and including its line end: the next read starts on the next line.
  // True when what was skipped held a character other than a space. The
  // status stays that of the last record, also when the file ends meanwhile.
  bool skipRestOfLine() override;

  // Reads every record up to the end of the file, handing each to
  // visit(line): the characters readNext() would store, without the padding,
  // valid during the call. Afterwards the status is "10". Ordinary lines are
  // taken in one loop straight from the buffer. Defined in
  // record/read_each_line.h. Given marks (`kMarks`), a record with tabs
  // whose first byte is none of them may be handed as an empty one
  // (lineGoesOn() as ever), for a visit that counts only records marked so,
  // and a line none of whose records can start so may be passed over:
  // passLines(n) tells of n such lines, each of which would have come as one
  // empty record that does not go on. Without passLines, visit gets those
  // empty records.
  template <char... kMarks, class Visit, class PassLines>
  void readEachLine(Visit&& visit, PassLines&& passLines);
  template <char... kMarks, class Visit>
  void readEachLine(Visit&& visit);

  void close();

  bool isOpen() const { return open_; }
  // Where the reader opens its files, for the readers of its parts.
  FileSystem& files() const { return files_; }
  std::size_t recordLength() const { return decoder_.recordLength(); }
  std::string_view recordView() const { return {record_, decoder_.recordLength()}; }
  const FileStatus& status() const { return status_; }
  // Whether the end was reported at a Ctrl-Z, which ends the data, rather
  // than at the end of the file.
  bool endedAtCtrlZ() const { return endedAtCtrlZ_; }
  // Whether the file starts with the bytes of a UTF-8 byte-order mark, which
  // the reading rules take as data.
  bool startsWithByteOrderMark() const { return startsWithByteOrderMark_; }
  // What the open file is: a regular file, a FIFO, a device.
  FileKind kind() const { return file_ ? file_->kind() : FileKind::kMissing; }
  // Which file is open.
  std::optional<FileIdentity> identity() const { return file_ ? file_->identity() : std::nullopt; }
  // The size of the open file when it is a regular file, else 0.
  std::uint64_t regularSize() const { return file_ ? file_->regularSize() : 0; }
  // Reads up to `size` bytes at `offset` of the open file, leaving the
  // reading position alone. A failure says what was being done, as one of
  // readNext() does.
  std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const;

 private:
  // The one way a record is read: an ordinary line where it lies in the
  // buffer, anything else decoded into the record area. The view holds until
  // the next operation on the file.
  std::string_view readLine();
  // Makes at least `count` unread bytes available; false when the file ends
  // before.
  bool fill(std::size_t count);
  std::string_view deliver(std::size_t stored, const FileStatus& status);
  void startReading();
  [[noreturn]] void fail(RunError& failure, std::string_view doing) const;
  std::vector<FilePart> cutAfter(std::span<const std::uint64_t> targets,
                                 const FilePart& range) const;
  // The first line start after the line end at or after `target`, read
  // through `window`.
  std::optional<std::uint64_t> lineStartAfter(std::uint64_t target, std::span<char> window) const;

  LineDecoder decoder_;
  FileGuard* guard_;
  char record_[kMaxRecordLength];
  FileStatus status_{"00"};
  bool open_ = false;
  bool endedAtCtrlZ_ = false;
  bool firstFillPending_ = false;  // opened from its start, not yet read
  bool lineGoesOn_ = false;
  bool startsWithByteOrderMark_ = false;

  FileSystem& files_;
  // The file last opened, kept after its close for what it was.
  std::unique_ptr<OpenFile> file_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // the next unread byte
  std::size_t filled_ = 0;    // the bytes of the buffer holding data
  bool dataEnded_ = false;    // the system reported the end of the file
};

}  // namespace torva
