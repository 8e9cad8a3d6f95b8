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
class ReferenceReader {
 public:
  ReferenceReader(std::string_view data, std::size_t length) : data_(data), length_(length) {}

  std::pair<std::string, std::string> next() {
    std::string record;
    for (;;) {
      if (record.size() == length_) {
        // A full record takes the CR that ends its line, and nothing else.
        if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
        return deliver(record, "00");
      }
      if (pos_ == data_.size() || data_[pos_] == '\x1a') {
        return deliver(record, record.empty() ? "10" : "00");
      }
      const char byte = data_[pos_++];
      switch (byte) {
        case '\r':
          return deliver(record, "00");
        case '\n':
          break;
        case '\t':
          do {
            record.push_back(' ');
          } while (record.size() % 8 != 0 && record.size() < length_);
          if (record.size() == length_) return deliver(record, "00");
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

 private:
  std::pair<std::string, std::string> deliver(std::string record, const char* status) const {
    record.resize(length_, ' ');
    return {std::move(record), status};
  }

  std::string_view data_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

}  // namespace torva::test
