#include "base/run_error.h"

#include "base/decimal_field.h"

namespace torva {
namespace {

// The number as three digits with leading zeros; only its low eight bits
// are a run error number.
std::string threeDigits(int number) {
  return decimalText(static_cast<std::uint64_t>(number & 0xFF), 3, '0');
}

}  // namespace

std::string runErrorMessage(int number) {
  return "\r\nRun time error number: " + threeDigits(number);
}

std::string RunError::explanation() const {
  std::string text = failure_;
  if (text.empty()) text = !where_.empty() ? where_ : !doing_.empty() ? doing_ : "the run failed";
  if (!path_.empty()) text += " " + path_;
  if (!reason_.empty()) text += ": " + reason_;
  const std::string hint =
      undone_.empty() ? hint_ : (hint_.empty() ? undone_ : hint_ + "; " + undone_);
  if (!hint.empty()) text += (reason_.empty() ? ": " : "; ") + hint;
  return text + " (run time error " + threeDigits(number_) + ")";
}

}  // namespace torva
