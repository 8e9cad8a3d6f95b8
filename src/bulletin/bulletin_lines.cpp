/*
 * Fits a count to its mask's width: edited, as bare digits, or as asterisks ("*****" for 123456 in
 * five columns).
 */
#include "bulletin/bulletin_lines.h"

namespace torva {

std::string formatFigure(std::uint64_t value, const EditMask& mask) {
  if (value < mask.capacity()) return edit(value, mask);
  const std::string digits = decimalText(value, mask.width());
  return digits.size() > mask.width() ? std::string(mask.width(), '*') : digits;
}

}  // namespace torva
