/*
 * Writes unsigned numbers as text: `decimalText` pads but never cuts, while `edit` keeps to its
 * mask's width by dropping high digits.
 */
#include "base/decimal_field.h"

#include <charconv>
#include <string>

#include "base/run_error.h"

namespace torva {

std::string decimalText(std::uint64_t value, std::size_t width, char fill) {
  // Twenty digits hold the largest 64-bit value, so the conversion can't run out of room.
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  std::string text(count < width ? width - count : 0, fill);
  text.append(digits, count);
  return text;
}

std::string edit(std::uint64_t value, const EditMask& mask) {
  std::string digits(mask.digitCount(), '0');
  // Through "Z,ZZ9", 10005 is reduced to 5 and comes out as four spaces and a 5.
  value %= mask.capacity();
  for (std::size_t i = digits.size(); i-- > 0; value /= 10) {
    digits[i] = static_cast<char>('0' + value % 10);
  }
  std::string out;
  out.reserve(mask.width());
  bool significant = false;
  std::size_t next = 0;
  for (char position : mask.pattern) {
    if (position == ',') {
      out += significant ? ',' : ' ';
      continue;
    }
    const char digit = digits[next++];
    if (position == '9' || significant || digit != '0') {
      out += digit;
      significant = true;
    } else {
      out += ' ';
    }
  }
  return out;
}

}  // namespace torva
