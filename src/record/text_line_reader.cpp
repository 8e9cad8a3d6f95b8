#include "record/text_line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/run_error.h"
#include "record/control_bytes.h"

namespace torva {

TextLineReader::TextLineReader(const RecordReader& file, std::uint64_t limit,
                               std::size_t bufferSize)
    : file_(file),
      limit_(limit),
      bufferSize_(bufferSize),
      buffer_(new char[bufferSize + kBlock]()) {}

void TextLineReader::restart(std::uint64_t start, std::uint64_t limit) {
  limit_ = limit;
  position_ = filled_ = 0;
  blockAt_ = 0;
  bits_ = 0;
  offset_ = start;
  ended_ = cutting_ = false;
  kept_.clear();
}

std::size_t TextLineReader::nextLineEnd() {
  const char* const buffer = buffer_.get();
  for (;;) {
    // The control bytes of the block at blockAt_ not yet passed, lowest
    // first; most are line ends, the others (a tab, a NUL) are passed over.
    for (; bits_ != 0; bits_ &= bits_ - 1) {
      const std::size_t at = blockAt_ + static_cast<std::size_t>(std::countr_zero(bits_));
      if (at >= filled_) {
        bits_ = 0;
        return filled_;
      }
      if (at >= position_ && (buffer[at] == '\n' || buffer[at] == '\r')) return at;
    }
    if (blockAt_ + kBlock >= filled_) return filled_;
    blockAt_ += kBlock;
    bits_ = controlBitsOf(buffer + blockAt_);
  }
}

std::optional<std::string_view> TextLineReader::next() {
  for (;;) {
    const char* const buffer = buffer_.get();
    const std::size_t end = nextLineEnd();
    if (end < filled_) {
      std::size_t after = end + 1;
      if (buffer[end] == '\r') {
        // Whether an LF follows the CR is known only once the next byte is.
        if (after == filled_ && !ended_) {
          fill();
          continue;
        }
        if (after < filled_ && buffer[after] == '\n') ++after;
      }
      const std::string_view line(buffer + position_, end - position_);
      position_ = after;
      return deliver(line);
    }
    if (ended_) {
      if (position_ == filled_ && !cutting_) return std::nullopt;
      const std::string_view line(buffer + position_, filled_ - position_);
      position_ = filled_;
      return deliver(line);
    }
    fill();
  }
}

std::string_view TextLineReader::deliver(std::string_view line) {
  if (cutting_) {
    cutting_ = false;
    return kept_;
  }
  return line.substr(0, kMaxLineLength);
}

bool TextLineReader::fill() {
  char* const buffer = buffer_.get();
  std::size_t drop = position_;
  // A line past the longest kept: its start is set aside and the rest of it
  // dropped as it comes, all but a CR at the end, whose LF may follow.
  if (cutting_ || filled_ - position_ > kMaxLineLength) {
    if (!cutting_) kept_.assign(buffer + position_, kMaxLineLength);
    cutting_ = true;
    drop = filled_ - (filled_ > position_ && buffer[filled_ - 1] == '\r' ? 1 : 0);
  }
  std::memmove(buffer, buffer + drop, filled_ - drop);
  filled_ -= drop;
  position_ = 0;
  const std::uint64_t want =
      std::min<std::uint64_t>(bufferSize_ - filled_, limit_ > offset_ ? limit_ - offset_ : 0);
  std::size_t got = 0;
  if (want > 0) {
    got = file_.readAt(offset_, {buffer + filled_, static_cast<std::size_t>(want)});
  }
  if (got == 0) ended_ = true;
  filled_ += got;
  offset_ += got;
  // The line ends are looked for again from the buffer's start.
  blockAt_ = 0;
  bits_ = controlBitsOf(buffer);
  return !ended_;
}

}  // namespace torva
