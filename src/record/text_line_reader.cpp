#include "record/text_line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/run_error.h"

namespace torva {

TextLineReader::TextLineReader(const RecordReader& file, std::uint64_t limit,
                               std::size_t bufferSize)
    : file_(file),
      limit_(limit),
      bufferSize_(bufferSize),
      buffer_(new char[bufferSize + kWindow]()) {}

void TextLineReader::restart(std::uint64_t start, std::uint64_t limit) {
  limit_ = limit;
  position_ = filled_ = 0;
  windowAt_ = 0;
  bits_ = 0;
  offset_ = start;
  ended_ = cutting_ = false;
  kept_.clear();
}

std::size_t TextLineReader::nextLineEnd() {
  const char* const buffer = buffer_.get();
  for (;;) {
    for (; bits_ != 0; bits_ &= bits_ - 1) {
      const std::size_t at = windowAt_ + static_cast<std::size_t>(std::countr_zero(bits_));
      if (at >= position_) {
        bits_ &= bits_ - 1;
        return at;
      }
    }
    if (windowAt_ + kWindow >= filled_) return filled_;
    windowAt_ += kWindow;
    bits_ = lineEndBitsOf(buffer + windowAt_) & firstBytesBits(filled_ - windowAt_);
  }
}

std::optional<std::string_view> TextLineReader::nextSlowly() {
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
  windowAt_ = 0;
  bits_ = lineEndBitsOf(buffer) & firstBytesBits(filled_);
  return !ended_;
}

}  // namespace torva
