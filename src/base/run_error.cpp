#include "base/run_error.h"

#include <charconv>

namespace torva {
namespace {

// The number as three digits with leading zeros; only its low eight bits
// are a run error number.
std::string threeDigits(int number) {
  char digits[3];
  char* end = std::to_chars(digits, digits + 3, number & 0xFF).ptr;
  std::string text(digits, end);
  return std::string(3 - text.size(), '0') + text;
}

}  // namespace

std::string runErrorMessage(int number) {
  return "\r\nRun time error number: " + threeDigits(number);
}

std::string RunError::explanation() const {
  std::string text = failure_.empty() ? (where_.empty() ? "the run failed" : where_) : failure_;
  if (!path_.empty()) text += " " + path_;
  if (!reason_.empty()) text += ": " + reason_;
  if (!hint_.empty()) text += (reason_.empty() ? ": " : "; ") + hint_;
  return text + " (run time error " + threeDigits(number_) + ")";
}

}  // namespace torva
