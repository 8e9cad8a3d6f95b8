#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace torva::test {

// The reading rules of a record file applied one byte at a time to bytes held
// in memory, with nothing clever about it: the yardstick for the buffered
// reader. next() gives the record (padded to its length) and its status, "00",
// "04" or "10"; it is not called again after "10".
//
// A line ends at a CR, or at an LF that stands alone: one with no CR that
// ends a line right before it and no CR right after it. Every other LF is
// skipped, so CR LF and LF CR end a line once. A CR made data by a NUL is a
// character like any other and pairs with no LF.
class ReferenceReader {
 public:
  ReferenceReader(std::string_view data, std::size_t length) : data_(data), length_(length) {}

  std::pair<std::string, std::string> next() {
    std::string record;
    goesOn_ = false;
    for (;;) {
      if (record.size() == length_) {
        // A full record takes the line end right after it, and nothing else;
        // without one, the line goes on in the next record.
        if (pos_ < data_.size() && data_[pos_] == '\r') {
          ++pos_;
          afterLineEndCr_ = true;
        } else if (pos_ < data_.size() && data_[pos_] == '\n' && !crAt(pos_ + 1)) {
          ++pos_;
        } else {
          goesOn_ = pos_ < data_.size();
        }
        return deliver(record, "00");
      }
      if (pos_ == data_.size() || data_[pos_] == '\x1a') {
        return deliver(record, record.empty() ? "10" : "00");
      }
      const bool afterLineEndCr = afterLineEndCr_;
      afterLineEndCr_ = false;
      const char byte = data_[pos_++];
      switch (byte) {
        case '\r':
          afterLineEndCr_ = true;
          return deliver(record, "00");
        case '\n':
          if (afterLineEndCr || crAt(pos_)) break;
          return deliver(record, "00");
        case '\t':
          do {
            record.push_back(' ');
          } while (record.size() % 8 != 0 && record.size() < length_);
          if (record.size() == length_) {
            goesOn_ = true;
            return deliver(record, "00");
          }
          break;
        case '\0':
          if (pos_ == data_.size()) return deliver(record, "04");
          record.push_back(data_[pos_++]);
          break;
        default:
          record.push_back(byte);
      }
    }
  }

  // Whether the last record filled up before its line ended, the rest of
  // the line being the next record's.
  bool goesOn() const { return goesOn_; }

 private:
  bool crAt(std::size_t at) const { return at < data_.size() && data_[at] == '\r'; }

  std::pair<std::string, std::string> deliver(std::string record, const char* status) const {
    record.resize(length_, ' ');
    return {std::move(record), status};
  }

  std::string_view data_;
  std::size_t length_;
  std::size_t pos_ = 0;
  bool afterLineEndCr_ = false;  // the last byte taken was a CR that ended a line
  bool goesOn_ = false;
};

}  // namespace torva::test
