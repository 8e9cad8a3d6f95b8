#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "record/line_ends.h"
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
  // the end of the file. Inline, for the loop that reads a log: a line that
  // ends in the buffer is found there, the rest read on in nextSlowly().
  std::optional<std::string_view> next() {
    const char* const buffer = buffer_.get();
    for (;;) {
      while (bits_ == 0) {
        if (windowAt_ + kWindow >= filled_) return nextSlowly();
        windowAt_ += kWindow;
        bits_ = lineEndBitsOf(buffer + windowAt_) & firstBytesBits(filled_ - windowAt_);
      }
      const std::size_t at = windowAt_ + static_cast<std::size_t>(std::countr_zero(bits_));
      // The LF of a CR LF was passed with its CR.
      if (at < position_) {
        bits_ &= bits_ - 1;
        continue;
      }
      std::size_t after = at + 1;
      if (buffer[at] == '\r') {
        // Whether an LF follows the CR is known only once the next byte is.
        if (after == filled_) return nextSlowly();
        if (buffer[after] == '\n') ++after;
      }
      bits_ &= bits_ - 1;
      const std::string_view line(buffer + position_, at - position_);
      position_ = after;
      return deliver(line);
    }
  }

  // Hands each line left to `read`, as next() would give them one after
  // another, and returns how many: the loop of a reader over a whole log,
  // with `read` inlined into it and the search's place kept in registers
  // between the lines that end in the buffer.
  // `beforeMoving()` is called before the bytes of the lines handed so far
  // move or go (and the last line, handed to `read` outside the buffer): a
  // line's bytes stay where they are until then.
  template <class Read>
  std::uint64_t readEach(Read&& read) {
    return readEach(read, [] {});
  }
  template <class Read, class BeforeMoving>
  std::uint64_t readEach(Read&& read, BeforeMoving&& beforeMoving) {
    std::uint64_t count = 0;
    for (;;) {
      if (!cutting_) count += readBuffered(read);
      beforeMoving();
      const auto line = nextSlowly();
      if (!line) return count;
      read(*line);
      ++count;
    }
  }

  // The bytes read so far: where the next line starts.
  std::uint64_t consumed() const { return offset_ - (filled_ - position_); }

 private:
  // Keeps the unread bytes and reads more after them; false at the end.
  bool fill();
  // The lines that end in the buffer, handed to `read`; what is left is for
  // nextSlowly().
  template <class Read>
  std::uint64_t readBuffered(Read& read) {
    const char* const buffer = buffer_.get();
    const std::size_t filled = filled_;
    std::size_t position = position_;
    std::size_t windowAt = windowAt_;
    std::uint64_t bits = bits_;
    std::uint64_t count = 0;
    for (;;) {
      while (bits == 0 && windowAt + kWindow < filled) {
        windowAt += kWindow;
        bits = lineEndBitsOf(buffer + windowAt) & firstBytesBits(filled - windowAt);
      }
      if (bits == 0) break;
      const std::size_t at = windowAt + static_cast<std::size_t>(std::countr_zero(bits));
      if (at < position) {  // the LF of a CR LF
        bits &= bits - 1;
        continue;
      }
      std::size_t after = at + 1;
      if (buffer[at] == '\r') {
        if (after == filled) break;  // an LF may follow
        if (buffer[after] == '\n') {
          // The LF's bit is the next one, where it is in this window; where
          // not, the CR's was the last.
          bits &= bits - 1;
          ++after;
        }
      }
      bits &= bits - 1;
      read(std::string_view(buffer + position, std::min(at - position, kMaxLineLength)));
      ++count;
      position = after;
    }
    position_ = position;
    windowAt_ = windowAt;
    bits_ = bits;
    return count;
  }
  // next() where the buffer holds no whole line more: reads on, or ends.
  std::optional<std::string_view> nextSlowly();
  std::string_view deliver(std::string_view line) {
    if (cutting_) [[unlikely]] {
      cutting_ = false;
      return kept_;
    }
    return line.substr(0, kMaxLineLength);
  }
  // The next CR or LF at or after position_, its bit passed, or filled_ when
  // the buffer holds none.
  std::size_t nextLineEnd();

  // The line ends are found a window of 64 bytes at a time; the buffer has a
  // window more than it fills, so that the last window can be looked at
  // whole (its bits past the bytes filled are dropped).
  static constexpr std::size_t kWindow = 64;

  const RecordReader& file_;
  std::uint64_t limit_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // the next unread byte
  std::size_t filled_ = 0;
  // The line ends of the window at windowAt_ not yet passed, a bit for each.
  std::size_t windowAt_ = 0;
  std::uint64_t bits_ = 0;
  std::uint64_t offset_ = 0;  // the file's offset just after the buffered bytes
  bool ended_ = false;
  bool cutting_ = false;  // the line being read is over long: kept_ holds its start
  std::string kept_;
};

}  // namespace torva
