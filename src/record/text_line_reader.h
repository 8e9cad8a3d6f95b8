#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "record/record_reader.h"

namespace torva {

// The lines of a text file whole, as the logs of most tossers are read: a
// line ends at LF, CR LF or CR, and its bytes are given as they stand,
// whatever they are (the reading rules of the fixed-record files do not
// apply). A line longer than kMaxLineLength keeps its first kMaxLineLength
// bytes; the rest of it is dropped, so that memory stays small.
//
// The lines are read from the file a record reader has open, from its start
// and at offsets of their own, so that the record reader's reading position
// stays where it is; the file must stay open meanwhile. A failed read raises
// RunError as one of the record reader's own, which the file's opener
// labels.
class TextLineReader {
 public:
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // Reads `file` up to byte `limit` (or its end) through a buffer of
  // `bufferSize` bytes, more than kMaxLineLength; a failure is told of as
  // one of `file`'s own.
  TextLineReader(const RecordReader& file,
                 std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                 std::size_t bufferSize = kBufferSize);

  // Reads on from byte `start` up to byte `limit`, as a new reader would:
  // a line starts at `start`.
  void restart(std::uint64_t start, std::uint64_t limit);

  // The next line without its line end, valid until the next call; none at
  // the end of the file.
  std::optional<std::string_view> next();

  // The bytes read so far: where the next line starts.
  std::uint64_t consumed() const { return offset_ - (filled_ - position_); }

 private:
  // Keeps the unread bytes and reads more after them; false at the end.
  bool fill();
  std::string_view deliver(std::string_view line);
  // The next CR or LF at or after position_, or filled_ when the buffer
  // holds none.
  std::size_t nextLineEnd();

  // The line ends are found a block of 64 bytes at a time; the buffer has a
  // block more than it fills, so that the last block can be looked at whole.
  static constexpr std::size_t kBlock = 64;

  const RecordReader& file_;
  std::uint64_t limit_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // the next unread byte
  std::size_t filled_ = 0;
  // The control bytes of the block at blockAt_ not yet looked at, a bit for
  // each.
  std::size_t blockAt_ = 0;
  std::uint64_t bits_ = 0;
  std::uint64_t offset_ = 0;  // the file's offset just after the buffered bytes
  bool ended_ = false;
  bool cutting_ = false;  // the line being read is over long: kept_ holds its start
  std::string kept_;
};

}  // namespace torva
