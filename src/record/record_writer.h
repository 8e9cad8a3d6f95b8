#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_path.h"
#include "base/line_io.h"
#include "port/file_system.h"
#include "record/file_guard.h"

namespace torva {

// A DOS text file written as a sequence of fixed-length records, one per line,
// through a block buffer: the writing side of a record file. writeLine() pads
// a line to its record and writes it by the writing rules (encode()). The file
// is held for this program alone while it is open. Every failure raises
// RunError with its number, what was being done ("cannot create", "the disk
// is full writing") and the system's reason; which file that was, and its
// path, is for the code that opened it to add (FileLabel).
class RecordWriter : public LineSink {
 public:
  static constexpr std::size_t kBufferSize = 128 * 1024;

  // Records of `recordLength` characters in files of `files`; opens are
  // checked with `guard`, when there is one.
  RecordWriter(FileSystem& files, std::size_t recordLength, FileGuard* guard = nullptr);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Creates the file at `path` or replaces it by an empty one. A cut path is
  // refused with 004 before anything is created.
  void openOutput(const FilePath& path);
  // Raises what openOutput() would raise for `path` when the cause can be
  // seen beforehand (a cut path, an input, a missing or unwritable
  // directory), without creating or changing anything.
  void probeOutput(const FilePath& path);

  // Writes `bytes` (cut to the record length) padded with spaces as one
  // record.
  void writeLine(std::string_view bytes) override;
  // Writes what is buffered and closes the file, which then holds exactly
  // the records written.
  void close();

  bool isOpen() const { return open_; }
  std::size_t recordLength() const { return recordLength_; }
  // What the file last opened is: a regular file, a FIFO, a device.
  FileKind kind() const { return file_ ? file_->kind() : FileKind::kMissing; }

  // The bytes one record of `recordLength` becomes in the file, holding
  // `line` padded with spaces: trailing spaces dropped, every byte below ESC
  // after a NUL (so that reading gives it back), then CR LF. Writes them to
  // `out`, which has room for 2 * recordLength + 2 bytes, and returns how
  // many.
  static std::size_t encode(std::string_view line, std::size_t recordLength, char* out);

 private:
  // Makes the checks every output open makes before it calls `makeFile`: a
  // path that can be opened, and not onto a file the guard keeps.
  template <class Create>
  void create(const FilePath& path, Create&& makeFile);
  void flush();
  [[noreturn]] void fail(RunError& failure, std::string_view doing) const;

  std::size_t recordLength_;
  FileGuard* guard_;
  bool open_ = false;
  FileSystem& files_;
  // The file last opened, kept after its close for what it was.
  std::unique_ptr<OpenFile> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace torva
