#include "base/run_error.h"

#include <cstdio>

namespace torva {
namespace {

std::string threeDigits(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number & 0xFF);
  return digits;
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
